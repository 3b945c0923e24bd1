// The program's one connection to the session bus, and the subscriptions
// made on it. The features that talk to desktop services receive it from
// the desktop's owner (desktop_services.h); none finds a bus of its own.
#pragma once

#include <gio/gio.h>

#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

// One signal subscription, released when this goes.
class BusSubscription {
 public:
  BusSubscription() = default;
  BusSubscription(GObjectPtr<GDBusConnection> bus, guint id) : bus_(std::move(bus)), id_(id) {}
  BusSubscription(BusSubscription&& other) noexcept
      : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0u)) {}
  BusSubscription& operator=(BusSubscription&& other) noexcept {
    if (this != &other) {
      release();
      bus_ = std::move(other.bus_);
      id_ = std::exchange(other.id_, 0u);
    }
    return *this;
  }
  BusSubscription(const BusSubscription&) = delete;
  BusSubscription& operator=(const BusSubscription&) = delete;
  ~BusSubscription() { release(); }

  void release() {
    if (auto id = std::exchange(id_, 0u); id && bus_)
      g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    bus_.reset();
  }

 private:
  GObjectPtr<GDBusConnection> bus_;
  guint id_ = 0;
};

// A watch of a bus name's owner, ended when this goes.
class NameWatch {
 public:
  NameWatch() = default;
  explicit NameWatch(guint id) : id_(id) {}
  NameWatch(NameWatch&& other) noexcept : id_(std::exchange(other.id_, 0u)) {}
  NameWatch& operator=(NameWatch&& other) noexcept {
    if (this != &other) {
      stop();
      id_ = std::exchange(other.id_, 0u);
    }
    return *this;
  }
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  ~NameWatch() { stop(); }
  void stop() {
    if (auto id = std::exchange(id_, 0u)) g_bus_unwatch_name(id);
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

class SessionBus {
 public:
  // `connection` is the application's (null when it runs without a bus).
  explicit SessionBus(GDBusConnection* connection)
      : connection_(GObjectPtr<GDBusConnection>::retain(connection)) {}

  GDBusConnection* connection() const { return connection_.get(); }

  // Signals of `member` on `interface` sent by `sender` (a well-known name
  // is matched against its owner); an empty subscription without a bus.
  BusSubscription subscribe(const char* sender, const char* interface, const char* member,
                            const char* path, const char* arg0, GDBusSignalCallback callback,
                            gpointer data) const {
    if (!connection_) return {};
    const guint id =
        g_dbus_connection_signal_subscribe(connection_.get(), sender, interface, member, path, arg0,
                                           G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr);
    return BusSubscription(connection_, id);
  }

  // Calls `appeared` with the name's unique owner each time it gets one and
  // `vanished` when it has none (also at once when it has none to begin with).
  NameWatch watch_name(const char* name, GBusNameAppearedCallback appeared,
                       GBusNameVanishedCallback vanished, gpointer data) const {
    if (!connection_) return {};
    return NameWatch(g_bus_watch_name_on_connection(
        connection_.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished, data, nullptr));
  }

 private:
  GObjectPtr<GDBusConnection> connection_;
};

}  // namespace kv::gtk
