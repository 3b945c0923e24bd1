#include "platform/gtk/desktop/desktop_notifications.h"

#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <map>
#include <memory>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "shell/desktop/rate_window.h"
#include "shell/limits.h"

namespace kv::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using NotificationRef = GObjectPtr<WebKitNotification>;

// What one web view shows. Freed with the view.
struct ViewNotifications {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;  // the view's, from its first notification on
  const PageLifecycle* page = nullptr;
  DesktopServices* services = nullptr;
  std::string identifier;
  RateWindow rate{limits::kNotificationBurst, limits::kNotificationWindow};
  std::map<guint32, NotificationRef> shown;  // desktop id → the page's notification
  std::string activation_token;              // from the desktop, for the next click
  GDBusConnection* bus = nullptr;            // the application's own; null until first use
  guint action_watch = 0, closed_watch = 0, token_watch = 0;
  GCancellable* cancellable = nullptr;   // ends replies that arrive after the view
  std::vector<NotificationRef> pending;  // sent, no id yet
  SignalConnection window_active;
};

void forget_pending(ViewNotifications* self, WebKitNotification* notification) {
  std::erase_if(self->pending, [&](const NotificationRef& n) { return n.get() == notification; });
}

guint32 desktop_id_of(ViewNotifications* self, WebKitNotification* notification) {
  for (const auto& [id, shown] : self->shown) {
    if (shown.get() == notification) return id;
  }
  return 0;
}

void withdraw(ViewNotifications* self, guint32 id) {
  if (!self->bus || id == 0) return;
  g_dbus_connection_call(self->bus, kBusName, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

// The page called close(), left, or the desktop closed it (then it is gone
// from `shown` already).
void on_page_notification_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  const guint32 id = desktop_id_of(self, notification);
  if (id == 0) {
    // Closed before the desktop answered: withdrawn as the answer comes.
    forget_pending(self, notification);
    return;
  }
  auto keep = std::move(self->shown[id]);
  self->shown.erase(id);
  withdraw(self, id);
}

void set_urgent(GtkWindow* window, bool urgent) {
  if (!window) return;
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_urgency_hint(surface, urgent);
#else
  (void)window;
  (void)urgent;
#endif
}

void on_bus_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                   GVariant* parameters, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  guint32 id = 0;
  if (g_strcmp0(signal, "ActivationToken") == 0) {
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (self->shown.contains(id) && token) self->activation_token = token;
    return;
  }
  if (g_strcmp0(signal, "ActionInvoked") == 0) {
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto it = self->shown.find(id);
    if (it == self->shown.end()) return;
    // The desktop's token lets the window come forward past focus-stealing
    // prevention; present() also brings back a minimised window.
    if (!self->window) return;
    if (!self->activation_token.empty()) {
      gtk_window_set_startup_id(self->window, self->activation_token.c_str());
      self->activation_token.clear();
    }
    gtk_window_present(self->window);
    const NotificationRef notification = it->second;
    webkit_notification_clicked(notification.get());
    return;
  }
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto it = self->shown.find(id);
    if (it == self->shown.end()) return;
    const NotificationRef notification = std::move(it->second);
    self->shown.erase(it);
    // The page hears of it with its close event.
    webkit_notification_close(notification.get());
  }
}

void on_active_changed(GObject*, GParamSpec*, gpointer data);

// The bus, the desktop's signals and the window, on the first notification.
bool ensure_ready(ViewNotifications* self) {
  if (self->bus) return true;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self->view));
  if (!GTK_IS_WINDOW(root)) return false;
  self->window = GTK_WINDOW(root);
  self->window_active = connect(self->window, "notify::is-active", &on_active_changed, self);
  self->bus = self->services->bus().connection();
  if (!self->bus) return false;
  g_object_ref(self->bus);
  self->cancellable = g_cancellable_new();
  auto watch = [self](const char* member) {
    return g_dbus_connection_signal_subscribe(self->bus, kBusName, kInterface, member, kPath,
                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_bus_signal,
                                              self, nullptr);
  };
  self->action_watch = watch("ActionInvoked");
  self->closed_watch = watch("NotificationClosed");
  self->token_watch = watch("ActivationToken");
  return true;
}

struct NotifyCall {
  ViewNotifications* self;
  NotificationRef notification;
};

void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  GErrorPtr error;
  const auto reply = GVariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  ViewNotifications* self = call->self;
  // The page may have closed it while the desktop was answering.
  const bool wanted = std::erase_if(self->pending, [&](const NotificationRef& n) {
                        return n.get() == call->notification.get();
                      }) > 0;
  if (!reply) {
    // Nobody shows notifications here: the page's notification ends.
    if (wanted) webkit_notification_close(call->notification.get());
    return;
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  if (wanted) {
    self->shown[id] = std::move(call->notification);
  } else {
    withdraw(self, id);
  }
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  // Returning TRUE keeps the engine's own notification service out of it:
  // what is not shown here is shown nowhere. A notification that is not
  // shown is closed at once, before the engine reports it shown, so the
  // page sees its close event and never a show event.
  // Only a committed document of the service: while a load is under way the
  // document that runs may be another origin's.
  const std::string& service = self->services->service_origin();
  const auto origin = self->page->document_origin();
  const bool allowed =
      !service.empty() && origin == service &&
      self->services->decisions().decision(service) == NotificationDecision::kAllow;
  if (!allowed || !self->rate.admit() || !ensure_ready(self)) {
    webkit_notification_close(notification);
    return TRUE;
  }
  g_signal_connect(notification, "closed", G_CALLBACK(on_page_notification_closed), self);
  self->pending.push_back(NotificationRef::retain(notification));

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(self->identifier.c_str()));
  const char* name = g_get_application_name();
  const char* title = webkit_notification_get_title(notification);
  // Desktops that announce "body-markup" read the body as markup: the page's
  // text is escaped so that it shows as typed and cannot add links or images.
  const char* raw_body = webkit_notification_get_body(notification);
  const auto body = GCharPtr::adopt(g_markup_escape_text(raw_body ? raw_body : "", -1));
  g_dbus_connection_call(
      self->bus, kBusName, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", name ? name : "", 0u, self->identifier.c_str(),
                    title ? title : "", body.get(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable, on_notify_reply,
      new NotifyCall{self, NotificationRef::retain(notification)});
  if (!gtk_window_is_active(self->window)) set_urgent(self->window, true);
  return TRUE;
}

// A new document: what the page left behind is withdrawn.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto shown = std::move(self->shown);
  self->shown.clear();
  for (auto& [id, notification] : shown) {
    withdraw(self, id);
    webkit_notification_close(notification.get());
  }
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  if (self->window && gtk_window_is_active(self->window)) set_urgent(self->window, false);
}

void free_view_notifications(gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  if (self->cancellable) {
    g_cancellable_cancel(self->cancellable);
    g_object_unref(self->cancellable);
  }
  for (auto& [id, notification] : self->shown) {
    g_signal_handlers_disconnect_by_data(notification.get(), self);
    withdraw(self, id);
  }
  for (auto& notification : self->pending) {
    g_signal_handlers_disconnect_by_data(notification.get(), self);
  }
  if (self->bus) {
    for (guint watch : {self->action_watch, self->closed_watch, self->token_watch}) {
      if (watch) g_dbus_connection_signal_unsubscribe(self->bus, watch);
    }
    g_object_unref(self->bus);
  }
  delete self;
}

}  // namespace

void attach_desktop_notifications(WebKitWebView* view, const PageLifecycle& page,
                                  DesktopServices& services) {
  auto* self = new ViewNotifications;
  self->view = view;
  self->page = &page;
  self->services = &services;
  self->identifier = services.identifier();
  g_object_set_data_full(G_OBJECT(view), "kv-desktop-notifications", self, free_view_notifications);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), self);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self);
}

}  // namespace kv::gtk
