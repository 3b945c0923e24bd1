// Renders the platform-neutral menu model as the application's menu bar.
#pragma once

#include <gtk/gtk.h>

#include "shell/window/menu_model.h"

namespace kv::gtk {

// Installs the menu bar and the application's actions ("app.quit",
// "app.about") and keyboard shortcuts (Cmd becomes Ctrl; full screen on F11),
// which the menu shows and each window dispatches after its page (menu_keys.h).
// Items without a Linux meaning (Services, Hide, Hide Others) stay in the
// model and are left out here; items only Linux has (Edit ▸ Find…) are added.
// `spelling` is the Edit menu's Spelling submenu (DesktopServices).
void install_menu_bar(GtkApplication* app, const menu::Menu& menu, GMenuModel* spelling);

// The menu bar of `window` for the application's menu model. The menus'
// items are built when the user first reaches for the bar (pointer, F10,
// Alt): a bar with all its menus built costs megabytes of widgets that most
// runs never show.
GtkWidget* new_menu_bar(GMenuModel* model, GtkWindow* window);

// Adds the window's own actions that the menu's items name ("win.close",
// "win.copy", …) and its menu shortcuts; edit actions act on the window's
// focused web view.
void add_window_actions(GtkApplicationWindow* window);

}  // namespace kv::gtk
