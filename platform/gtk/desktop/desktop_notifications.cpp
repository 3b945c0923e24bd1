#include "platform/gtk/desktop/desktop_notifications.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <string_view>

#include "platform/gtk/signals.h"
#include "shell/desktop/permission.h"

namespace kv::gtk {
namespace {

void set_urgent(GtkWindow* window, bool urgent) {
  if (!window) return;
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  // GTK 4.18 deprecates the whole X11 backend's API, this call included, and
  // offers nothing in its place; the backend still ships and the hint still
  // works there, so the call stays, without the warning on 4.18 and later.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_x11_surface_set_urgency_hint(surface, urgent);
  G_GNUC_END_IGNORE_DEPRECATIONS
#else
  (void)window;
  (void)urgent;
#endif
}

}  // namespace

DesktopNotifications::DesktopNotifications(WebKitWebView* view, PageLifecycle& page,
                                           DesktopServices& services)
    : view_(view), page_(page), services_(services) {
  show_notification_ = connect(view, signal::kShowNotification, &on_show_notification, this);
  // A new document: what the page left behind is withdrawn.
  page.observe([this](PageEvent event, const PageState&) {
    if (event == PageEvent::kCommitted) services_.notifications().withdraw(view_);
  });
}

DesktopNotifications::~DesktopNotifications() {
  show_notification_.disconnect();
  services_.notifications().forget(view_);
}

// The same decision as the page's permission request: the committed
// document must be the service's, with the answer "allow" stored. While a
// load is under way the document that runs may be another origin's.
bool DesktopNotifications::allowed() const {
  const std::string& service = services_.service_origin();
  permission::Request request{permission::Kind::kNotifications, page_.document_origin(), service,
                              std::nullopt};
  if (!service.empty()) request.stored = services_.decisions().decision(service);
  return permission::decide(request) == permission::Verdict::kAllow;
}

GtkWindow* DesktopNotifications::window() {
  if (window_) return window_;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
  if (!GTK_IS_WINDOW(root)) return nullptr;
  window_ = GTK_WINDOW(root);
  window_active_ = connect(window_, signal::kNotify, &on_active_changed, this, "is-active");
  return window_;
}

gboolean DesktopNotifications::on_show_notification(WebKitWebView*,
                                                    WebKitNotification* notification,
                                                    gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  // Returning TRUE keeps the engine's own notification service out of it:
  // what is not shown here is shown nowhere. A notification that is not
  // shown is closed at once, before the engine reports it shown, so the
  // page sees its close event and never a show event.
  GtkWindow* window = nullptr;
  if (!self->allowed() || !self->rate_.admit() || !(window = self->window()) ||
      !self->services_.notifications().show(self->view_, notification)) {
    webkit_notification_close(notification);
    return TRUE;
  }
  if (!gtk_window_is_active(window)) set_urgent(window, true);
  return TRUE;
}

void DesktopNotifications::on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (self->window_ && gtk_window_is_active(self->window_)) set_urgent(self->window_, false);
}

void keep_service_workers_from_notifying(WebKitSettings* settings) {
  const auto features = GLibPtr<WebKitFeatureList, webkit_feature_list_unref>::adopt(
      webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "NotificationEvent") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

}  // namespace kv::gtk
