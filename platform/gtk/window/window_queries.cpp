/*
 * Takes a snapshot of a GTK window for the pages, toggles its maximised state and asks the
 * desktop's file manager to show files. Nothing is kept between calls: GTK or D-Bus is asked
 * afresh. read_window_state() takes its theme from prefers_dark_theme().
 */
#include "platform/gtk/window/window_queries.h"

#include <cstring>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  GCharPtr theme;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", theme.out(),
               nullptr);
  // Only the exact ending of the name counts: "Foo-dark" is dark, "Foo-darker" is not.
  return dark || (theme && g_str_has_suffix(theme.get(), "-dark"));
}

WindowState read_window_state(GtkWindow* window, WebKitWebView* webview) {
  WindowState s;
  GtkWidget* w = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(w);
  s.scale_factor = scale;
  if (const char* title = gtk_window_get_title(window)) s.title = title;
  // GTK measures in logical pixels; 800 by 600 at scale 2 is reported as 1600 by 1200.
  s.inner_size = {gtk_widget_get_width(w) * scale, gtk_widget_get_height(w) * scale};
  s.outer_size = s.inner_size;
  // An unrealized window has no surface yet; its outer size then stays equal to the inner one.
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window))) {
    s.outer_size = {gdk_surface_get_width(surface) * scale,
                    gdk_surface_get_height(surface) * scale};
    if (GDK_IS_TOPLEVEL(surface)) {
      const GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
      s.minimized = (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    }
  }
  s.focused = gtk_window_is_active(window);
  s.maximized = gtk_window_is_maximized(window);
  s.fullscreen = gtk_window_is_fullscreen(window);
  s.visible = gtk_widget_get_visible(w);
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  s.closable = gtk_window_get_deletable(window);
  s.enabled = gtk_widget_get_sensitive(w);
  s.theme = prefers_dark_theme() ? "dark" : "light";
  if (webview) {
    GtkWidget* v = GTK_WIDGET(webview);
    s.webview_size = {gtk_widget_get_width(v) * scale, gtk_widget_get_height(v) * scale};
    double x = 0, y = 0;
    // Maps the view's top left corner into the window: a view below a bar 30 high gives y 60 at
    // scale 2.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_translate_coordinates(v, w, 0, 0, &x, &y);
    G_GNUC_END_IGNORE_DEPRECATIONS
    s.webview_position = {static_cast<int>(x * scale), static_cast<int>(y * scale)};
  }
  return s;
}

// Blocks the caller until the file manager answers, for up to 5 seconds. One path that cannot
// become a URI, such as a relative one, fails the whole request before anything is sent.
Result<void> show_items_in_file_manager(GDBusConnection* bus,
                                        const std::vector<std::string>& paths) {
  if (!bus) return make_error("no session bus");
  GErrorPtr error;
  std::vector<GCharPtr> uris;
  for (const auto& path : paths) {
    auto uri = GCharPtr::adopt(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) return make_error(error ? error->message : "invalid path");
    uris.push_back(std::move(uri));
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.get());
  // The builder's contents go into the call's (floating) parameters.
  const auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
  if (!reply) return make_error(error ? error->message : "the file manager did not answer");
  return success();
}

// GTK passes these on as requests, so the state read back right afterwards may still be the old
// one.
void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace kv::gtk
