// The page's notifications on the desktop's notification service
// (org.freedesktop.Notifications): shown under the program's name, icon and
// desktop entry; a click raises the window and reaches the page; the page's
// close() or its leaving withdraws them; a page that shows too many has the
// rest dropped. Nothing here talks to the bus before the first one.
#pragma once

#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/web/page_lifecycle.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace kv::gtk {

struct ViewNotifications;

// Shows the notifications of the service's committed documents in a view
// when the user allowed them, under the desktop entry of the services'
// identifier, and withdraws them when the page is left or this goes. The
// view's window is looked up when a notification first needs it. The
// window owns this with `page`; `services` outlive both.
class DesktopNotifications {
 public:
  DesktopNotifications(WebKitWebView* view, PageLifecycle& page, DesktopServices& services);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

 private:
  std::unique_ptr<ViewNotifications> self_;
};

// What a service worker shows (registration.showNotification(), from the
// worker or from a page) has no page: WebKitGTK never emits
// "show-notification" for it and posts it to the desktop itself, past the
// consent, rate limit, length cap, escaping and withdrawal here, and offers
// no hook for it. So the method is turned off (the NotificationEvent
// feature). Service workers take the settings of the first web view as it
// is created: call this on every view's settings before the view exists.
void keep_service_workers_from_notifying(WebKitSettings* settings);

}  // namespace kv::gtk
