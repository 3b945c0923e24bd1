// The page's notifications on the desktop's notification service
// (org.freedesktop.Notifications): shown under the program's name, icon and
// desktop entry; a click raises the window and reaches the page; the page's
// close() or its leaving withdraws them; a page that shows too many has the
// rest dropped. Nothing here talks to the bus before the first one.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace kv::gtk {

// Shows the notifications of pages of `origin` in `view` when the user
// allowed them; identifier names the desktop entry. The view's window is
// looked up when a notification first needs it.
void attach_desktop_notifications(WebKitWebView* view, const std::string& origin,
                                  const std::string& identifier);

}  // namespace kv::gtk
