#include "platform/gtk/menu_keys.h"

#include <memory>
#include <optional>

namespace kv::gtk {
namespace {

using KeyBindings = std::vector<KeyBinding>;

constexpr const char* kBindingsKey = "kv-menu-shortcuts";
constexpr const char* kStateKey = "kv-menu-shortcut-state";

// How long a page may hold a key that must act in any case. The engine
// answers a key within milliseconds; a page stuck in its handler cannot keep
// the window open longer than this.
constexpr guint kPageGraceMs = 400;

struct KeySeen {
  guint keyval = 0;
  guint32 time = 0;
  bool operator==(const KeySeen&) const = default;
};

struct WindowKeys {
  GtkWindow* window = nullptr;
  // An always-acting key that went to the page and has not acted yet.
  std::optional<KeySeen> pending;
  std::string pending_action;
  guint timer = 0;
  // The key that acted last through the timer: when the page lets it go
  // after all, it comes back and must not act twice.
  std::optional<KeySeen> acted;

  ~WindowKeys() {
    if (timer) g_source_remove(timer);
  }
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
  if (keys.timer) g_source_remove(keys.timer);
  keys.timer = 0;
}

gboolean on_grace_over(gpointer data) {
  auto* keys = static_cast<WindowKeys*>(data);
  keys->timer = 0;
  const std::string action = std::move(keys->pending_action);
  keys->acted = keys->pending;
  cancel_pending(*keys);
  // May destroy the window and `keys` with it.
  activate(keys->window, action);
  return G_SOURCE_REMOVE;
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
  keys->timer = g_timeout_add(kPageGraceMs, on_grace_over, keys);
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
  g_object_set_data_full(G_OBJECT(window), kStateKey, keys,
                         [](gpointer data) { delete static_cast<WindowKeys*>(data); });

  GtkEventController* capture = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  g_signal_connect(capture, "key-pressed", G_CALLBACK(on_key_capture), keys);
  gtk_widget_add_controller(GTK_WIDGET(window), capture);

  GtkEventController* bubble = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(bubble, GTK_PHASE_BUBBLE);
  g_signal_connect(bubble, "key-pressed", G_CALLBACK(on_key_bubble), keys);
  gtk_widget_add_controller(GTK_WIDGET(window), bubble);
}

WebKitWebView* focused_web_view(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
    if (WEBKIT_IS_WEB_VIEW(w)) return WEBKIT_WEB_VIEW(w);
  }
  return nullptr;
}

}  // namespace kv::gtk
