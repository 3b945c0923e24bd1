#include "platform/gtk/window/notice_bar.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "base/text_format.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/launch/process_launch.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/translation.h"
#include "plugins/opener/scope.h"

namespace kv::gtk {
namespace {

constexpr const char* kClickWorld = "kv-notice";
constexpr const char* kClickHandler = "kvnotice";

// Tells of the user's clicks in the page, and of the link each was on: only
// the engine's own (trusted) click events count, which come from the user's
// pointer or from a key that activates a link or button, never from a
// page's script nor from keys typed into a field. Pages cannot reach this
// world. It listens first of all (at document start, on the window's
// capture phase), so the note leaves before the page's handlers run and
// reaches the program before any call those make, and before the engine
// asks about the load the click may start. A click on a link that should
// load something (a download, another page in this view) is awaited: the
// engine may drop the load (WebKitGTK 2.54 drops a page's navigations past
// 200 in 10 s, the user's too), and then nothing else tells of it. A page
// that keeps the click for itself says so by the end of the dispatch.
constexpr const char* kClickScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.kvnotice;
  // An SVG link's href and target are animated strings.
  const plain = (value) => (value && typeof value.baseVal === 'string' ? value.baseVal : value);
  const linkOf = (event) => event.composedPath().find(
      (node) => node instanceof HTMLAnchorElement || node instanceof SVGAElement);
  const addressOf = (link) => {
    try {
      return new URL(plain(link.href), document.baseURI).href;
    } catch (e) {
      return '';
    }
  };
  const withoutFragment = (address) => address.split('#')[0];
  // A load of another document in this view, which the engine asks about.
  const loadsHere = (link, address) => {
    const target = plain(link.target) || '';
    return ['', '_self', '_top', '_parent'].includes(target.toLowerCase()) &&
        /^https?:/.test(address) && withoutFragment(address) !== withoutFragment(location.href);
  };
  addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    const link = linkOf(event);
    const address = link ? addressOf(link) : '';
    handler.postMessage('click ' + address);
    if (!address || event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey) return;
    const awaited = link.hasAttribute('download') ? 'download'
                    : loadsHere(link, address) ? 'load' : '';
    if (!awaited) return;
    handler.postMessage(awaited + ' ' + address);
    setTimeout(() => {
      if (event.defaultPrevented) handler.postMessage('kept ' + address);
    }, 0);
  }, true);
})();)JS";

// How long the engine has to take up the load a click asked for before the
// program takes it as dropped. A load it takes up late starts a new page,
// which closes the bar.
constexpr std::chrono::milliseconds kEngineGrace{1500};

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// The address "Open in Browser" may hand on, or "" for none.
std::string browser_address(std::string_view address) {
  auto opened = address_to_open(address);
  return opened && notice::opens_in_browser(*opened) ? *opened : std::string();
}

}  // namespace

bool open_in_browser(std::string_view address) {
  const std::string opened = browser_address(address);
  if (opened.empty()) return false;
  if (auto result = open_with_default_handler(opened, std::nullopt); !result) {
    std::fprintf(stderr, "kestrovane: could not open %s: %s\n", opened.c_str(),
                 result.error().message.c_str());
    return false;
  }
  return true;
}

NoticeBar::NoticeBar(WebKitWebView* view, PageLifecycle& page) : view_(view), page_(page) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  const auto script =
      GLibPtr<WebKitUserScript, webkit_user_script_unref>::adopt(webkit_user_script_new_for_world(
          kClickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kClickWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler(manager, kClickHandler, kClickWorld);
  signals_.push_back(
      connect(manager, signal::kScriptMessageReceived, &NoticeBar::on_click, this, kClickHandler));
  // A new page closes the notice: it spoke of the page left. The user's
  // click went to that page too: a click on a link must not let the new
  // page's script, calling at once, pass for the user.
  page.observe([this](PageEvent event, const PageState&) {
    if (event != PageEvent::kLeaving) return;
    close(false);
    activation_ = {};
    awaited_ = {};
    engine_grace_.stop();
  });
}

NoticeBar::~NoticeBar() {
  signals_.clear();
  if (view_) {
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void NoticeBar::on_click(WebKitUserContentManager*, JSCValue* message, gpointer data) {
  auto* self = static_cast<NoticeBar*>(data);
  if (!jsc_value_is_string(message)) return;
  const GCharPtr text = GCharPtr::adopt(jsc_value_to_string(message));
  const std::string_view note = text.get();
  const auto space = note.find(' ');
  if (space == std::string_view::npos) return;
  const std::string_view kind = note.substr(0, space);
  std::string address(note.substr(space + 1));
  if (kind == "click") {
    self->activation_.activated(notice::UserActivation::Clock::now(), std::move(address));
  } else if (kind == "download" || kind == "load") {
    // What the engine does with it comes next, or nothing does.
    self->awaited_ = {std::move(address), kind == "download" ? notice::Source::kDownload
                                                             : notice::Source::kDroppedNavigation};
    self->engine_grace_.start_timeout(kEngineGrace, &NoticeBar::on_load_dropped, self);
  } else if (kind == "kept") {
    // The page's own handler took the click: no load was asked for.
    self->stop_awaiting(address);
  }
}

gboolean NoticeBar::on_load_dropped(gpointer data) {
  auto* self = static_cast<NoticeBar*>(data);
  self->engine_grace_.fired();
  // No load and no download started: the engine dropped the user's click.
  // A dropped download still saved nothing.
  const Awaited dropped = std::exchange(self->awaited_, {});
  if (auto kind = notice::notice_for({dropped.source, true, {}})) {
    self->show(*kind, *kind == notice::Kind::kDownload ? dropped.address : std::string());
  }
  return G_SOURCE_REMOVE;
}

void NoticeBar::stop_awaiting(const std::string& uri) {
  if (awaited_.address.empty() || uri != awaited_.address) return;
  awaited_ = {};
  engine_grace_.stop();
}

void NoticeBar::new_window_requested(WebKitNavigationAction* action) {
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (auto kind = notice::notice_for({notice::Source::kNewWindowRequest, gesture, {}})) {
    show(*kind, request_uri(webkit_navigation_action_get_request(action)));
  }
}

void NoticeBar::navigation_decided(WebKitNavigationAction* action, bool refused) {
  last_navigation_ = {request_uri(webkit_navigation_action_get_request(action)),
                      webkit_navigation_action_is_user_gesture(action) != FALSE};
  // A decision is no load: WebKitGTK 2.54 asks about a user's click and
  // then drops its load all the same. Only the program's own refusal ends
  // the wait here; a load that starts (a new page) or a download ends it
  // otherwise.
  if (refused) stop_awaiting(last_navigation_.uri);
}

void NoticeBar::call_refused(std::string_view command) {
  // The page's script is the only witness of its call: the user's click
  // just before it is what tells a click from the page acting on its own,
  // and the link that click was on is what the user asked for. The call's
  // own address is the page's word, and its body is never read.
  if (command != notice::kOpenUrlCommand) return;
  const auto link = activation_.take(notice::UserActivation::Clock::now());
  if (auto kind = notice::notice_for({notice::Source::kRefusedCall, link.has_value(), command})) {
    show(*kind, *link);
  }
}

void NoticeBar::download_cancelled(WebKitDownload* download) {
  const std::string uri = request_uri(webkit_download_get_request(download));
  const bool gesture = last_navigation_.user_gesture && last_navigation_.uri == uri;
  // Spent: a page's later downloads of the same address are its own.
  last_navigation_ = {};
  stop_awaiting(uri);
  if (auto kind = notice::notice_for({notice::Source::kDownload, gesture, {}})) show(*kind, uri);
}

void NoticeBar::open_page_in_browser() const {
  // The view's address follows the page's own changes of it (a route a
  // script pushed, a fragment), which commit no document; but while a load
  // is under way it names the page still to come, so the committed one's
  // stands then.
  const PageState& state = page_.state();
  const char* shown = view_ && !state.provisional ? webkit_web_view_get_uri(view_) : nullptr;
  const std::string address = shown ? shown : state.uri;
  if (!address.empty()) open_in_browser(address);
}

// Built on first use: most runs never show a notice.
void NoticeBar::build() {
  label_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
  gtk_label_set_wrap(GTK_LABEL(label_), TRUE);
  gtk_widget_set_hexpand(label_, TRUE);
  host_ = gtk_label_new("");
  gtk_widget_add_css_class(host_, "dim-label");
  open_button_ = gtk_button_new_with_label(tr(notice::kOpenInBrowser));
  signals_.push_back(connect(open_button_, signal::kClicked, &NoticeBar::on_open_clicked, this));
  GtkWidget* close_button = gtk_button_new_from_icon_name("window-close-symbolic");
  const char* close = tr(N_("Close"));
  gtk_widget_set_tooltip_text(close_button, close);
  gtk_accessible_update_property(GTK_ACCESSIBLE(close_button), GTK_ACCESSIBLE_PROPERTY_LABEL, close,
                                 -1);
  gtk_button_set_has_frame(GTK_BUTTON(close_button), FALSE);
  signals_.push_back(connect(close_button, signal::kClicked, &NoticeBar::on_close_clicked, this));

  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(bar_, 12);
  gtk_widget_set_margin_end(bar_, 6);
  gtk_widget_set_margin_top(bar_, 6);
  gtk_widget_set_margin_bottom(bar_, 6);
  gtk_box_append(GTK_BOX(bar_), label_);
  gtk_box_append(GTK_BOX(bar_), host_);
  gtk_box_append(GTK_BOX(bar_), open_button_);
  gtk_box_append(GTK_BOX(bar_), close_button);
  gtk_widget_set_visible(bar_, FALSE);

  GtkWidget* view = GTK_WIDGET(view_);
  gtk_box_insert_child_after(GTK_BOX(gtk_widget_get_parent(view)), bar_,
                             gtk_widget_get_prev_sibling(view));

  // Escape closes the bar wherever the focus is in the window; a page that
  // has the focus still gets the key.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  signals_.push_back(connect(keys, signal::kKeyPressed, &NoticeBar::on_key, this));
  gtk_widget_add_controller(GTK_WIDGET(gtk_widget_get_root(view)), keys);
}

// The newest notice replaces the one shown.
void NoticeBar::show(notice::Kind kind, const std::string& address) {
  if (!view_ || !GTK_IS_BOX(gtk_widget_get_parent(GTK_WIDGET(view_)))) return;
  if (!bar_) build();
  offered_ = browser_address(address);
  // The program's name, as the backend set it from the program's own.
  const char* program = g_get_application_name();
  gtk_label_set_text(GTK_LABEL(label_),
                     notice::text(kind, program ? program : "", shell_words()).c_str());
  // The host of what "Open in Browser" would open, so that the user sees
  // where it leads before choosing it.
  const std::string host = notice::shown_host(offered_);
  gtk_label_set_text(GTK_LABEL(host_), host.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(open_button_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 host.c_str(), -1);
  gtk_widget_set_visible(host_, !offered_.empty());
  gtk_widget_set_visible(open_button_, !offered_.empty());
  gtk_widget_set_visible(bar_, TRUE);
}

void NoticeBar::close(bool focus_page) {
  if (!bar_ || !gtk_widget_get_visible(bar_)) return;
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(bar_));
  const bool focus_in_bar = focus && gtk_widget_is_ancestor(focus, bar_);
  gtk_widget_set_visible(bar_, FALSE);
  offered_.clear();
  if (view_ && (focus_page || focus_in_bar)) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void NoticeBar::open_offered() {
  const std::string address = offered_;
  close(true);
  open_in_browser(address);
}

void NoticeBar::on_open_clicked(GtkButton*, gpointer data) {
  static_cast<NoticeBar*>(data)->open_offered();
}

void NoticeBar::on_close_clicked(GtkButton*, gpointer data) {
  static_cast<NoticeBar*>(data)->close(true);
}

gboolean NoticeBar::on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                           gpointer data) {
  auto* self = static_cast<NoticeBar*>(data);
  if (keyval != GDK_KEY_Escape || !self->bar_ || !gtk_widget_get_visible(self->bar_)) {
    return FALSE;
  }
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(self->bar_));
  const bool in_bar = focus && gtk_widget_is_ancestor(focus, self->bar_);
  self->close(in_bar);
  return in_bar;
}

}  // namespace kv::gtk
