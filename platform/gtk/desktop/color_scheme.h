// The desktop's light or dark preference, from the Settings portal: the
// program's widgets and its pages' `prefers-color-scheme` follow it, live.
// GTK on its own reads only its own setting.
#pragma once

#include <glib.h>

#include <optional>

namespace kv::gtk {

enum class ColorScheme { kNoPreference, kDark, kLight };

// The scheme a portal value states: org.freedesktop.appearance
// color-scheme, a uint32 (1 dark, 2 light, anything else no preference),
// given as such or wrapped in variants (older portals' Read wraps it twice).
// Null for a value of another type.
std::optional<ColorScheme> color_scheme_of(GVariant* value);

// Asks the portal without waiting for it and follows its answer and its
// later changes; until it answers, and when it does not, GTK's own setting
// holds. Call once GTK is started.
void follow_desktop_color_scheme();

}  // namespace kv::gtk
