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

#include <string>
#include <vector>

namespace kv::gtk {

struct KeyBinding {
  guint keyval = 0;  // lower case
  GdkModifierType modifiers = GdkModifierType(0);
  std::string action;  // detailed action name: "win.copy", "app.quit"
  bool always = false;
};

// Makes `bindings` the shortcuts of every window that attach_menu_shortcuts
// is given later.
void set_menu_shortcuts(GtkApplication* app, std::vector<KeyBinding> bindings);

// Dispatches the application's menu shortcuts for keys typed in `window`
// (which must belong to the application).
void attach_menu_shortcuts(GtkWindow* window);

// Lets the pages of `manager` tell `window` when they have had a key: a
// script of its own, in a world pages cannot reach, notes every Ctrl key (and
// F11) once the page's own listeners have run, so that a key that acts
// whatever the page does acts right after the page saw it. Without that note
// (scripts off, a page stuck in its listener) the key acts after a grace
// period.
void attach_page_key_notices(WebKitUserContentManager* manager, GtkWindow* window);

// The web view that has (or holds the widget that has) the window's focus.
WebKitWebView* focused_web_view(GtkWindow* window);

// The web view a menu item of `window` acts on: the focused one, or, while
// the focus is in the menus themselves (an item chosen with the pointer or
// F10 takes it there), the window's own. Focus in another widget, such as
// the find bar's entry, is no web view's.
WebKitWebView* menu_target_web_view(GtkWindow* window);

}  // namespace kv::gtk
