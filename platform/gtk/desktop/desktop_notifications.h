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

// What a service worker shows (registration.showNotification(), from the
// worker or from a page) has no page: WebKitGTK never emits
// "show-notification" for it and posts it to the desktop itself, past the
// consent, rate limit, length cap, escaping and withdrawal here, and offers
// no hook for it. So the method is turned off (the NotificationEvent
// feature). Service workers take the settings of the first web view as it
// is created: call this on every view's settings before the view exists.
void keep_service_workers_from_notifying(WebKitSettings* settings);

}  // namespace kv::gtk
