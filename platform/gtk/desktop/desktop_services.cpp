#include "platform/gtk/desktop/desktop_services.h"

#include <string>
#include <vector>

#include "base/text_format.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/translation.h"

namespace kv::gtk {
namespace {

constexpr const char* kDecisionsFile = "notification-permissions";
constexpr const char* kSpellingFile = "spelling-languages";

GDBusConnection* bus_of(GtkApplication* app) {
  return app ? g_application_get_dbus_connection(G_APPLICATION(app)) : nullptr;
}

}  // namespace

void add_notification_item(GMenu* app_menu) {
  const int n = g_menu_model_get_n_items(G_MENU_MODEL(app_menu));
  const auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  const std::string action = std::string("app.") + kAllowNotificationsAction;
  g_menu_append(section.get(), tr(N_("Allow Notifications")), action.c_str());
  g_menu_insert_section(app_menu, n > 0 ? n - 1 : 0, nullptr, G_MENU_MODEL(section.get()));
}

DesktopServices::DesktopServices(GtkApplication* app, const std::string& identifier,
                                 const FileHeaders& headers)
    : identifier_(identifier),
      folders_(app_folders(identifier)),
      bus_(bus_of(app)),
      context_(webkit_web_context_get_default()),
      schemes_(context_),
      decisions_(file_in(folders_.data, kDecisionsFile), headers.notification_decisions, context_),
      notifications_(bus_, identifier_),
      app_(app),
      spelling_(app, context_, file_in(folders_.data, kSpellingFile), headers.spelling_choice) {
  decisions_.on_changed([this] { update_menu_item(); });
  // The pages' languages (Accept-Language, navigator.languages), before any
  // page loads: left to itself the engine hands pages "C" under the C
  // locale, which no page's Intl takes, and follows no LANGUAGE list.
  const std::vector<std::string> languages = page_languages();
  std::vector<const char*> list;
  for (const auto& tag : languages) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context_, list.data());
}

DesktopServices::~DesktopServices() {
  menu_signal_.disconnect();
  if (menu_action_ && app_) {
    g_action_map_remove_action(G_ACTION_MAP(app_), kAllowNotificationsAction);
  }
}

void DesktopServices::set_service_origin(const std::string& origin) {
  if (!service_origin_.empty() || origin.empty()) return;
  service_origin_ = origin;
  if (!app_) return;
  const bool allowed = decisions_.decision(origin) == NotificationDecision::kAllow;
  menu_action_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new_stateful(
      kAllowNotificationsAction, nullptr, g_variant_new_boolean(allowed)));
  menu_signal_ = connect(menu_action_.get(), signal::kChangeState, &on_menu_item, this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(menu_action_.get()));
}

void DesktopServices::update_menu_item() {
  if (!menu_action_) return;
  const bool allowed = decisions_.decision(service_origin_) == NotificationDecision::kAllow;
  g_simple_action_set_state(menu_action_.get(), g_variant_new_boolean(allowed));
}

// Checking allows, unchecking denies; the item then shows what is stored.
void DesktopServices::on_menu_item(GSimpleAction*, GVariant* value, gpointer data) {
  auto* self = static_cast<DesktopServices*>(data);
  // Pages start again with the answer once it is kept; one that cannot be
  // kept is undone, and they go on with the old one.
  self->decisions_.decide(
      self->service_origin_,
      g_variant_get_boolean(value) ? NotificationDecision::kAllow : NotificationDecision::kDeny,
      [self](bool kept) {
        if (kept && self->answer_changed_from_menu_) self->answer_changed_from_menu_();
      });
}

WebKitNetworkSession* DesktopServices::network_session() {
  if (!network_session_) {
    network_session_ = make_network_session(folders_, [this](WebKitDownload* download) {
      if (download_cancelled_) download_cancelled_(download);
    });
  }
  return network_session_->session.get();
}

WebKitUserContentFilterStore* DesktopServices::content_filters() {
  if (!content_filters_) {
    const std::string path = file_in(folders_.cache, "content-filters");
    content_filters_ = GObjectPtr<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(path.c_str()));
  }
  return content_filters_.get();
}

}  // namespace kv::gtk
