// The page's notifications on the desktop's notification service
// (org.freedesktop.Notifications): shown under the program's name, icon and
// desktop entry; a click raises the window and reaches the page; the page's
// close() or its leaving withdraws them; a page that shows too many has the
// rest dropped. Nothing here talks to the bus before the first one.
#pragma once

#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/window/page_lifecycle.h"

#include <webkit/webkit.h>

#include <string>

namespace kv::gtk {

// Shows the notifications of the service's committed documents in `view`
// when the user allowed them, under the desktop entry of the services'
// identifier. The view's window is looked up when a notification first
// needs it. `page` and `services` outlive the view.
void attach_desktop_notifications(WebKitWebView* view, const PageLifecycle& page,
                                  DesktopServices& services);

}  // namespace kv::gtk
