#include "platform/gtk/window/menu_keys.h"

#include <chrono>

#include "platform/gtk/signals.h"

namespace kv::gtk {
namespace {

// How long a page may hold a key that must act in any case when no note
// comes that it has had it: a page stuck in its listener cannot keep the
// window open longer than this.
constexpr std::chrono::milliseconds kPageGrace{1000};

constexpr const char* kNoticeWorld = "kv-keys";
constexpr const char* kNoticeHandler = "kvkeys";

// Runs first among the window's capture listeners (it is added at document
// start), and posts after the whole dispatch, when every listener of the
// page has seen the key. Keys are named as the native side names them.
constexpr const char* kNoticeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.kvkeys;
  addEventListener('keydown', (event) => {
    if (!event.ctrlKey && event.key !== 'F11') return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    setTimeout(() => handler.postMessage(key), 0);
  }, true);
})();)JS";

// The key as the notice script names it: its character, or its name (F11).
std::string key_name(guint keyval) {
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c > 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  const char* name = gdk_keyval_name(keyval);
  return name ? name : "";
}

void activate(GtkWindow* window, const std::string& action) {
  gtk_widget_activate_action(GTK_WIDGET(window), action.c_str(), nullptr);
}

guint32 event_time(GtkEventControllerKey* controller) {
  return gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller));
}

}  // namespace

MenuKeys::MenuKeys(GtkWindow* window, const KeyBindings& bindings)
    : window_(window), bindings_(bindings) {
  GtkEventController* capture = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  signals_.push_back(connect(capture, signal::kKeyPressed, &MenuKeys::on_key_capture, this));
  gtk_widget_add_controller(GTK_WIDGET(window), capture);

  GtkEventController* bubble = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(bubble, GTK_PHASE_BUBBLE);
  signals_.push_back(connect(bubble, signal::kKeyPressed, &MenuKeys::on_key_bubble, this));
  gtk_widget_add_controller(GTK_WIDGET(window), bubble);
}

MenuKeys::~MenuKeys() {
  timer_.stop();
  signals_.clear();
}

void MenuKeys::hear_pages(WebKitUserContentManager* manager) {
  // Every frame: the focus may be in a frame's field. Pages cannot reach this
  // world, and a notice only hastens a key the user did press.
  const auto script =
      GLibPtr<WebKitUserScript, webkit_user_script_unref>::adopt(webkit_user_script_new_for_world(
          kNoticeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kNoticeWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler(manager, kNoticeHandler,
                                                              kNoticeWorld);
  signals_.push_back(connect(manager, signal::kScriptMessageReceived, &MenuKeys::on_key_notice,
                             this, kNoticeHandler));
}

const KeyBinding* MenuKeys::binding_for(guint keyval, GdkModifierType state) const {
  const auto modifiers =
      static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  const guint lower = gdk_keyval_to_lower(keyval);
  for (const auto& binding : bindings_) {
    if (binding.keyval == lower && binding.modifiers == modifiers) return &binding;
  }
  return nullptr;
}

void MenuKeys::cancel_pending() {
  pending_.reset();
  pending_action_.clear();
  timer_.stop();
}

// Acts on the pending key now that the page has had it.
void MenuKeys::act_on_pending() {
  const std::string action = std::move(pending_action_);
  acted_ = pending_;
  cancel_pending();
  // Last: it may close the window, whose owner then lets this object go.
  activate(window_, action);
}

gboolean MenuKeys::on_grace_over(gpointer data) {
  auto* self = static_cast<MenuKeys*>(data);
  self->timer_.fired();
  self->act_on_pending();
  return G_SOURCE_REMOVE;
}

void MenuKeys::on_key_notice(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* self = static_cast<MenuKeys*>(data);
  if (!self->pending_ || !jsc_value_is_string(value)) return;
  const auto key = GCharPtr::adopt(jsc_value_to_string(value));
  if (key && key_name(self->pending_->keyval) == key.get()) self->act_on_pending();
}

// Before the web view: remembers a key that must act even if the page
// consumes it, and lets every key through to the page.
gboolean MenuKeys::on_key_capture(GtkEventControllerKey* controller, guint keyval, guint,
                                  GdkModifierType state, gpointer data) {
  auto* self = static_cast<MenuKeys*>(data);
  const KeyBinding* binding = self->binding_for(keyval, state);
  if (!binding || !binding->always || !focused_web_view(self->window_)) return FALSE;
  const KeySeen seen{gdk_keyval_to_lower(keyval), event_time(controller)};
  // The same key handed back by the web view passes here a second time.
  if (self->pending_ == seen || self->acted_ == seen) return FALSE;
  self->cancel_pending();
  self->pending_ = seen;
  self->pending_action_ = binding->action;
  self->timer_.start_timeout(kPageGrace, &MenuKeys::on_grace_over, self);
  return FALSE;
}

// After the web view: reached by keys the page left alone, and by every key
// when the focus is outside the web view.
gboolean MenuKeys::on_key_bubble(GtkEventControllerKey* controller, guint keyval, guint,
                                 GdkModifierType state, gpointer data) {
  auto* self = static_cast<MenuKeys*>(data);
  const KeyBinding* binding = self->binding_for(keyval, state);
  if (!binding) return FALSE;
  const KeySeen seen{gdk_keyval_to_lower(keyval), event_time(controller)};
  if (self->acted_ == seen) return TRUE;
  if (self->pending_ == seen) self->cancel_pending();
  // Last, as in act_on_pending; the binding belongs to the application menu.
  activate(self->window_, binding->action);
  return TRUE;
}

WebKitWebView* focused_web_view(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    if (WEBKIT_IS_WEB_VIEW(w)) return WEBKIT_WEB_VIEW(w);
  }
  return nullptr;
}

bool focus_in_menus(GtkWindow* window) {
  for (GtkWidget* w = gtk_root_get_focus(GTK_ROOT(window)); w; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_POPOVER_MENU(w) || GTK_IS_POPOVER_MENU_BAR(w)) return true;
  }
  return false;
}

}  // namespace kv::gtk
