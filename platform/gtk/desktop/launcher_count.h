// The unread count in the page's title ("(3) Inbox") on the program's
// launcher, through the com.canonical.Unity.LauncherEntry signal that docks
// of several desktops show as a badge. The window's title is not touched.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace kv::gtk {

// Publishes the count of pages of `origin` in `view` for the desktop entry
// `identifier`.desktop.
void attach_launcher_count(WebKitWebView* view, const std::string& origin,
                           const std::string& identifier);

}  // namespace kv::gtk
