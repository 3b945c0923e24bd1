// The desktop's notification service as every window of the program shares
// it: who owns its name, and whether it reads bodies as markup. One per
// program, owned by the desktop's owner (desktop_services.h); each window's
// notifications (desktop_notifications.h) go through it.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

struct ViewNotifications;

struct NotificationClient {
  NotificationClient() : cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  // Answers that arrive after the client are dropped.
  ~NotificationClient() { g_cancellable_cancel(cancellable.get()); }
  NotificationClient(const NotificationClient&) = delete;
  NotificationClient& operator=(const NotificationClient&) = delete;

  GDBusConnection* bus = nullptr;  // the program's, from the first window that needs it
  NameWatch watch;
  std::string owner;  // its unique name; empty while the name has none
  // Counts the owners that went: an id that an earlier owner gave means
  // nothing to the present one.
  unsigned generation = 0;
  enum class Capabilities { kUnknown, kAsking, kKnown } capabilities = Capabilities::kUnknown;
  bool markup = false;
  // Notifications held until the capabilities are known.
  std::vector<std::pair<ViewNotifications*, GObjectPtr<WebKitNotification>>> waiting;
  std::vector<ViewNotifications*> views;
  GObjectPtr<GCancellable> cancellable;
};

}  // namespace kv::gtk
