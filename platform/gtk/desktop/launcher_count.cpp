#include "platform/gtk/desktop/launcher_count.h"

#include "platform/gtk/signals.h"
#include "shell/desktop/unread_count.h"

namespace kv::gtk {
namespace {

std::string object_path_for(const std::string& identifier) {
  std::string path = "/com/canonical/unity/launcherentry/";
  for (char c : identifier) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    path += plain ? c : '_';
  }
  return path;
}

}  // namespace

LauncherCount::LauncherCount(WebKitWebView* view, PageLifecycle& page, DesktopServices& services)
    : view_(view),
      page_(page),
      services_(services),
      app_uri_("application://" + services.identifier() + ".desktop"),
      object_path_(object_path_for(services.identifier())) {
  title_signal_ = connect(view, signal::kNotify, &LauncherCount::on_title_changed, this, "title");
  // A new document speaks for the launcher afresh.
  page.observe([this](PageEvent event, const PageState&) {
    if (event == PageEvent::kCommitted) update();
  });
}

LauncherCount::~LauncherCount() {
  title_signal_.disconnect();
  publish(std::nullopt);
}

void LauncherCount::on_title_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<LauncherCount*>(data)->update();
}

void LauncherCount::update() {
  // Only a committed document of the service speaks for the program's
  // launcher. While a load is under way the count stays as it is: the
  // document still running may be of another origin than the one coming.
  // The error page is the program's own: the count goes while it is shown.
  if (page_.state().provisional) return;
  const bool own = services_.shows_service(page_.document_origin());
  const char* title = webkit_web_view_get_title(view_);
  publish(own && title ? unread_count(title) : std::nullopt);
}

void LauncherCount::publish(std::optional<std::int64_t> count) {
  if (count == published_) return;
  GDBusConnection* bus = services_.bus().connection();
  if (!bus) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value()));
  g_dbus_connection_emit_signal(bus, nullptr, object_path_.c_str(),
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), nullptr);
  published_ = count;
}

}  // namespace kv::gtk
