#include "platform/gtk/window/menu_keys.h"

#include <chrono>
#include <memory>
#include <optional>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"

namespace kv::gtk {
namespace {

using KeyBindings = std::vector<KeyBinding>;

constexpr const char* kBindingsKey = "kv-menu-shortcuts";
constexpr const char* kStateKey = "kv-menu-shortcut-state";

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

struct KeySeen {
  guint keyval = 0;
  guint32 time = 0;
  bool operator==(const KeySeen&) const = default;
};

// The key as the notice script names it: its character, or its name (F11).
std::string key_name(guint keyval) {
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c > 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  const char* name = gdk_keyval_name(keyval);
  return name ? name : "";
}

struct WindowKeys {
  GtkWindow* window = nullptr;
  // An always-acting key that went to the page and has not acted yet.
  std::optional<KeySeen> pending;
  std::string pending_action;
  SourceId timer;
  // The key that acted last through the timer: when the page lets it go
  // after all, it comes back and must not act twice.
  std::optional<KeySeen> acted;
  // The key handlers, on controllers the window owns.
  std::vector<SignalConnection> signals;
};

const KeyBinding* find_binding(GtkWindow* window, guint keyval, GdkModifierType state) {
  GtkApplication* app = gtk_window_get_application(window);
  if (!app) return nullptr;
  const auto* bindings =
      static_cast<const KeyBindings*>(g_object_get_data(G_OBJECT(app), kBindingsKey));
  if (!bindings) return nullptr;
  const auto modifiers =
      static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  const guint lower = gdk_keyval_to_lower(keyval);
  for (const auto& binding : *bindings) {
    if (binding.keyval == lower && binding.modifiers == modifiers) return &binding;
  }
  return nullptr;
}

void activate(GtkWindow* window, const std::string& action) {
  gtk_widget_activate_action(GTK_WIDGET(window), action.c_str(), nullptr);
}

void cancel_pending(WindowKeys& keys) {
  keys.pending.reset();
  keys.pending_action.clear();
  keys.timer.stop();
}

// Acts on the pending key now that the page has had it.
void act_on_pending(WindowKeys* keys) {
  const std::string action = std::move(keys->pending_action);
  keys->acted = keys->pending;
  cancel_pending(*keys);
  // May destroy the window and `keys` with it.
  activate(keys->window, action);
}

gboolean on_grace_over(gpointer data) {
  auto* keys = static_cast<WindowKeys*>(data);
  keys->timer.fired();
  act_on_pending(keys);
  return G_SOURCE_REMOVE;
}

void on_key_notice(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* window = GTK_WINDOW(data);
  auto* keys = static_cast<WindowKeys*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (!keys || !keys->pending || !jsc_value_is_string(value)) return;
  const auto key = GCharPtr::adopt(jsc_value_to_string(value));
  const bool same = key && key_name(keys->pending->keyval) == key.get();
  if (same) act_on_pending(keys);
}

// Before the web view: remembers a key that must act even if the page
// consumes it, and lets every key through to the page.
gboolean on_key_capture(GtkEventControllerKey* controller, guint keyval, guint,
                        GdkModifierType state, gpointer data) {
  auto* keys = static_cast<WindowKeys*>(data);
  const KeyBinding* binding = find_binding(keys->window, keyval, state);
  if (!binding || !binding->always || !focused_web_view(keys->window)) return FALSE;
  const KeySeen seen{gdk_keyval_to_lower(keyval),
                     gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller))};
  // The same key handed back by the web view passes here a second time.
  if (keys->pending == seen || keys->acted == seen) return FALSE;
  cancel_pending(*keys);
  keys->pending = seen;
  keys->pending_action = binding->action;
  keys->timer.start_timeout(kPageGrace, on_grace_over, keys);
  return FALSE;
}

// After the web view: reached by keys the page left alone, and by every key
// when the focus is outside the web view.
gboolean on_key_bubble(GtkEventControllerKey* controller, guint keyval, guint,
                       GdkModifierType state, gpointer data) {
  auto* keys = static_cast<WindowKeys*>(data);
  const KeyBinding* binding = find_binding(keys->window, keyval, state);
  if (!binding) return FALSE;
  const KeySeen seen{gdk_keyval_to_lower(keyval),
                     gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller))};
  if (keys->acted == seen) return TRUE;
  if (keys->pending == seen) cancel_pending(*keys);
  activate(keys->window, binding->action);
  return TRUE;
}

}  // namespace

void set_menu_shortcuts(GtkApplication* app, std::vector<KeyBinding> bindings) {
  g_object_set_data_full(G_OBJECT(app), kBindingsKey, new KeyBindings(std::move(bindings)),
                         [](gpointer data) { delete static_cast<KeyBindings*>(data); });
}

void attach_menu_shortcuts(GtkWindow* window) {
  auto* keys = new WindowKeys();
  keys->window = window;
  // The window owns the state and, with it, the handlers below, on
  // controllers the window owns too.
  g_object_set_data_full(G_OBJECT(window), kStateKey, keys,
                         [](gpointer data) { delete static_cast<WindowKeys*>(data); });

  GtkEventController* capture = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  keys->signals.push_back(connect(capture, signal::kKeyPressed, &on_key_capture, keys));
  gtk_widget_add_controller(GTK_WIDGET(window), capture);

  GtkEventController* bubble = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(bubble, GTK_PHASE_BUBBLE);
  keys->signals.push_back(connect(bubble, signal::kKeyPressed, &on_key_bubble, keys));
  gtk_widget_add_controller(GTK_WIDGET(window), bubble);
}

void attach_page_key_notices(WebKitUserContentManager* manager, GtkWindow* window) {
  // Every frame: the focus may be in a frame's field. Pages cannot reach this
  // world, and a notice only hastens a key the user did press.
  const auto script =
      GLibPtr<WebKitUserScript, webkit_user_script_unref>::adopt(webkit_user_script_new_for_world(
          kNoticeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kNoticeWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler(manager, kNoticeHandler,
                                                              kNoticeWorld);
  // GLib disconnects it when the window goes; the manager may outlive it.
  connect_object(manager, signal::kScriptMessageReceived, &on_key_notice, window, kNoticeHandler);
}

WebKitWebView* focused_web_view(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    if (WEBKIT_IS_WEB_VIEW(w)) return WEBKIT_WEB_VIEW(w);
  }
  return nullptr;
}

namespace {

// The first web view in `widget`'s tree.
WebKitWebView* web_view_in(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (WebKitWebView* view = web_view_in(child)) return view;
  }
  return nullptr;
}

bool in_menus(GtkWidget* focus) {
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_POPOVER_MENU(w) || GTK_IS_POPOVER_MENU_BAR(w)) return true;
  }
  return false;
}

}  // namespace

WebKitWebView* menu_target_web_view(GtkWindow* window) {
  if (WebKitWebView* view = focused_web_view(window)) return view;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  return !focus || in_menus(focus) ? web_view_in(GTK_WIDGET(window)) : nullptr;
}

}  // namespace kv::gtk
