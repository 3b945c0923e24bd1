#include "platform/gtk/window/web_view_window.h"

#include <chrono>
#include <cmath>

#include "base/url.h"
#include "shell/assets.h"
#include "shell/bridge/page_scripts.h"
#include "shell/desktop/notification_decisions.h"
#include "shell/limits.h"
#include "shell/own_origin.h"

#include "platform/gtk/desktop/desktop_notifications.h"
#include "platform/gtk/graphics_probe.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/web/content_filter.h"
#include "platform/gtk/web/network_session.h"
#include "platform/gtk/web/schemes.h"
#include "platform/gtk/window/menu_names.h"
#include "platform/gtk/window/window_queries.h"

namespace kv::gtk {
namespace {

using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;

std::string address_of(const WebAddress& address) {
  if (address.kind == WebAddress::Kind::kApp) {
    std::string path = address.value;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return std::string(kOwnOrigin) + "/" + path;
  }
  return address.value;
}

GObjectPtr<WebKitSettings> make_settings(const WindowDefinition& definition) {
  auto owned = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = owned.get();
  keep_service_workers_from_notifying(settings);
  // No web inspector in this build, whatever a definition asks for.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_tabs_to_links(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  if (rendering_choice().web_software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return owned;
}

GObjectPtr<WebKitUserContentManager> make_content_manager(const WebViewSetup& setup,
                                                          WebKitUserContentFilterStore* filters) {
  auto owned = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = owned.get();
  for (const auto& source : setup.page_scripts) {
    const auto script = UserScriptPtr::adopt(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  // The native message channel is visible to every frame of the world it is
  // registered in, and says nothing about the sender; in an isolated world
  // that only the top frame's bridge script joins, pages and iframes cannot
  // reach it directly.
  for (const auto& source : setup.bridge_world_scripts) {
    const auto script = UserScriptPtr::adopt(
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                         std::string(kChannelWorld).c_str(), nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  if (!setup.bridge_world_scripts.empty()) {
    webkit_user_content_manager_register_script_message_handler(
        manager, std::string(kChannelHandler).c_str(), std::string(kChannelWorld).c_str());
  }
  add_iframe_ipc_filter(manager, filters);
  return owned;
}

}  // namespace

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::create(
    GtkApplication* app, const WindowDefinition& definition, const WebViewSetup& setup,
    WindowHooks hooks, DesktopServices& services, const KeyBindings& shortcuts) {
  std::unique_ptr<WebViewWindow> self(new WebViewWindow());
  self->label_ = definition.label;
  self->allow_navigation_ = setup.allow_navigation;
  self->hooks_ = std::move(hooks);
  if (auto made = self->make_web_view(definition, setup, services); !made) return made.error();
  // The page's load starts before the window is built: the network and web
  // processes start and fetch while this process builds the window, the
  // menu bar and the rest. Everything that watches the load is connected
  // first.
  self->watch_web_view(setup);
  self->attach_page_features(definition, services);
  webkit_web_view_load_uri(self->webview_, address_of(definition.url).c_str());
  self->build_window(app, definition, setup.default_icon, shortcuts);
  self->watch_window(definition.drag_drop_enabled);
  self->show(definition);
  return self;
}

// The web view with its settings, scripts and session; not yet in a window.
Result<void> WebViewWindow::make_web_view(const WindowDefinition& definition,
                                          const WebViewSetup& setup, DesktopServices& services) {
  WebKitNetworkSession* session = definition.incognito ? nullptr : services.network_session();
  const auto settings = make_settings(definition);
  const auto content = make_content_manager(setup, services.content_filters());
  // Floating until the window's layout takes it.
  GtkWidget* view_widget =
      session
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings",
                                    settings.get(), "user-content-manager", content.get(), nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-ephemeral", TRUE, "settings",
                                    settings.get(), "user-content-manager", content.get(),
                                    nullptr));
  if (!view_widget) return make_error("unable to create the web view " + definition.label);
  webview_ = WEBKIT_WEB_VIEW(view_widget);
  if (!session) {
    own_downloads_ = [this](WebKitDownload* download) { download_cancelled(download); };
    signals_.push_back(
        cancel_downloads(webkit_web_view_get_network_session(webview_), &own_downloads_));
  }
  return success();
}

// Navigation policy, new windows, the top document's commits, permission
// requests, the web process's end, the bridge's channel and load failures.
void WebViewWindow::watch_web_view(const WebViewSetup& setup) {
  GtkWidget* view_widget = GTK_WIDGET(webview_);
  signals_.push_back(
      connect(view_widget, signal::kDecidePolicy, &WebViewWindow::on_decide_policy, this));
  signals_.push_back(connect(view_widget, signal::kCreate, &WebViewWindow::on_create, this));
  signals_.push_back(
      connect(view_widget, signal::kLoadChanged, &WebViewWindow::on_load_changed, this));
  signals_.push_back(connect(view_widget, signal::kWebProcessTerminated,
                             &WebViewWindow::on_web_process_terminated, this));
  if (!setup.bridge_world_scripts.empty()) {
    const std::string handler(kChannelHandler);
    signals_.push_back(connect(webkit_web_view_get_user_content_manager(webview_),
                               signal::kScriptMessageReceived, &WebViewWindow::on_channel_message,
                               this, handler.c_str()));
  }
  if (setup.assets && !setup.assets->load_error_page.empty()) {
    load_retry_ = std::make_unique<LoadRetry>(webview_, page_, setup.assets->load_error_page);
  }
}

// What follows the pages, in the order it hears of them: the permission
// path (it reads the page's state only), the service's notifications (they
// withdraw what a left page showed), the launcher's count, spelling, which
// starts after the first page has loaded, then the notice bar; the find
// bar, attached with the window (build_window), hears last. Pasted pictures
// follow no page event.
void WebViewWindow::attach_page_features(const WindowDefinition& definition,
                                         DesktopServices& services) {
  // Only the service's own window, kept across starts, speaks for it on the
  // desktop: a start page of the program's own or a private window does not.
  std::string service;
  if (definition.url.kind == WebAddress::Kind::kExternal && !definition.incognito) {
    if (auto url = Url::parse(definition.url.value); url && is_decision_origin(url->origin())) {
      service = url->origin();
      services.set_service_origin(service);
    }
  }
  const bool desktop = !service.empty() && service == services.service_origin();
  permissions_ = std::make_unique<PermissionPath>(webview_, page_, services, desktop);
  if (desktop) {
    notifications_ = std::make_unique<DesktopNotifications>(webview_, page_, services);
    launcher_count_ = std::make_unique<LauncherCount>(webview_, page_, services);
  }
  page_.observe([&services](PageEvent event, const PageState&) {
    if (event == PageEvent::kFinished) services.check_spelling_soon();
  });
  // Before the first load, so that the first page has its paste script.
  paste_ = std::make_unique<ClipboardPaste>(webview_);
  // Drops: the page's, as in a browser, unless the window takes file drags
  // for a page that listens to them (attach_file_drops).
  const bool window_drops = definition.drag_drop_enabled;
  drops_ = std::make_unique<DroppedFiles>(
      webview_, [this, window_drops] { return window_drops && window_takes_drags(); });
  // Tells the user of a click that asked for a new window or a download.
  notices_ = std::make_unique<NoticeBar>(webview_, page_);
}

// The window around the web view, with the menu bar above it, and the
// window's own menu actions and keys.
void WebViewWindow::build_window(GtkApplication* app, const WindowDefinition& definition,
                                 const Icon* icon, const KeyBindings& shortcuts) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  const char* name = g_get_application_name();
  gtk_window_set_title(window_, !definition.title.empty() ? definition.title.c_str()
                                : name                    ? name
                                                          : "");
  gtk_window_set_resizable(window_, definition.resizable);
  gtk_window_set_decorated(window_, definition.decorations);
  gtk_window_set_deletable(window_, definition.closable);
  icon_ = icon;

  // The definition's sizes are the page's: the menu bar, which on Linux sits
  // inside the window, comes on top of them.
  GtkWidget* view_widget = GTK_WIDGET(webview_);
  GtkWidget* content_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  int bar_height = 0;
  if (GMenuModel* model = gtk_application_get_menubar(app)) {
    menu_bar_ = std::make_unique<MenuBar>(model, window_);
    GtkWidget* bar = menu_bar_->widget();
    gtk_box_append(GTK_BOX(content_box), bar);
    gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &bar_height, nullptr, nullptr);
  }
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(definition.width)),
                              static_cast<int>(std::lround(definition.height)) + bar_height);
  if (definition.min_width || definition.min_height) {
    gtk_widget_set_size_request(view_widget,
                                static_cast<int>(std::lround(definition.min_width.value_or(-1))),
                                static_cast<int>(std::lround(definition.min_height.value_or(-1))));
  }
  gtk_widget_set_hexpand(view_widget, TRUE);
  gtk_widget_set_vexpand(view_widget, TRUE);
  gtk_box_append(GTK_BOX(content_box), view_widget);
  gtk_window_set_child(window_, content_box);
  find_bar_ = std::make_unique<FindBar>(window_, webview_, page_);
  add_window_actions(GTK_APPLICATION_WINDOW(window_), &WebViewWindow::on_menu_action, this);
  keys_ = std::make_unique<MenuKeys>(window_, shortcuts);
  keys_->hear_pages(webkit_web_view_get_user_content_manager(webview_));
  name_context_menu_items(webview_);
}

// The window's life, focus, scale and surface, the desktop's theme, and
// file drags when the definition allows them.
void WebViewWindow::watch_window(bool file_drops) {
  GtkWidget* window_widget = GTK_WIDGET(window_);
  signals_.push_back(connect(window_widget, signal::kDestroy, &WebViewWindow::on_destroy, this));
  signals_.push_back(
      connect(window_widget, signal::kCloseRequest, &WebViewWindow::on_close_request, this));
  signals_.push_back(connect(window_widget, signal::kNotify, &WebViewWindow::on_active_changed,
                             this, "is-active"));
  signals_.push_back(connect(window_widget, signal::kNotify, &WebViewWindow::on_scale_changed, this,
                             "scale-factor"));
  signals_.push_back(connect(window_widget, signal::kRealize, &WebViewWindow::on_realize, this));
  if (GtkSettings* settings = gtk_settings_get_default()) {
    signals_.push_back(connect(settings, signal::kNotify, &WebViewWindow::on_theme_changed, this,
                               "gtk-application-prefer-dark-theme"));
    signals_.push_back(connect(settings, signal::kNotify, &WebViewWindow::on_theme_changed, this,
                               "gtk-theme-name"));
  }
  if (file_drops) attach_file_drops();
}

void WebViewWindow::show(const WindowDefinition& definition) {
  if (definition.maximized) gtk_window_maximize(window_);
  if (definition.fullscreen) gtk_window_fullscreen(window_);
  if (definition.visible) {
    gtk_window_present(window_);
    if (definition.focus) gtk_widget_grab_focus(GTK_WIDGET(webview_));
  }
}

WebViewWindow::~WebViewWindow() {
  backoff_.stop();
  signals_.clear();
  keys_.reset();
  if (window_) {
    remove_window_actions(GTK_APPLICATION_WINDOW(window_));
    gtk_window_destroy(window_);
  }
}

Result<void> WebViewWindow::navigate(const std::string& url) {
  webkit_web_view_load_uri(webview_, url.c_str());
  return success();
}

void WebViewWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  self->signals_.clear();
  self->load_retry_.reset();
  self->paste_.reset();
  self->drops_.reset();
  // The actions and keys have this object as their data, and it goes when
  // the loop is idle. A key may be what closes the window: its handler
  // touches nothing of its own after the action it ran.
  remove_window_actions(GTK_APPLICATION_WINDOW(self->window_));
  self->keys_.reset();
  self->window_ = nullptr;
  self->webview_ = nullptr;
  self->backoff_.stop();
  self->emit(window_event::kDestroyed, window_event::kNoPayload);
  // Last: the owner lets go of this object here, and deletes it only once
  // this signal's emission is over (WindowHooks::destroyed).
  if (auto done = std::move(self->hooks_.destroyed)) done();
}

void WebViewWindow::call_refused(std::string_view command) {
  if (notices_) notices_->call_refused(command);
}

void WebViewWindow::download_cancelled(WebKitDownload* download) {
  if (notices_) notices_->download_cancelled(download);
}

// The web view a menu item acts on: the window's own while the focus is in
// it, or in the menus themselves (an item chosen with the pointer or F10
// takes it there), or nowhere. Focus in another widget, such as the find
// bar's entry, is no web view's.
WebKitWebView* WebViewWindow::menu_target() const {
  if (!window_ || !webview_) return nullptr;
  if (focused_web_view(window_) == webview_) return webview_;
  return !gtk_root_get_focus(GTK_ROOT(window_)) || focus_in_menus(window_) ? webview_ : nullptr;
}

void WebViewWindow::on_menu_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  const auto wanted = window_action(g_action_get_name(G_ACTION(action)));
  if (!self->window_ || !wanted) return;
  switch (wanted->command) {
    case WindowCommand::kClose:
      gtk_window_close(self->window_);
      break;
    case WindowCommand::kEdit:
      if (WebKitWebView* view = self->menu_target(); view && wanted->editing_command) {
        webkit_web_view_execute_editing_command(view, wanted->editing_command);
      }
      break;
    case WindowCommand::kFind:
      self->find_bar_->open();
      break;
    case WindowCommand::kFindNext:
    case WindowCommand::kFindPrevious:
      self->find_bar_->find_again(wanted->command == WindowCommand::kFindNext);
      break;
    case WindowCommand::kToggleFullScreen:
      self->toggle_fullscreen();
      break;
    case WindowCommand::kMinimize:
      gtk_window_minimize(self->window_);
      break;
    case WindowCommand::kZoom:
      toggle_maximized(self->window_);
      break;
    case WindowCommand::kOpenPageInBrowser:
      if (self->menu_target() && self->notices_) self->notices_->open_page_in_browser();
      break;
  }
}

void WebViewWindow::toggle_fullscreen() {
  if (gtk_window_is_fullscreen(window_)) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void WebViewWindow::emit(const char* event, std::string payload) {
  if (hooks_.event) hooks_.event(event, std::move(payload));
}

gboolean WebViewWindow::on_close_request(GtkWindow*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  // When a page subscribed to close requests, closing is up to the page.
  if (self->hooks_.close_requested && self->hooks_.close_requested()) {
    self->emit(window_event::kCloseRequested, window_event::kNoPayload);
    return TRUE;
  }
  return FALSE;
}

void WebViewWindow::on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (!self->window_) return;
  self->emit(gtk_window_is_active(self->window_) ? window_event::kFocus : window_event::kBlur,
             window_event::kNoPayload);
}

void WebViewWindow::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (!self->window_) return;
  GtkWidget* w = GTK_WIDGET(self->window_);
  const int scale = gtk_widget_get_scale_factor(w);
  self->emit(
      window_event::kScaleChange,
      window_event::scale_change_payload(scale, gtk_widget_get_width(w), gtk_widget_get_height(w)));
}

void WebViewWindow::on_theme_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<WebViewWindow*>(data)->emit(window_event::kThemeChanged,
                                          window_event::theme_payload(prefers_dark_theme()));
}

void WebViewWindow::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!surface) return;
  self->signals_.push_back(
      connect(surface, signal::kLayout, &WebViewWindow::on_surface_layout, self));
  // The window's icon comes from the pixels compiled into the program, so it
  // shows whether or not an icon theme holds the installed one.
  const Icon* icon = self->icon_;
  if (icon && GDK_IS_TOPLEVEL(surface) &&
      icon->rgba.size() == size_t{icon->width} * icon->height * 4) {
    const auto bytes = GBytesPtr::adopt(g_bytes_new_static(icon->rgba.data(), icon->rgba.size()));
    const auto texture = GObjectPtr<GdkTexture>::adopt(
        gdk_memory_texture_new(static_cast<int>(icon->width), static_cast<int>(icon->height),
                               GDK_MEMORY_R8G8B8A8, bytes.get(), icon->width * 4));
    const auto list = GListPtr::adopt(g_list_append(nullptr, texture.get()));
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list.get());
  }
}

void WebViewWindow::on_surface_layout(GdkSurface* surface, int width, int height, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (width == self->last_width_ && height == self->last_height_) return;
  self->last_width_ = width;
  self->last_height_ = height;
  const int scale = gdk_surface_get_scale_factor(surface);
  self->emit(window_event::kResize, window_event::resize_payload(width, height, scale));
}

// The isolated world posts {url, text}: the address of its own document,
// which the page cannot change, and the page's text. The text's length is
// looked at before it is copied out.
void WebViewWindow::on_channel_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (!self->webview_ || !self->hooks_.channel_message || !jsc_value_is_object(value)) return;
  auto url = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "url"));
  auto text = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "text"));
  if (!url || !text || !jsc_value_is_string(url.get()) || !jsc_value_is_string(text.get())) return;
  // UTF-16 units: the UTF-8 copy is never shorter, so a text longer than
  // the limit here is dropped without being copied at all.
  auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(text.get(), "length"));
  if (!length || !jsc_value_is_number(length.get()) ||
      jsc_value_to_double(length.get()) > static_cast<double>(limits::kMaxChannelRecord)) {
    return;
  }
  std::string record;
  {
    const auto bytes = GBytesPtr::adopt(jsc_value_to_string_as_bytes(text.get()));
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (size > limits::kMaxChannelRecord) return;
    record.assign(chars, size);
  }
  const auto sender = GCharPtr::adopt(jsc_value_to_string(url.get()));
  // The bridge answers only the committed document (the view's own address
  // names a page being loaded as soon as its navigation starts), and none
  // while the error page stands in for a failed address: it is no document
  // of that address.
  const PageState& page = self->page_.state();
  self->hooks_.channel_message(std::move(record), sender ? sender.get() : "",
                               page.error_page ? std::string() : page.uri);
}

void WebViewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  static_cast<WebViewWindow*>(data)->page_.load_changed(event, webkit_web_view_get_uri(view));
}

bool WebViewWindow::window_takes_drags() const {
  return hooks_.drag_events_wanted && hooks_.drag_events_wanted();
}

// File drags over the web view become window events for a page that listens
// to them, instead of a DOM drop of files: the drop target sits on the
// window and sees the drag first. A drag it does not accept goes on to the
// engine, whose drop the page gets (dropped_files.h).
void WebViewWindow::attach_file_drops() {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_drop_target_set_preload(target, TRUE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  struct Cb {
    // In place of the target's own check, which this one includes.
    static gboolean accept(GtkDropTarget* t, GdkDrop* drop, gpointer data) {
      return static_cast<WebViewWindow*>(data)->window_takes_drags() &&
             (gdk_drop_get_actions(drop) & gtk_drop_target_get_actions(t)) != 0 &&
             gdk_content_formats_match(gtk_drop_target_get_formats(t), gdk_drop_get_formats(drop));
    }
    static GdkDragAction enter(GtkDropTarget* t, double x, double y, gpointer data) {
      auto* self = static_cast<WebViewWindow*>(data);
      const auto paths = local_paths(gtk_drop_target_get_value(t));
      self->emit(window_event::kDragEnter, window_event::drag_payload(&paths, x, y));
      return GDK_ACTION_COPY;
    }
    static GdkDragAction motion(GtkDropTarget*, double x, double y, gpointer data) {
      static_cast<WebViewWindow*>(data)->emit(window_event::kDragOver,
                                              window_event::drag_payload(nullptr, x, y));
      return GDK_ACTION_COPY;
    }
    static gboolean drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer data) {
      const auto paths = local_paths(value);
      static_cast<WebViewWindow*>(data)->emit(window_event::kDragDrop,
                                              window_event::drag_payload(&paths, x, y));
      return TRUE;
    }
    static void leave(GtkDropTarget*, gpointer data) {
      static_cast<WebViewWindow*>(data)->emit(window_event::kDragLeave, window_event::kNoPayload);
    }
  };
  signals_.push_back(connect(target, signal::kDropAccept, &Cb::accept, this));
  signals_.push_back(connect(target, signal::kDropEnter, &Cb::enter, this));
  signals_.push_back(connect(target, signal::kDropMotion, &Cb::motion, this));
  signals_.push_back(connect(target, signal::kDrop, &Cb::drop, this));
  signals_.push_back(connect(target, signal::kDropLeave, &Cb::leave, this));
  gtk_widget_add_controller(GTK_WIDGET(window_), GTK_EVENT_CONTROLLER(target));  // takes it
}

// The web view's only policy handler, so that the order of its two askers
// is written here: the shell's navigation check first (a refused navigation
// is no retry of anything), then the error page's own navigations.
gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  const bool refused = self->refuses_navigation(decision, type);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->notices_) {
    self->notices_->navigation_decided(webkit_navigation_policy_decision_get_navigation_action(
                                           WEBKIT_NAVIGATION_POLICY_DECISION(decision)),
                                       refused);
  }
  if (refused) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (self->load_retry_ && self->load_retry_->decide_navigation(decision, type)) return TRUE;
  return FALSE;  // WebKit's own handling
}

bool WebViewWindow::refuses_navigation(WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type) const {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // What a drop asks the engine to load is never loaded, whatever asks.
  if (DroppedFiles::refuses_load(uri)) return true;
  return allow_navigation_ && !allow_navigation_(uri ? uri : "");
}

GtkWidget* WebViewWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // No new windows: window.open gets null and target=_blank opens nothing.
  // The user who asked for one is told so.
  auto* self = static_cast<WebViewWindow*>(data);
  if (self->notices_) self->notices_->new_window_requested(action);
  return nullptr;
}

void WebViewWindow::on_web_process_terminated(WebKitWebView*,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (!self->webview_) return;
  // Whatever ended it, no document runs until the next one commits.
  self->page_.process_ended();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto delay = self->crash_reloads_.delay_after_crash(std::chrono::steady_clock::now());
  self->backoff_.stop();
  if (delay.count() == 0) {
    reload_after_backoff(self);
  } else {
    self->backoff_.start_timeout(delay, &WebViewWindow::reload_after_backoff, self);
  }
}

gboolean WebViewWindow::reload_after_backoff(gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  self->backoff_.fired();
  if (self->webview_) {
    self->crash_reloads_.reloaded(std::chrono::steady_clock::now());
    webkit_web_view_reload(self->webview_);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace kv::gtk
