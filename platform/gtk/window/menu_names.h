// The names a screen reader reads for the items of the program's menus:
// the menu bar's pop-ups and WebKit's context menu.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace kv::gtk {

// Names the items of every pop-up of `bar` (a GtkPopoverMenuBar) each time
// one opens, submenus included.
void name_menu_bar_items(GtkWidget* bar);

// Names the items of each context menu of `view` as it opens.
void name_context_menu_items(WebKitWebView* view);

}  // namespace kv::gtk
