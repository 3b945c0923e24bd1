// The desktop's notification service (org.freedesktop.Notifications) as the
// program's one client of it: who owns its name, whether it reads bodies as
// markup, what it shows for which web view, and one subscription to its
// signals, whose events go by notification id to the view that showed it.
// One per program, owned by the desktop's owner (desktop_services.h);
// nothing here talks to the bus before the first notification.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

class NotificationService {
 public:
  // Notifications go out under `identifier`'s desktop entry and icon.
  NotificationService(const SessionBus& bus, std::string identifier);
  // Replies that arrive later are dropped; what is shown stays shown.
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Shows `notification` of `view`'s page: a click raises the view's window
  // and reaches the page, the page's close() withdraws it. False when there
  // is no bus to show it on.
  bool show(WebKitWebView* view, WebKitNotification* notification);
  // Withdraws what `view` showed and ends it for the page (its close event);
  // what the desktop has not answered yet is withdrawn as its id comes.
  void withdraw(WebKitWebView* view);
  // The view goes: what it showed is withdrawn, and nothing reaches it.
  void forget(WebKitWebView* view);

 private:
  // One of a page's notifications; held by pointer, so that it stays where
  // it is between pending and shown.
  struct Entry {
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitNotification> notification;
    SignalConnection closed;  // the page's close()
    std::string token;        // the desktop's activation token, for a click
    unsigned call = 0;        // its Notify call, while not answered; 0 before it is sent
  };
  enum class Capabilities { kUnknown, kAsking, kKnown };

  bool ensure_ready();
  void ask_capabilities();
  void send_waiting();
  void send(Entry& entry);
  void close_on_desktop(guint32 id) const;
  void owner_changed(const char* owner);
  void forget_desktop_ids();
  // The page closed `notification`, shown or not yet: it is withdrawn.
  void page_closed(WebKitNotification* notification);

  static void on_service_owner(GDBusConnection*, const char*, const char* owner, gpointer self);
  static void on_service_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer self);
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer call);
  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call);
  static void on_page_closed(WebKitNotification* notification, gpointer self);

  const SessionBus& bus_;
  std::string identifier_;
  bool ready_ = false;
  NameWatch watch_;
  std::vector<BusSubscription> subscriptions_;
  std::string owner_;  // its unique name; empty while the name has none
  // Counts the owners that went: an id that an earlier owner gave means
  // nothing to the present one.
  unsigned generation_ = 0;
  Capabilities capabilities_ = Capabilities::kUnknown;
  bool markup_ = false;
  std::map<guint32, std::unique_ptr<Entry>> shown_;  // desktop id → the page's notification
  // Not sent yet (capabilities unknown), or sent and no id yet.
  std::vector<std::unique_ptr<Entry>> pending_;
  unsigned last_call_ = 0;
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace kv::gtk
