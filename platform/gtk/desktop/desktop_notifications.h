// A window's part of the page's notifications: which may be shown (the
// shell's permission decision, for the committed document), how many (a
// page that shows too many has the rest dropped), the window's urgency
// hint, and withdrawal when the page is left. Showing them, and what the
// desktop says of them, is the program's one notification service
// (notification_service.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/page_lifecycle.h"
#include "shell/desktop/rate_window.h"
#include "shell/limits.h"

namespace kv::gtk {

// Hands the notifications of the service's committed documents in `view`
// to the notification service when the user allowed them, and withdraws
// them when the page is left or this goes. The window owns this with
// `page`; `services` outlive both.
class DesktopNotifications {
 public:
  DesktopNotifications(WebKitWebView* view, PageLifecycle& page, DesktopServices& services);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

 private:
  bool allowed() const;
  // The view's window, looked up when a notification first needs it.
  GtkWindow* window();
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);

  WebKitWebView* view_;
  const PageLifecycle& page_;
  DesktopServices& services_;
  RateWindow rate_{limits::kNotificationBurst, limits::kNotificationWindow};
  GtkWindow* window_ = nullptr;
  SignalConnection window_active_;
  SignalConnection show_notification_;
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
