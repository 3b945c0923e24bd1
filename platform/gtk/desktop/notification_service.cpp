#include "platform/gtk/desktop/notification_service.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/signals.h"
#include "shell/desktop/notification_text.h"
#include "shell/limits.h"

namespace kv::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Which owner of the name was asked: its answer counts only while it still
// owns the name.
struct CapabilitiesCall {
  NotificationService* service;
  unsigned generation;
};

struct NotifyCall {
  NotificationService* service;
  unsigned call;
  unsigned generation;
};

// A call's reply, empty when it failed; nothing when it was cancelled,
// which means the service has gone.
std::optional<GVariantPtr> finish_call(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  auto reply = GVariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return std::nullopt;
  return reply;
}

}  // namespace

NotificationService::NotificationService(const SessionBus& bus, std::string identifier)
    : bus_(bus), identifier_(std::move(identifier)) {}

NotificationService::~NotificationService() {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

// The name's owner watched and its signals heard, once, on the first
// notification.
bool NotificationService::ensure_ready() {
  if (ready_) return true;
  if (!bus_.connection()) return false;
  cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  watch_ = bus_.watch_name(kBusName, on_service_owner, on_service_vanished, this);
  // Signals only from the name's owner.
  for (const char* member : {"ActionInvoked", "NotificationClosed", "ActivationToken"}) {
    subscriptions_.push_back(
        bus_.subscribe(kBusName, kInterface, member, kPath, nullptr, on_signal, this));
  }
  ready_ = true;
  return true;
}

bool NotificationService::show(WebKitWebView* view, WebKitNotification* notification) {
  if (!ensure_ready()) return false;
  pending_.push_back(std::make_unique<Entry>(
      Entry{view,
            GObjectPtr<WebKitNotification>::retain(notification),
            connect(notification, signal::kNotificationClosed, &on_page_closed, this),
            {},
            0}));
  if (capabilities_ == Capabilities::kKnown) {
    send(*pending_.back());
  } else {
    ask_capabilities();
  }
  return true;
}

void NotificationService::withdraw(WebKitWebView* view) {
  std::vector<std::unique_ptr<Entry>> left;
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->second->view != view) {
      ++it;
      continue;
    }
    close_on_desktop(it->first);
    left.push_back(std::move(it->second));
    it = shown_.erase(it);
  }
  for (const auto& entry : left) webkit_notification_close(entry->notification.get());
  std::vector<GObjectPtr<WebKitNotification>> unanswered;
  for (const auto& entry : pending_) {
    if (entry->view == view) unanswered.push_back(entry->notification);
  }
  // Each close takes its notification out of `pending_`.
  for (const auto& notification : unanswered) webkit_notification_close(notification.get());
}

void NotificationService::forget(WebKitWebView* view) {
  std::erase_if(shown_, [&](const auto& shown) {
    if (shown.second->view != view) return false;
    close_on_desktop(shown.first);
    return true;
  });
  // What was sent is withdrawn when its id comes, as nobody's.
  std::erase_if(pending_, [&](const auto& entry) { return entry->view == view; });
}

void NotificationService::close_on_desktop(guint32 id) const {
  if (!bus_.connection() || id == 0) return;
  g_dbus_connection_call(bus_.connection(), kBusName, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void NotificationService::page_closed(WebKitNotification* notification) {
  const auto shown = std::ranges::find_if(
      shown_, [&](const auto& s) { return s.second->notification.get() == notification; });
  if (shown != shown_.end()) {
    // Its handler, which runs this, is disconnected with it; GObject allows
    // that during the emission.
    const guint32 id = shown->first;
    shown_.erase(shown);
    close_on_desktop(id);
    return;
  }
  // Not answered yet: withdrawn as the answer comes.
  const auto waiting = std::ranges::find_if(
      pending_, [&](const auto& e) { return e->notification.get() == notification; });
  if (waiting != pending_.end()) pending_.erase(waiting);
}

void NotificationService::on_page_closed(WebKitNotification* notification, gpointer self) {
  static_cast<NotificationService*>(self)->page_closed(notification);
}

// Asked once for each owner of the name, before its first notification.
void NotificationService::ask_capabilities() {
  if (capabilities_ != Capabilities::kUnknown || pending_.empty()) return;
  capabilities_ = Capabilities::kAsking;
  g_dbus_connection_call(bus_.connection(), kBusName, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         on_capabilities, new CapabilitiesCall{this, generation_});
}

void NotificationService::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<CapabilitiesCall> call(static_cast<CapabilitiesCall*>(data));
  const auto reply = finish_call(source, result);
  if (!reply) return;
  NotificationService& self = *call->service;
  self.capabilities_ = Capabilities::kUnknown;
  if (call->generation != self.generation_) {
    // Answered by an owner that has gone since: the present one is asked.
    self.ask_capabilities();
    return;
  }
  if (!*reply) {
    // No service, or none that says: plain text, the safe reading, and
    // asked again with the next notification.
    self.markup_ = false;
    self.send_waiting();
    return;
  }
  const char** capabilities = nullptr;
  g_variant_get(reply->get(), "(^a&s)", &capabilities);
  self.markup_ = capabilities && g_strv_contains(capabilities, "body-markup");
  g_free(capabilities);
  self.capabilities_ = Capabilities::kKnown;
  self.send_waiting();
}

// Sends what waited for the capabilities; what the page closed or left
// meanwhile is no longer pending and stays unsent.
void NotificationService::send_waiting() {
  for (const auto& entry : pending_) {
    if (entry->call == 0) send(*entry);
  }
}

// The title and body are cut to their bound before anything else, so that
// neither the escaping below nor the bus ever handles more than a few KiB.
void NotificationService::send(Entry& entry) {
  WebKitNotification* notification = entry.notification.get();
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier_.c_str()));
  const char* name = g_get_application_name();
  const char* raw_title = webkit_notification_get_title(notification);
  const char* raw_body = webkit_notification_get_body(notification);
  const std::string title =
      notification_text(raw_title ? raw_title : "", limits::kMaxNotificationText);
  std::string body = notification_text(raw_body ? raw_body : "", limits::kMaxNotificationText);
  // A service that announces "body-markup" reads the body as markup: the
  // page's text is escaped so that it shows as typed and cannot add links
  // or images. Any other shows it as it is, escaped or not.
  if (markup_) body = GCharPtr::adopt(g_markup_escape_text(body.c_str(), -1)).get();
  entry.call = ++last_call_;
  g_dbus_connection_call(bus_.connection(), kBusName, kPath, kInterface, "Notify",
                         g_variant_new("(susssasa{sv}i)", name ? name : "", 0u, identifier_.c_str(),
                                       title.c_str(), body.c_str(), &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         on_notify_reply, new NotifyCall{this, entry.call, generation_});
}

void NotificationService::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  const auto reply = finish_call(source, result);
  if (!reply) return;
  NotificationService& self = *call->service;
  // The page may have closed it, or left, while the desktop was answering.
  const auto it =
      std::ranges::find_if(self.pending_, [&](const auto& e) { return e->call == call->call; });
  std::unique_ptr<Entry> wanted;
  if (it != self.pending_.end()) {
    wanted = std::move(*it);
    self.pending_.erase(it);
  }
  // An id from a service that has gone since is nobody's to withdraw.
  if (!*reply || call->generation != self.generation_) {
    // Nobody shows notifications here (now): the page's notification ends.
    if (wanted) webkit_notification_close(wanted->notification.get());
    return;
  }
  guint32 id = 0;
  g_variant_get(reply->get(), "(u)", &id);
  if (wanted) {
    wanted->call = 0;
    self.shown_[id] = std::move(wanted);
  } else {
    self.close_on_desktop(id);
  }
}

void NotificationService::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                    const char* signal, GVariant* parameters, gpointer data) {
  auto& self = *static_cast<NotificationService*>(data);
  guint32 id = 0;
  if (g_strcmp0(signal, "ActivationToken") == 0) {
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (auto it = self.shown_.find(id); it != self.shown_.end() && token) it->second->token = token;
    return;
  }
  if (g_strcmp0(signal, "ActionInvoked") == 0) {
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto it = self.shown_.find(id);
    if (it == self.shown_.end()) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(it->second->view));
    if (!GTK_IS_WINDOW(root)) return;
    // The desktop's token lets the window come forward past focus-stealing
    // prevention; present() also brings back a minimised window.
    if (!it->second->token.empty()) {
      gtk_window_set_startup_id(GTK_WINDOW(root), it->second->token.c_str());
      it->second->token.clear();
    }
    gtk_window_present(GTK_WINDOW(root));
    const auto notification = it->second->notification;
    webkit_notification_clicked(notification.get());
    return;
  }
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto it = self.shown_.find(id);
    if (it == self.shown_.end()) return;
    const auto closed = std::move(it->second);
    self.shown_.erase(it);
    // The page hears of it with its close event.
    webkit_notification_close(closed->notification.get());
  }
}

// The service went, or another took the name: the ids it gave are nobody's
// now. The pages' notifications end (their close event), and nothing is
// withdrawn, since the new owner would read those ids as its own.
void NotificationService::forget_desktop_ids() {
  auto shown = std::exchange(shown_, {});
  for (auto& [id, entry] : shown) webkit_notification_close(entry->notification.get());
}

void NotificationService::owner_changed(const char* owner) {
  const std::string now = owner ? owner : "";
  // A first owner (started by the first call, or seen late) holds nothing
  // of an earlier one; a change from one owner to none or to another does.
  if (!owner_.empty() && now != owner_) {
    ++generation_;
    if (capabilities_ == Capabilities::kKnown) capabilities_ = Capabilities::kUnknown;
    forget_desktop_ids();
  }
  owner_ = now;
}

void NotificationService::on_service_owner(GDBusConnection*, const char*, const char* owner,
                                           gpointer self) {
  static_cast<NotificationService*>(self)->owner_changed(owner);
}

void NotificationService::on_service_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<NotificationService*>(self)->owner_changed(nullptr);
}

}  // namespace kv::gtk
