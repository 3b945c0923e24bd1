#include "platform/gtk/window/notice_bar.h"

#include <cstdio>
#include <string>

#include "platform/gtk/launch/process_launch.h"
#include "platform/gtk/signals.h"
#include "plugins/opener/scope.h"

namespace kv::gtk {
namespace {

constexpr const char* kDataKey = "kv-notice-bar";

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
  g_object_set_data(G_OBJECT(view_), kDataKey, this);
  // Only input that reaches the page counts as the user's: the controller
  // watches and passes everything on.
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  signals_.push_back(connect(input, signal::kLegacyEvent, &NoticeBar::on_input, this));
  gtk_widget_add_controller(GTK_WIDGET(view_), input);  // takes it
  signals_.push_back(
      connect(view_, signal::kMouseTargetChanged, &NoticeBar::on_mouse_target, this));
  // A new page closes the notice: it spoke of the page left. The user's
  // input went to that page too: a click on a link must not let the new
  // page's script, calling at once, pass for the user.
  page.observe([this](PageEvent event, const PageState&) {
    if (event != PageEvent::kLeaving) return;
    close(false);
    activation_ = {};
  });
}

NoticeBar::~NoticeBar() {
  signals_.clear();
  if (view_) {
    g_object_set_data(G_OBJECT(view_), kDataKey, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

NoticeBar* NoticeBar::of(WebKitWebView* view) {
  return view ? static_cast<NoticeBar*>(g_object_get_data(G_OBJECT(view), kDataKey)) : nullptr;
}

gboolean NoticeBar::on_input(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<NoticeBar*>(data);
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_END:
      self->activation_.activated(notice::UserActivation::Clock::now());
      break;
    case GDK_KEY_PRESS: {
      // The keys that activate a focused link.
      const guint key = gdk_key_event_get_keyval(event);
      if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter ||
          key == GDK_KEY_space) {
        self->activation_.activated(notice::UserActivation::Clock::now());
      }
      break;
    }
    default:
      break;
  }
  return FALSE;
}

void NoticeBar::on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* self = static_cast<NoticeBar*>(data);
  const char* link = webkit_hit_test_result_context_is_link(hit)
                         ? webkit_hit_test_result_get_link_uri(hit)
                         : nullptr;
  self->hovered_link_ = link ? link : "";
}

void NoticeBar::new_window_requested(WebKitNavigationAction* action) {
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (auto kind = notice::notice_for({notice::Source::kNewWindowRequest, gesture, {}})) {
    show(*kind, request_uri(webkit_navigation_action_get_request(action)));
  }
}

void NoticeBar::navigation_decided(WebKitNavigationAction* action) {
  last_navigation_ = {request_uri(webkit_navigation_action_get_request(action)),
                      webkit_navigation_action_is_user_gesture(action) != FALSE};
}

void NoticeBar::call_refused(std::string_view command) {
  // The page's script is the only witness of its call: a user's input just
  // before it is what tells a click from the page acting on its own. The
  // address offered is the link under the user's pointer, not the call's.
  if (command != notice::kOpenUrlCommand) return;
  const bool gesture = activation_.take(notice::UserActivation::Clock::now());
  if (auto kind = notice::notice_for({notice::Source::kRefusedCall, gesture, command})) {
    show(*kind, hovered_link_);
  }
}

void NoticeBar::download_cancelled(WebKitDownload* download) {
  const std::string uri = request_uri(webkit_download_get_request(download));
  const bool gesture = last_navigation_.user_gesture && last_navigation_.uri == uri;
  // Spent: a page's later downloads of the same address are its own.
  last_navigation_ = {};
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
  open_button_ = gtk_button_new_with_label(std::string(notice::kOpenInBrowser).c_str());
  signals_.push_back(connect(open_button_, signal::kClicked, &NoticeBar::on_open_clicked, this));
  GtkWidget* close_button = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_set_tooltip_text(close_button, "Close");
  gtk_accessible_update_property(GTK_ACCESSIBLE(close_button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Close", -1);
  gtk_button_set_has_frame(GTK_BUTTON(close_button), FALSE);
  signals_.push_back(connect(close_button, signal::kClicked, &NoticeBar::on_close_clicked, this));

  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(bar_, 12);
  gtk_widget_set_margin_end(bar_, 6);
  gtk_widget_set_margin_top(bar_, 6);
  gtk_widget_set_margin_bottom(bar_, 6);
  gtk_box_append(GTK_BOX(bar_), label_);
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
  gtk_label_set_text(GTK_LABEL(label_), notice::text(kind, program ? program : "").c_str());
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
