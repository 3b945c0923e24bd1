// Reading a window's state for the pages' window commands, and the file
// manager's "show items".
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/window/window_state.h"

namespace kv::gtk {

// The desktop's choice: a dark variant asked for, or a theme named "-dark".
bool prefers_dark_theme();

WindowState read_window_state(GtkWindow* window, WebKitWebView* webview);

// Maximises a window that is not, restores one that is: the Zoom item and
// the pages' maximize toggle share it.
void toggle_maximized(GtkWindow* window);

// org.freedesktop.FileManager1.ShowItems over `bus`, the program's one
// session bus connection (null when it runs without one). Any thread.
Result<void> show_items_in_file_manager(GDBusConnection* bus,
                                        const std::vector<std::string>& paths);

}  // namespace kv::gtk
