#include "platform/gtk/window/menu_names.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"

namespace kv::gtk {
namespace {

constexpr const char* kWatchedKey = "kv-menu-names";

bool is_menu_item(GtkWidget* widget) {
  switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
      return true;
    default:
      return false;
  }
}

// The item's title as the menu shows it: GTK's menu item buttons hold it in
// their "text" property.
GCharPtr item_title(GtkWidget* item) {
  GCharPtr text;
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(item), "text");
  if (property && property->value_type == G_TYPE_STRING)
    g_object_get(item, "text", text.out(), nullptr);
  return text;
}

// GTK 4.18 exposes a popover menu's items with an empty name, labelled by a
// label that has none either (4.8 named them by their label child), so a
// screen reader reads nothing of them. Each item is named by its title, on
// every version, in place of the relation: GTK 4.8 reads a name and a
// labelling label both ("Undo Undo").
void name_items(GtkWidget* widget) {
  if (is_menu_item(widget)) {
    const GCharPtr title = item_title(widget);
    if (title && *title.get()) {
      gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     title.get(), -1);
    }
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    name_items(child);
  }
}

void on_menu_shown(GtkWidget* menu, gpointer) {
  name_items(menu);
}
void on_menu_model(GObject* menu, GParamSpec*, gpointer) {
  name_items(GTK_WIDGET(menu));
}

// Names the menu's items now and whenever it opens or gets new items: its
// items are made again when its model changes (the Spelling submenu's
// dictionaries), and a model filled later fills it on the next opening.
void watch_menu(GtkWidget* menu) {
  // GTK and WebKit make these pop-ups and own them: the mark goes with each.
  if (g_object_get_data(G_OBJECT(menu), kWatchedKey)) return;
  g_object_set_data(G_OBJECT(menu), kWatchedKey, GINT_TO_POINTER(1));
  // Each handler goes with the menu it works on.
  connect_object(menu, signal::kMap, &on_menu_shown, menu);
  connect_object(menu, signal::kNotify, &on_menu_model, menu, "menu-model");
  name_items(menu);
}

void watch_menus_in(GtkWidget* widget) {
  if (GTK_IS_POPOVER_MENU(widget)) watch_menu(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    watch_menus_in(child);
  }
}

// WebKit makes a new pop-up for each context menu, a child of the view,
// before it asks whether to show one; it fills and opens it after the
// handlers have answered.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  watch_menus_in(GTK_WIDGET(view));
  return FALSE;
}

}  // namespace

void name_menu_bar_items(GtkWidget* bar) {
  watch_menus_in(bar);
}

void name_context_menu_items(WebKitWebView* view) {
  // The view's own handler: it goes with the view.
  connect_object(view, signal::kContextMenu, &on_context_menu, view);
}

}  // namespace kv::gtk
