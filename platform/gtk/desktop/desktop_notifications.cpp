#include "platform/gtk/desktop/desktop_notifications.h"

#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "shell/desktop/notification_text.h"
#include "shell/desktop/rate_window.h"
#include "shell/limits.h"

namespace kv::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using NotificationRef = GObjectPtr<WebKitNotification>;

// One of the page's notifications, with the handler of its end (the page's
// close(), or the page going).
struct Tracked {
  NotificationRef notification;
  SignalConnection closed;
};

}  // namespace

// What one web view shows.
struct ViewNotifications {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;  // the view's, from its first notification on
  const PageLifecycle* page = nullptr;
  DesktopServices* services = nullptr;
  std::string identifier;
  RateWindow rate{limits::kNotificationBurst, limits::kNotificationWindow};
  std::map<guint32, Tracked> shown;  // desktop id → the page's notification
  std::string activation_token;      // from the desktop, for the next click
  GDBusConnection* bus = nullptr;    // the program's; null until first use
  std::vector<BusSubscription> subscriptions;
  GObjectPtr<GCancellable> cancellable;  // ends replies that arrive after the view
  std::vector<Tracked> pending;          // not sent yet, or sent and no id yet
  SignalConnection window_active;
  SignalConnection show_notification;
};

namespace {

using Service = NotificationClient;

std::optional<Tracked> take_pending(ViewNotifications* self, WebKitNotification* notification) {
  auto it = std::ranges::find_if(
      self->pending, [&](const Tracked& t) { return t.notification.get() == notification; });
  if (it == self->pending.end()) return std::nullopt;
  Tracked tracked = std::move(*it);
  self->pending.erase(it);
  return tracked;
}

guint32 desktop_id_of(ViewNotifications* self, WebKitNotification* notification) {
  for (const auto& [id, shown] : self->shown) {
    if (shown.notification.get() == notification) return id;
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
    take_pending(self, notification);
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
    const NotificationRef notification = it->second.notification;
    webkit_notification_clicked(notification.get());
    return;
  }
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto it = self->shown.find(id);
    if (it == self->shown.end()) return;
    const Tracked tracked = std::move(it->second);
    self->shown.erase(it);
    // The page hears of it with its close event.
    webkit_notification_close(tracked.notification.get());
  }
}

void on_active_changed(GObject*, GParamSpec*, gpointer data);

// The service went, or another took the name: the ids it gave are nobody's
// now. The page's notifications end (their close event), and nothing is
// withdrawn, since the new owner would read those ids as its own.
void forget_desktop_ids(ViewNotifications* self) {
  auto shown = std::move(self->shown);
  self->shown.clear();
  self->activation_token.clear();
  for (auto& [id, tracked] : shown) webkit_notification_close(tracked.notification.get());
}

void on_service_owner(GDBusConnection*, const char*, const char* owner, gpointer data) {
  Service& s = *static_cast<Service*>(data);
  const std::string now = owner ? owner : "";
  // A first owner (started by the first call, or seen late) holds nothing
  // of an earlier one; a change from one owner to none or to another does.
  if (!s.owner.empty() && now != s.owner) {
    ++s.generation;
    if (s.capabilities == Service::Capabilities::kKnown) {
      s.capabilities = Service::Capabilities::kUnknown;
    }
    const auto views = s.views;
    for (ViewNotifications* view : views) forget_desktop_ids(view);
  }
  s.owner = now;
}

void on_service_vanished(GDBusConnection* bus, const char* name, gpointer data) {
  on_service_owner(bus, name, nullptr, data);
}

void watch_service(Service& s, const SessionBus& bus) {
  if (s.watch) return;
  s.bus = bus.connection();
  s.watch = bus.watch_name(kBusName, on_service_owner, on_service_vanished, &s);
}

// The bus, the desktop's signals and the window, on the first notification.
bool ensure_ready(ViewNotifications* self) {
  if (self->bus) return true;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self->view));
  if (!GTK_IS_WINDOW(root)) return false;
  self->window = GTK_WINDOW(root);
  self->window_active =
      connect(self->window, signal::kNotify, &on_active_changed, self, "is-active");
  const SessionBus& bus = self->services->bus();
  self->bus = bus.connection();
  if (!self->bus) return false;
  Service& s = self->services->notification_client();
  watch_service(s, bus);
  s.views.push_back(self);
  self->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // Signals only from the notification service's owner, released with the view.
  for (const char* member : {"ActionInvoked", "NotificationClosed", "ActivationToken"}) {
    self->subscriptions.push_back(
        bus.subscribe(kBusName, kInterface, member, kPath, nullptr, on_bus_signal, self));
  }
  return true;
}

struct NotifyCall {
  ViewNotifications* self;
  NotificationRef notification;
  unsigned generation;  // the service's, when sent
};

void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  GErrorPtr error;
  const auto reply = GVariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  ViewNotifications* self = call->self;
  // The page may have closed it, or left, while the desktop was answering.
  std::optional<Tracked> wanted = take_pending(self, call->notification.get());
  // An id from a service that has gone since is nobody's to withdraw.
  const bool same_service = call->generation == self->services->notification_client().generation;
  if (!reply || !same_service) {
    // Nobody shows notifications here (now): the page's notification ends.
    if (wanted) webkit_notification_close(call->notification.get());
    return;
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  if (wanted) {
    self->shown[id] = std::move(*wanted);
  } else {
    withdraw(self, id);
  }
}

// Sends one of the page's notifications, capabilities known. The title and
// body are cut to their bound before anything else, so that neither the
// escaping below nor the bus ever handles more than a few KiB.
void send_notify(ViewNotifications* self, WebKitNotification* notification) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(self->identifier.c_str()));
  const char* name = g_get_application_name();
  const char* raw_title = webkit_notification_get_title(notification);
  const char* raw_body = webkit_notification_get_body(notification);
  const std::string title =
      notification_text(raw_title ? raw_title : "", limits::kMaxNotificationText);
  std::string body = notification_text(raw_body ? raw_body : "", limits::kMaxNotificationText);
  // A service that announces "body-markup" reads the body as markup: the
  // page's text is escaped so that it shows as typed and cannot add links
  // or images. Any other shows it as it is, escaped or not.
  if (self->services->notification_client().markup)
    body = GCharPtr::adopt(g_markup_escape_text(body.c_str(), -1)).get();
  g_dbus_connection_call(
      self->bus, kBusName, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", name ? name : "", 0u, self->identifier.c_str(),
                    title.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable.get(), on_notify_reply,
      new NotifyCall{self, NotificationRef::retain(notification),
                     self->services->notification_client().generation});
}

// Sends what waited for the capabilities; what the page closed or left
// meanwhile is no longer pending and stays unsent.
void send_waiting(Service& s) {
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  for (auto& held : waiting) {
    ViewNotifications* self = held.first;
    WebKitNotification* notification = held.second.get();
    const bool still_pending = std::ranges::any_of(
        self->pending, [&](const Tracked& t) { return t.notification.get() == notification; });
    if (still_pending) send_notify(self, notification);
  }
}

void ask_capabilities(Service& s);

// Which owner was asked: its answer counts only while it still owns the name.
struct CapabilitiesCall {
  Service* service;
  unsigned generation;
};

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<CapabilitiesCall> call(static_cast<CapabilitiesCall*>(data));
  GErrorPtr error;
  const auto reply = GVariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  Service& s = *call->service;
  s.capabilities = Service::Capabilities::kUnknown;
  if (call->generation != s.generation) {
    // Answered by an owner that has gone since: the present one is asked.
    ask_capabilities(s);
    return;
  }
  if (!reply) {
    // No service, or none that says: plain text, the safe reading, and
    // asked again with the next notification.
    s.markup = false;
    send_waiting(s);
    return;
  }
  const char** capabilities = nullptr;
  g_variant_get(reply.get(), "(^a&s)", &capabilities);
  s.markup = capabilities && g_strv_contains(capabilities, "body-markup");
  g_free(capabilities);
  s.capabilities = Service::Capabilities::kKnown;
  send_waiting(s);
}

// Asked once for each owner of the name, before its first notification.
void ask_capabilities(Service& s) {
  if (s.capabilities != Service::Capabilities::kUnknown || s.waiting.empty()) return;
  s.capabilities = Service::Capabilities::kAsking;
  g_dbus_connection_call(s.bus, kBusName, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, s.cancellable.get(),
                         on_capabilities, new CapabilitiesCall{&s, s.generation});
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  // Returning TRUE keeps the engine's own notification service out of it:
  // what is not shown here is shown nowhere. A notification that is not
  // shown is closed at once, before the engine reports it shown, so the
  // page sees its close event and never a show event.
  // Only a committed document of the service: while a load is under way the
  // document that runs may be another origin's.
  const bool allowed = self->services->shows_service(self->page->document_origin()) &&
                       self->services->decisions().decision(self->services->service_origin()) ==
                           NotificationDecision::kAllow;
  if (!allowed || !self->rate.admit() || !ensure_ready(self)) {
    webkit_notification_close(notification);
    return TRUE;
  }
  self->pending.push_back(
      {NotificationRef::retain(notification),
       connect(notification, signal::kNotificationClosed, &on_page_notification_closed, self)});
  Service& client = self->services->notification_client();
  if (client.capabilities == Service::Capabilities::kKnown) {
    send_notify(self, notification);
  } else {
    client.waiting.emplace_back(self, NotificationRef::retain(notification));
    ask_capabilities(client);
  }
  if (!gtk_window_is_active(self->window)) set_urgent(self->window, true);
  return TRUE;
}

// A new document: what the page left behind is withdrawn, and what the
// desktop has not answered yet is withdrawn as its id comes.
void page_left(ViewNotifications* self) {
  auto shown = std::move(self->shown);
  self->shown.clear();
  for (auto& [id, tracked] : shown) {
    withdraw(self, id);
    webkit_notification_close(tracked.notification.get());
  }
  std::vector<NotificationRef> pending;
  for (const auto& tracked : self->pending) pending.push_back(tracked.notification);
  // Each close takes the notification out of `pending`.
  for (const auto& notification : pending) webkit_notification_close(notification.get());
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ViewNotifications*>(data);
  if (self->window && gtk_window_is_active(self->window)) set_urgent(self->window, false);
}

}  // namespace

DesktopNotifications::DesktopNotifications(WebKitWebView* view, PageLifecycle& page,
                                           DesktopServices& services)
    : self_(std::make_unique<ViewNotifications>()) {
  ViewNotifications* self = self_.get();
  self->view = view;
  self->page = &page;
  self->services = &services;
  self->identifier = services.identifier();
  self->show_notification = connect(view, signal::kShowNotification, &on_show_notification, self);
  page.observe([self](PageEvent event, const PageState&) {
    if (event == PageEvent::kCommitted) page_left(self);
  });
}

DesktopNotifications::~DesktopNotifications() {
  ViewNotifications* self = self_.get();
  self->show_notification.disconnect();
  if (self->cancellable) g_cancellable_cancel(self->cancellable.get());
  for (auto& [id, tracked] : self->shown) withdraw(self, id);
  Service& s = self->services->notification_client();
  std::erase(s.views, self);
  std::erase_if(s.waiting, [&](const auto& w) { return w.first == self; });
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
