// The menu's keyboard shortcuts, dispatched so that the focused page sees
// every key first.
//
// Application accelerators would run before the web view gets the key, so a
// page could never handle Ctrl+Z or Ctrl+A itself. Instead a window's own key
// handlers act on a shortcut only once the web view has passed it on: WebKit
// hands a key that the page did not consume (no preventDefault, no editing
// command of the engine) back to the window. Items that must work whatever
// the page does (Close Window, Quit, Minimize, Toggle Full Screen) act in
// any case once the page has had the key.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

struct KeyBinding {
  guint keyval = 0;  // lower case
  GdkModifierType modifiers = GdkModifierType(0);
  std::string action;  // detailed action name: "win.copy", "app.quit"
  bool always = false;
};
using KeyBindings = std::vector<KeyBinding>;

// One window's menu shortcuts. Its handlers sit on controllers the window
// owns; the object must go no later than the window (its owner lets it go
// in the window's "destroy").
class MenuKeys {
 public:
  // `bindings` outlives this object (the application menu holds them).
  MenuKeys(GtkWindow* window, const KeyBindings& bindings);
  ~MenuKeys();
  MenuKeys(const MenuKeys&) = delete;
  MenuKeys& operator=(const MenuKeys&) = delete;

  // Lets the pages of `manager` tell the window when they have had a key: a
  // script of its own, in a world pages cannot reach, notes every Ctrl key
  // (and F11) once the page's own listeners have run, so that a key that
  // acts whatever the page does acts right after the page saw it. Without
  // that note (scripts off, a page stuck in its listener) the key acts after
  // a grace period.
  void hear_pages(WebKitUserContentManager* manager);

 private:
  struct KeySeen {
    guint keyval = 0;
    guint32 time = 0;
    bool operator==(const KeySeen&) const = default;
  };

  const KeyBinding* binding_for(guint keyval, GdkModifierType state) const;
  void cancel_pending();
  void act_on_pending();
  static gboolean on_grace_over(gpointer self);
  static void on_key_notice(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static gboolean on_key_capture(GtkEventControllerKey* controller, guint keyval, guint,
                                 GdkModifierType state, gpointer self);
  static gboolean on_key_bubble(GtkEventControllerKey* controller, guint keyval, guint,
                                GdkModifierType state, gpointer self);

  GtkWindow* window_;
  const KeyBindings& bindings_;
  // An always-acting key that went to the page and has not acted yet.
  std::optional<KeySeen> pending_;
  std::string pending_action_;
  SourceId timer_;
  // The key that acted last through the timer: when the page lets it go
  // after all, it comes back and must not act twice.
  std::optional<KeySeen> acted_;
  std::vector<SignalConnection> signals_;
};

// The web view that has (or holds the widget that has) the window's focus.
WebKitWebView* focused_web_view(GtkWindow* window);

// Whether the window's focus is in its menus: an item chosen with the
// pointer or F10 takes it there.
bool focus_in_menus(GtkWindow* window);

}  // namespace kv::gtk
