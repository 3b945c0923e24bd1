// The one owner of what the program shares with the desktop: the session
// bus connection, the user's stored notification answers and the menu item
// that shows them, the notification service, the colour-scheme follower,
// spelling, and the web context with its private schemes. The backend makes
// it when the application starts and hands it to each window's features;
// none of them keeps a bus, a store or a flag of its own for the whole
// process.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/desktop/color_scheme.h"
#include "platform/gtk/desktop/decision_store.h"
#include "platform/gtk/desktop/notification_service.h"
#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/desktop/spelling.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/stored_files.h"
#include "platform/gtk/web/network_session.h"
#include "platform/gtk/web/schemes.h"
#include "shell/desktop/file_headers.h"

namespace kv::gtk {

// The application action behind the menu's "Allow Notifications" item.
inline constexpr const char* kAllowNotificationsAction = "allow-notifications";

// Adds "Allow Notifications" to the application menu `app_menu`, in a
// section of its own before the last one (Quit).
void add_notification_item(GMenu* app_menu);

class DesktopServices {
 public:
  // `headers`: the first lines of the files kept in the data folder.
  DesktopServices(GtkApplication* app, const std::string& identifier, const FileHeaders& headers);
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  const std::string& identifier() const { return identifier_; }
  const AppFolders& folders() const { return folders_; }
  const SessionBus& bus() const { return bus_; }
  WebKitWebContext* web_context() const { return context_; }
  Schemes& schemes() { return schemes_; }
  DecisionStore& decisions() { return decisions_; }
  NotificationService& notifications() { return notifications_; }
  // The persistent session of every window that is not private, made with
  // the first; released at shutdown so that WebKit writes out what the
  // pages stored.
  WebKitNetworkSession* network_session();
  void release_network_session() { network_session_.reset(); }

  // The compiled content filters every window's pages load from, kept in
  // the cache folder.
  WebKitUserContentFilterStore* content_filters();

  // The service's origin, the one whose notification answers are asked for
  // and kept; set by the first window that shows the service. Empty for a
  // start page of the program's own.
  const std::string& service_origin() const { return service_origin_; }
  // Whether a document of `origin` is one of the service's: the one answer
  // to "does this page speak for the service?". No for no origin, as while
  // a load is under way (PageLifecycle::document_origin).
  bool shows_service(const std::optional<std::string>& origin) const {
    return origin && !service_origin_.empty() && *origin == service_origin_;
  }
  void set_service_origin(const std::string& origin);

  // Called after the stored answer changed from the menu, so that pages of
  // the service start again with it (the engine applies answers only to
  // new web processes).
  void on_answer_changed_from_menu(std::function<void()> changed) {
    answer_changed_from_menu_ = std::move(changed);
  }

  // Called for each download the session cancelled, so that the window of
  // the view that asked can tell its user.
  void on_download_cancelled(DownloadCancelled cancelled) {
    download_cancelled_ = std::move(cancelled);
  }

  // Follows the desktop's light or dark preference from now on.
  void follow_color_scheme() {
    if (!color_scheme_) color_scheme_.emplace(bus_);
  }

  // Spelling is switched on once, after the first page has loaded: loading
  // a dictionary costs the main thread about half a second.
  void check_spelling_soon() { spelling_.start(); }
  // Edit ▸ Spelling, whose items appear once spelling is on.
  GMenuModel* spelling_menu() const { return spelling_.menu(); }

 private:
  void update_menu_item();
  static void on_menu_item(GSimpleAction*, GVariant* value, gpointer self);

  std::string identifier_;
  AppFolders folders_;
  SessionBus bus_;
  WebKitWebContext* context_;  // the default context, which lives as long as the process
  Schemes schemes_;
  DecisionStore decisions_;
  NotificationService notifications_;
  std::string service_origin_;
  GtkApplication* app_;
  GObjectPtr<WebKitUserContentFilterStore> content_filters_;
  std::optional<NetworkSession> network_session_;
  GObjectPtr<GSimpleAction> menu_action_;
  SignalConnection menu_signal_;
  std::function<void()> answer_changed_from_menu_;
  DownloadCancelled download_cancelled_;
  Spelling spelling_;
  std::optional<ColorSchemeFollower> color_scheme_;
};

}  // namespace kv::gtk
