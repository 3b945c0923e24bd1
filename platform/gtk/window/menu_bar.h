// Renders the platform-neutral menu model as the application's menu bar.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window/menu_keys.h"
#include "shell/backend.h"
#include "shell/window/menu_model.h"

namespace kv::gtk {

// The application's menu: the bar's model, the application's actions
// ("app.quit", "app.about", with this object as their data) and the
// keyboard shortcuts of every item (Cmd becomes Ctrl; full screen on F11),
// which the menu shows and each window dispatches after its page
// (menu_keys.h). Items without a Linux meaning (Services, Hide, Hide Others)
// stay in the model and are left out here; items only Linux has (Edit ▸
// Find…) are added. `spelling` is the Edit menu's Spelling submenu
// (DesktopServices). The About dialog shows `identity`'s name, version and
// copyright.
class ApplicationMenu {
 public:
  ApplicationMenu(GtkApplication* app, const menu::Menu& menu, GMenuModel* spelling,
                  AppIdentity identity);
  ~ApplicationMenu();
  ApplicationMenu(const ApplicationMenu&) = delete;
  ApplicationMenu& operator=(const ApplicationMenu&) = delete;

  // The shortcuts every window dispatches; they live as long as this object.
  const KeyBindings& shortcuts() const { return shortcuts_; }

 private:
  static void on_action(GSimpleAction* action, GVariant*, gpointer self);
  void quit();
  void show_about();
  static void on_about_destroyed(GtkWidget*, gpointer self);

  GtkApplication* app_;
  AppIdentity identity_;
  KeyBindings shortcuts_;
  // The About dialog while it is open (GTK owns it), with its own keys:
  // Ctrl+Q quits from the dialog too.
  GtkWindow* about_ = nullptr;
  std::unique_ptr<MenuKeys> about_keys_;
  SignalConnection about_destroyed_;
};

// What a window's own menu items ("win.*") ask of it.
enum class WindowCommand {
  kClose,
  kEdit,  // the web view's editing command named with it
  kFind,
  kFindNext,
  kFindPrevious,
  kToggleFullScreen,
  kMinimize,
  kZoom,
  kOpenPageInBrowser,
};

struct WindowAction {
  WindowCommand command = WindowCommand::kClose;
  const char* editing_command = nullptr;  // for kEdit
};

// Adds the window actions the menu's items name ("win.close", "win.copy", …)
// to `window`'s action map, each activating `activate` with `data`, which
// reads what the item asks for with window_action(); the window removes them
// with remove_window_actions() before `data` goes.
void add_window_actions(GtkApplicationWindow* window,
                        void (*activate)(GSimpleAction*, GVariant*, gpointer), gpointer data);
void remove_window_actions(GtkApplicationWindow* window);
// What the window action `name` ("copy", as GIO names it) asks for.
std::optional<WindowAction> window_action(const char* name);

// The menu bar of one window for the application's menu model. The menus'
// items are built when the user first reaches for the bar (pointer, F10,
// Alt): a bar with all its menus built costs megabytes of widgets that most
// runs never show. The widget belongs to the window's layout; this object
// holds the menus still to fill and the handlers that fill them.
class MenuBar {
 public:
  MenuBar(GMenuModel* model, GtkWindow* window);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  GtkWidget* widget() const { return bar_; }

 private:
  void fill();
  static void on_bar_entered(GtkEventControllerMotion*, double, double, gpointer self);
  static gboolean on_window_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                gpointer self);
  static void on_bar_focus(GtkEventControllerFocus*, gpointer self);

  GtkWidget* bar_ = nullptr;
  // What the bar shows, empty until the user first reaches for it, and the
  // full models they are filled from then (null once filled).
  std::vector<std::pair<GObjectPtr<GMenu>, GObjectPtr<GMenuModel>>> menus_;
  bool filled_ = false;
  // On the window, which outlives the bar's handlers only by its own end.
  GObjectPtr<GtkEventController> window_keys_;
  std::vector<SignalConnection> signals_;
};

}  // namespace kv::gtk
