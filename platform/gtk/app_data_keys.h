// Names under which the backend attaches the application's version and
// copyright to the GtkApplication (g_object_set_data), for the menu bar's
// About dialog to read back: one spelling for writer and reader.
#pragma once

namespace kv::gtk {

inline constexpr const char* kAppVersionKey = "kv-version";
inline constexpr const char* kAppCopyrightKey = "kv-copyright";

}  // namespace kv::gtk
