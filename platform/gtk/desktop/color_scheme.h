// The desktop's light or dark preference, from the Settings portal: the
// program's widgets and its pages' `prefers-color-scheme` follow it, live.
// GTK on its own reads only its own setting.
#pragma once

#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/gobject_ptr.h"

#include <glib.h>

#include <optional>

namespace kv::gtk {

enum class ColorScheme { kNoPreference, kDark, kLight };

// The scheme a portal value states: org.freedesktop.appearance
// color-scheme, a uint32 (1 dark, 2 light, anything else no preference),
// given as such or wrapped in variants (older portals' Read wraps it twice).
// Null for a value of another type.
std::optional<ColorScheme> color_scheme_of(GVariant* value);

// Asks the desktop's Settings portal without waiting for it and follows its
// answer and its later changes, for as long as it lives; until it answers,
// and when it does not, GTK's own setting holds. Made once GTK is started.
class ColorSchemeFollower {
 public:
  explicit ColorSchemeFollower(const SessionBus& bus);
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant* parameters, gpointer self);
  void read(const char* method);
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);

  const SessionBus& bus_;
  GObjectPtr<GCancellable> cancellable_;  // ends answers that arrive after the follower
  BusSubscription changes_;
  // A change announced before the first read's answer is newer than it.
  bool changed_ = false;
  bool fell_back_ = false;  // Read was asked after ReadOne was unknown
};

}  // namespace kv::gtk
