// RAII owners for GObject references, other GLib allocations, main-loop
// sources and signal handlers. Every reference or allocation the GTK backend
// owns sits in one of these; a bare free or unref elsewhere is a leak or a
// double free waiting to happen.
#pragma once

#include <glib-object.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>

namespace kv::gtk {

// Holds one strong reference.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (transfer full).
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.object_ = object;
    return p;
  }
  // Adds a reference of its own (transfer none).
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (auto* o = std::exchange(object_, nullptr)) g_object_unref(o);
  }
  // Hands the reference on to C code that releases it (a callback's data,
  // an API that takes ownership).
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Sole owner of one allocation that `Free` releases: a g_free'd string, a
// GError, GBytes, GVariant, a list's cells, a boxed WebKit record.
template <class T, auto Free>
class GLibPtr {
 public:
  GLibPtr() = default;
  // Takes over what the caller owns (transfer full).
  static GLibPtr adopt(T* value) {
    GLibPtr p;
    p.value_ = value;
    return p;
  }
  GLibPtr(GLibPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GLibPtr& operator=(GLibPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, nullptr));
    return *this;
  }
  GLibPtr(const GLibPtr&) = delete;
  GLibPtr& operator=(const GLibPtr&) = delete;
  ~GLibPtr() { reset(); }

  void reset(T* value = nullptr) {
    if (auto* old = std::exchange(value_, value)) Free(old);
  }
  // For an out-parameter (`GError**`, `char**`): releases what is held and
  // lets the callee fill it.
  T** out() {
    reset();
    return &value_;
  }
  T* get() const { return value_; }
  T* operator->() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  T* value_ = nullptr;
};

using GCharPtr = GLibPtr<char, g_free>;
using GErrorPtr = GLibPtr<GError, g_error_free>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GLibPtr<GVariant, g_variant_unref>;
using GMainLoopPtr = GLibPtr<GMainLoop, g_main_loop_unref>;
// The cells only: what they point at is owned elsewhere.
using GListPtr = GLibPtr<GList, g_list_free>;
using GSListPtr = GLibPtr<GSList, g_slist_free>;

// One pending main-loop source (a timeout or an idle callback), removed when
// replaced, stopped or destroyed.
class SourceId {
 public:
  SourceId() = default;
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { stop(); }

  // `fire` runs once unless stopped first; it returns G_SOURCE_REMOVE and
  // calls fired().
  void start_timeout(std::chrono::milliseconds delay, GSourceFunc fire, gpointer data) {
    stop();
    id_ = g_timeout_add(static_cast<guint>(delay.count()), fire, data);
  }
  void start_idle(GSourceFunc fire, gpointer data) {
    stop();
    id_ = g_idle_add(fire, data);
  }
  void stop() {
    if (auto id = std::exchange(id_, 0u)) g_source_remove(id);
  }
  // Called by the source itself as it fires, so that it is not removed twice.
  void fired() { id_ = 0; }
  bool pending() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

// One signal handler, disconnected when this goes away (if the instance is
// still alive).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = other.instance_;
      id_ = std::exchange(other.id_, 0);
      if (instance_) {
        g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      other.instance_ = nullptr;
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      if (id_) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// A signal together with the C type of its handlers, as the signal's owner
// documents it (platform/gtk/signals.h names the ones this program uses).
// G_CALLBACK casts any function to any handler type; connecting through a
// Signal makes the compiler check the handler against the signal instead.
template <class Handler>
struct Signal {
  const char* name;
};

// Connects a handler whose type is exactly the signal's; `detail` narrows a
// detailed signal ("notify" with "is-active"). Handlers run in the order of
// their connection, and a boolean signal stops at the first that returns
// TRUE: where two handlers of one signal depend on each other, one handler
// should call the other rather than count on that order.
template <class Handler>
SignalConnection connect(gpointer instance, Signal<Handler> signal,
                         std::type_identity_t<Handler> handler, gpointer data,
                         const char* detail = nullptr) {
  const std::string name = detail ? std::string(signal.name) + "::" + detail : signal.name;
  return SignalConnection(instance,
                          g_signal_connect(instance, name.c_str(), G_CALLBACK(handler), data));
}

// Connects a handler as connect() does, whose data is `object`, for as long
// as `object` lives as well: GLib disconnects it when `object` goes
// (g_signal_connect_object). For a handler on an instance that may outlive
// the object it works for, where nothing could own a SignalConnection.
template <class Handler>
void connect_object(gpointer instance, Signal<Handler> signal,
                    std::type_identity_t<Handler> handler, gpointer object,
                    const char* detail = nullptr) {
  const std::string name = detail ? std::string(signal.name) + "::" + detail : signal.name;
  g_signal_connect_object(instance, name.c_str(), G_CALLBACK(handler), object, GConnectFlags(0));
}

// By name, unchecked: for signals not (yet) described in signals.h.
template <class F>
SignalConnection connect(gpointer instance, const char* signal, F callback, gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

}  // namespace kv::gtk
