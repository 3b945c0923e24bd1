// What a web view of the service's pages adds for the desktop: notifications
// the user allowed, and the unread count of the page's title on the launcher.
#pragma once

#include <webkit/webkit.h>

#include "shell/backend.h"
#include "shell/config.h"

namespace kv::gtk {

// For a window whose start address is a web origin: that origin's pages may
// ask. Call before the view's first load.
void attach_web_notifications(WebKitWebView* view, const WindowDefinition& definition,
                              const WebViewSetup& setup);

}  // namespace kv::gtk
