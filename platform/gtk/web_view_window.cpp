/*
 * Builds a GTK window around one web view from a window definition, and looks after that view
 * until the window goes. create() makes the settings and page scripts first, then the view and the
 * window, then connects the signals. The static handlers get the object back through their data
 * pointer: they put navigations to the caller's check, refuse new windows and reload a page whose
 * web process ended. Both on_destroy and the destructor end the connections and the reload timer,
 * since either may come first.
 */
#include "platform/gtk/web_view_window.h"

#include <cmath>

#include "platform/gtk/media_permission.h"
#include "platform/gtk/network_session.h"
#include "platform/gtk/schemes.h"

namespace kv::gtk {
namespace {

// In microseconds, the unit of g_get_monotonic_time(); the two waits below are in milliseconds, as
// g_timeout_add takes them.
constexpr gint64 kQuickRepeatUs = 5 * G_USEC_PER_SEC;
constexpr guint kFirstBackoffMs = 500;
constexpr guint kMaxBackoffMs = 30 * 1000;

// For the app kind, "index.html" and "/index.html" both end in "://localhost/index.html", and an
// empty path gives the root "/". An address of another kind is passed on unchanged.
std::string address_of(const WebAddress& address) {
  if (address.kind == WebAddress::Kind::kApp) {
    std::string path = address.value;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return std::string(kAssetScheme) + "://localhost/" + path;
  }
  return address.value;
}

// The caller owns the returned reference and has to adopt it. Without a user agent in the
// definition, WebKit's default stays.
WebKitSettings* make_settings(const WindowDefinition& definition) {
  WebKitSettings* settings = webkit_settings_new();
  // No web inspector in this build, whatever a definition asks for.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_tabs_to_links(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  if (definition.user_agent) webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  return settings;
}

// The scripts run in the top frame before the page's own, and the two null lists leave them
// unrestricted by address. The manager keeps its own reference to each script, so the one made
// here is dropped at once. The caller owns the manager.
WebKitUserContentManager* make_content_manager(const std::vector<std::string>& scripts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const auto& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return manager;
}

}  // namespace

// If the view cannot be made, this returns before a window exists, and `on_destroyed` is not
// called.
Result<std::unique_ptr<WebViewWindow>> WebViewWindow::create(GtkApplication* app,
                                                             const WindowDefinition& definition,
                                                             const WebViewSetup& setup,
                                                             std::function<void()> on_destroyed) {
  std::unique_ptr<WebViewWindow> self(new WebViewWindow());
  self->label_ = definition.label;
  self->allow_navigation_ = setup.allow_navigation;
  self->on_destroyed_ = std::move(on_destroyed);

  // A null session selects the second g_object_new below, which is not given the shared session.
  WebKitNetworkSession* session =
      definition.incognito ? nullptr : shared_network_session(setup.identifier);
  auto settings = GObjectPtr<WebKitSettings>::adopt(make_settings(definition));
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(make_content_manager(setup.page_scripts));
  GtkWidget* view_widget =
      session ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings",
                                        settings.get(), "user-content-manager", content.get(),
                                        nullptr))
              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-ephemeral", TRUE, "settings",
                                        settings.get(), "user-content-manager", content.get(),
                                        nullptr));
  if (!view_widget) return make_error("unable to create the web view " + definition.label);
  // Neither this pointer nor `window_` holds a reference: GTK keeps the window, the window keeps
  // its child, and on_destroy clears both pointers.
  self->webview_ = WEBKIT_WEB_VIEW(view_widget);

  GtkWidget* window_widget = gtk_application_window_new(app);
  self->window_ = GTK_WINDOW(window_widget);
  gtk_window_set_title(self->window_, definition.title.c_str());
  gtk_window_set_default_size(self->window_, static_cast<int>(std::lround(definition.width)),
                              static_cast<int>(std::lround(definition.height)));
  gtk_window_set_resizable(self->window_, definition.resizable);
  gtk_window_set_decorated(self->window_, definition.decorations);
  gtk_window_set_deletable(self->window_, definition.closable);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_widget), TRUE);
  if (!setup.identifier.empty()) gtk_window_set_icon_name(self->window_, setup.identifier.c_str());

  // On a window, the size request is the minimum of its content area (the
  // frame and title bar come on top), which is what the definition means.
  if (definition.min_width || definition.min_height) {
    // -1 leaves a dimension without a minimum: a definition with just a min_width of 400 asks for
    // (400, -1).
    gtk_widget_set_size_request(window_widget,
                                static_cast<int>(std::lround(definition.min_width.value_or(-1))),
                                static_cast<int>(std::lround(definition.min_height.value_or(-1))));
  }
  gtk_widget_set_hexpand(view_widget, TRUE);
  gtk_widget_set_vexpand(view_widget, TRUE);
  gtk_window_set_child(self->window_, view_widget);

  // Returning the unique_ptr does not move the object itself, so the handlers may keep this
  // address for as long as `signals_` holds their connections.
  WebViewWindow* raw = self.get();
  self->signals_.push_back(connect(window_widget, "destroy", &WebViewWindow::on_destroy, raw));
  self->signals_.push_back(
      connect(view_widget, "decide-policy", &WebViewWindow::on_decide_policy, raw));
  self->signals_.push_back(connect(view_widget, "create", &WebViewWindow::on_create, raw));
  self->signals_.push_back(
      connect(view_widget, "permission-request", &on_permission_request, raw));
  self->signals_.push_back(connect(view_widget, "web-process-terminated",
                                   &WebViewWindow::on_web_process_terminated, raw));

  // Loaded after the handlers are connected, so that the first navigation is put to
  // on_decide_policy too. A window that is not to be visible loads its page all the same.
  webkit_web_view_load_uri(self->webview_, address_of(definition.url).c_str());

  // Asked for before the window is presented, so that it need not first appear at its default
  // size.
  if (definition.maximized) gtk_window_maximize(self->window_);
  if (definition.fullscreen) gtk_window_fullscreen(self->window_);
  if (definition.visible) {
    gtk_window_present(self->window_);
    if (definition.focus) gtk_widget_grab_focus(view_widget);
  }
  return self;
}

// The timer and the handlers carry a raw pointer to this object, so they go first. With the
// connections gone, gtk_window_destroy does not reach on_destroy, and `on_destroyed_` is not
// called when the owner deletes the object. After on_destroy `window_` is null, and the window is
// not destroyed twice.
WebViewWindow::~WebViewWindow() {
  if (backoff_source_) g_source_remove(backoff_source_);
  signals_.clear();
  if (window_) gtk_window_destroy(window_);
}

// Success means that the load was asked for; how it ends is not reported here.
Result<void> WebViewWindow::navigate(const std::string& url) {
  webkit_web_view_load_uri(webview_, url.c_str());
  return success();
}

// No callback is passed, so the script's result and its errors are not reported to the caller. The
// explicit length spares WebKit the search for a terminating zero.
void WebViewWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  self->signals_.clear();
  self->window_ = nullptr;
  self->webview_ = nullptr;
  if (self->backoff_source_) {
    g_source_remove(self->backoff_source_);
    self->backoff_source_ = 0;
  }
  // May delete `self`.
  if (auto done = std::move(self->on_destroyed_)) done();
}

// Without a check from the setup, and for decisions other than navigation actions, WebKit decides.
// A refused navigation is ignored and TRUE says the decision was taken; an allowed one returns
// FALSE and is left to WebKit. A missing address is checked as "".
gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->allow_navigation_) {
    return FALSE;  // WebKit's own handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!self->allow_navigation_(uri ? uri : "")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* WebViewWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // No new windows: window.open gets null and target=_blank opens nothing.
  return nullptr;
}

void WebViewWindow::on_web_process_terminated(WebKitWebView*,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  // A process ended through the API was ended on purpose, so it is not brought back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->webview_) return;
  // A process that ends again soon after its reload would make reloading
  // spin: each quick repeat doubles the wait before the next reload.
  const gint64 now = g_get_monotonic_time();
  const bool quick_repeat = self->last_reload_us_ != 0 && now - self->last_reload_us_ < kQuickRepeatUs;
  // The first end reloads at once. If the process keeps ending within five seconds of each reload,
  // the waits are 500, 1000, 2000, 4000, 8000 and 16000 ms, then 30000, as 32000 is over the
  // limit. One end later than that sets the wait back to 0.
  self->backoff_ms_ =
      !quick_repeat ? 0
                    : (self->backoff_ms_ == 0 ? kFirstBackoffMs
                                              : std::min(self->backoff_ms_ * 2, kMaxBackoffMs));
  // A wait still pending is replaced, so at most one reload is scheduled.
  if (self->backoff_source_) g_source_remove(self->backoff_source_);
  self->backoff_source_ = 0;
  if (self->backoff_ms_ == 0) {
    reload_after_backoff(self);
  } else {
    self->backoff_source_ =
        g_timeout_add(self->backoff_ms_, &WebViewWindow::reload_after_backoff, self);
  }
}

// Runs as the timer's callback and also directly, when there is no wait. The id is cleared because
// G_SOURCE_REMOVE ends the source, and a stale id would later be passed to g_source_remove.
gboolean WebViewWindow::reload_after_backoff(gpointer data) {
  auto* self = static_cast<WebViewWindow*>(data);
  self->backoff_source_ = 0;
  if (self->webview_) {
    // Taken at the reload and not when the process ended, so the wait itself does not count: after
    // a wait of 30 seconds, an end one second into the new page is still a quick repeat.
    self->last_reload_us_ = g_get_monotonic_time();
    webkit_web_view_reload(self->webview_);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace kv::gtk
