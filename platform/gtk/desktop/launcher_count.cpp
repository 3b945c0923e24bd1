#include "platform/gtk/desktop/launcher_count.h"

#include <cstdint>
#include <optional>

#include "base/url.h"
#include "shell/desktop/unread_count.h"

namespace kv::gtk {
namespace {

struct LauncherCount {
  std::string origin;
  std::string app_uri;                    // application://<identifier>.desktop
  std::string object_path;                // any path; docks read only the signal's arguments
  std::optional<std::int64_t> published;  // what the dock shows now
};

std::string object_path_for(const std::string& identifier) {
  std::string path = "/com/canonical/unity/launcherentry/";
  for (char c : identifier) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    path += plain ? c : '_';
  }
  return path;
}

void publish(LauncherCount* self, std::optional<std::int64_t> count) {
  if (count == self->published) return;
  GApplication* app = g_application_get_default();
  GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
  if (!bus) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value()));
  g_dbus_connection_emit_signal(
      bus, nullptr, self->object_path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
      g_variant_new("(sa{sv})", self->app_uri.c_str(), &properties), nullptr);
  self->published = count;
}

void on_title_changed(GObject* object, GParamSpec*, gpointer data) {
  auto* self = static_cast<LauncherCount*>(data);
  auto* view = WEBKIT_WEB_VIEW(object);
  const char* uri = webkit_web_view_get_uri(view);
  auto url = uri ? Url::parse(uri) : Result<Url>(make_error("no address"));
  const char* title = webkit_web_view_get_title(view);
  // Only the service's own pages speak for the program's launcher.
  const bool own = url && url->origin() == self->origin;
  publish(self, own && title ? unread_count(title) : std::nullopt);
}

}  // namespace

void attach_launcher_count(WebKitWebView* view, const std::string& origin,
                           const std::string& identifier) {
  auto* self = new LauncherCount{origin, "application://" + identifier + ".desktop",
                                 object_path_for(identifier), std::nullopt};
  // A badge left behind would outlive the window on the dock.
  g_object_set_data_full(G_OBJECT(view), "kv-launcher-count", self, [](gpointer data) {
    auto* self = static_cast<LauncherCount*>(data);
    publish(self, std::nullopt);
    delete self;
  });
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), self);
}

}  // namespace kv::gtk
