#include "platform/gtk/desktop/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

void apply(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // GTK's setting notifies the windows and every web view, which restyle
  // and update the pages' media queries in place.
  if (scheme == ColorScheme::kNoPreference) {
    // GTK's own value again: the user's GTK settings, else light.
    gtk_settings_reset_property(settings, kPreferDark);
  } else {
    g_object_set(settings, kPreferDark, scheme == ColorScheme::kDark, nullptr);
  }
}

}  // namespace

void ColorSchemeFollower::on_setting_changed(GDBusConnection*, const char*, const char*,
                                             const char*, const char*, GVariant* parameters,
                                             gpointer data) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  const auto owned = GVariantPtr::adopt(value);
  if (g_strcmp0(ns, kNamespace) != 0 || g_strcmp0(key, kKey) != 0) return;
  static_cast<ColorSchemeFollower*>(data)->changed_ = true;
  if (const auto scheme = color_scheme_of(value)) apply(*scheme);
}

void ColorSchemeFollower::read(const char* method) {
  g_dbus_connection_call(bus_.connection(), kPortal, kPortalPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &ColorSchemeFollower::on_read, this);
}

void ColorSchemeFollower::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  const auto reply = GVariantPtr::adopt(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<ColorSchemeFollower*>(data);
  if (!reply) {
    // Portals before version 2 have Read only. Read is asked at most once,
    // after ReadOne is unknown: a desktop that answers neither is not asked
    // again.
    if (!self->fell_back_ &&
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      self->fell_back_ = true;
      self->read("Read");
    }
    return;  // no portal, no Settings, or no such setting: GTK's own setting stays
  }
  if (self->changed_) return;
  if (const auto scheme = color_scheme_of(reply.get())) apply(*scheme);
}

namespace {}  // namespace

std::optional<ColorScheme> color_scheme_of(GVariant* value) {
  // Unwraps "(v)" replies and variants in variants.
  GVariantPtr inner;
  while (value && (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT) ||
                   g_variant_is_of_type(value, G_VARIANT_TYPE("(v)")))) {
    inner = GVariantPtr::adopt(g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)
                                   ? g_variant_get_variant(value)
                                   : g_variant_get_child_value(value, 0));
    value = inner.get();
  }
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  switch (g_variant_get_uint32(value)) {
    case 1:
      return ColorScheme::kDark;
    case 2:
      return ColorScheme::kLight;
    default:
      return ColorScheme::kNoPreference;
  }
}

ColorSchemeFollower::ColorSchemeFollower(const SessionBus& bus)
    : bus_(bus), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  if (!bus_.connection()) return;  // no desktop to follow: GTK's own setting holds
  changes_ = bus_.subscribe(kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
                            &on_setting_changed, this);
  read("ReadOne");
}

ColorSchemeFollower::~ColorSchemeFollower() {
  g_cancellable_cancel(cancellable_.get());
}

}  // namespace kv::gtk
