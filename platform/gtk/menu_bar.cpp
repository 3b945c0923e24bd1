#include "platform/gtk/menu_bar.h"

#include "platform/gtk/menu_keys.h"

#include <webkit/webkit.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::gtk {
namespace {

using menu::PredefinedKind;

struct ActionFor {
  const char* name;                   // detailed action name
  const char* linux_accel = nullptr;  // overrides the model's shortcut
};

using KeyBindings = std::vector<KeyBinding>;

// Items that act even when the page prevented their key: a page must not
// keep the user from closing, quitting, minimising or leaving full screen.
bool acts_always(PredefinedKind kind) {
  return kind == PredefinedKind::kQuit || kind == PredefinedKind::kCloseWindow ||
         kind == PredefinedKind::kMinimize || kind == PredefinedKind::kToggleFullScreen;
}

std::optional<ActionFor> action_for(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::kAbout:
      return ActionFor{"app.about"};
    case PredefinedKind::kQuit:
      return ActionFor{"app.quit"};
    case PredefinedKind::kCloseWindow:
      return ActionFor{"win.close"};
    case PredefinedKind::kUndo:
      return ActionFor{"win.undo"};
    case PredefinedKind::kRedo:
      return ActionFor{"win.redo"};
    case PredefinedKind::kCut:
      return ActionFor{"win.cut"};
    case PredefinedKind::kCopy:
      return ActionFor{"win.copy"};
    case PredefinedKind::kPaste:
      return ActionFor{"win.paste"};
    case PredefinedKind::kSelectAll:
      return ActionFor{"win.select-all"};
    // Linux users expect F11 for full screen.
    case PredefinedKind::kToggleFullScreen:
      return ActionFor{"win.toggle-fullscreen", "F11"};
    case PredefinedKind::kMinimize:
      return ActionFor{"win.minimize"};
    case PredefinedKind::kZoom:
      return ActionFor{"win.zoom"};
    case PredefinedKind::kHide:
    case PredefinedKind::kHideOthers:
      return std::nullopt;
  }
  return std::nullopt;
}

// Cmd is the primary modifier on macOS; Ctrl is on Linux.
std::string accel_of(const menu::Shortcut& shortcut) {
  std::string accel;
  if (shortcut.modifiers & menu::kShift) accel += "<Shift>";
  if (shortcut.modifiers & (menu::kCommand | menu::kControl)) accel += "<Control>";
  if (shortcut.modifiers & menu::kOption) accel += "<Alt>";
  return accel + shortcut.key;
}

GMenu* build_submenu(const menu::Submenu& submenu, std::set<std::string>& accels_done,
                     KeyBindings& bindings) {
  GMenu* result = g_menu_new();
  GMenu* section = g_menu_new();
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
      g_menu_append_section(result, nullptr, G_MENU_MODEL(section));
    }
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& item : submenu.items) {
    if (std::holds_alternative<menu::Separator>(item.value)) {
      close_section();
      continue;
    }
    if (const auto* predefined = std::get_if<menu::PredefinedItem>(&item.value)) {
      auto action = action_for(predefined->kind);
      if (!action) continue;
      std::string accel = action->linux_accel    ? action->linux_accel
                          : predefined->shortcut ? accel_of(*predefined->shortcut)
                                                 : "";
      GMenuItem* entry = g_menu_item_new(predefined->title.c_str(), action->name);
      // Shown beside the title only: the keys are not application
      // accelerators, which would take them before the page sees them
      // (see attach_menu_shortcuts).
      if (!accel.empty()) g_menu_item_set_attribute(entry, "accel", "s", accel.c_str());
      g_menu_append_item(section, entry);
      g_object_unref(entry);
      guint keyval = 0;
      GdkModifierType modifiers{};
      if (!accel.empty() && accels_done.insert(action->name).second &&
          gtk_accelerator_parse(accel.c_str(), &keyval, &modifiers)) {
        bindings.push_back(
            {gdk_keyval_to_lower(keyval), modifiers, action->name, acts_always(predefined->kind)});
      }
    }
    // Nested submenus (Services) have no Linux counterpart.
  }
  close_section();
  g_object_unref(section);
  return result;
}

GtkWindow* active_window(GtkApplication* app) {
  return gtk_application_get_active_window(app);
}

void on_quit(GSimpleAction*, GVariant*, gpointer data) {
  auto* app = GTK_APPLICATION(data);
  // Destroying the windows ends the application the same way as closing the
  // last one does, including the orderly release of the page's data.
  GList* windows = g_list_copy(gtk_application_get_windows(app));
  for (GList* l = windows; l; l = l->next) gtk_window_destroy(GTK_WINDOW(l->data));
  g_list_free(windows);
}

void on_about(GSimpleAction*, GVariant*, gpointer data) {
  auto* app = GTK_APPLICATION(data);
  const char* name = g_get_application_name();
  const char* version = static_cast<const char*>(g_object_get_data(G_OBJECT(app), "kv-version"));
  // Asked before the dialog joins the application, which makes it the
  // active window.
  GtkWindow* parent = active_window(app);
  GtkWidget* dialog = gtk_about_dialog_new();
  // Part of the application, so that its shortcuts (Ctrl+Q) work there too.
  gtk_window_set_application(GTK_WINDOW(dialog), app);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), name ? name : "");
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), version ? version : "");
  const char* copyright =
      static_cast<const char*>(g_object_get_data(G_OBJECT(app), "kv-copyright"));
  if (copyright) gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), copyright);
  // The installed icon, when the icon theme has it (an uninstalled build
  // would show a "missing image" sign instead).
  const char* id = g_application_get_application_id(G_APPLICATION(app));
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(dialog));
  if (id && gtk_icon_theme_has_icon(theme, id)) {
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), id);
  } else {
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), nullptr);
  }
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Otherwise it would outlive the main window and keep the program running.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  // Its own keys: Ctrl+Q quits from the dialog too.
  attach_menu_shortcuts(GTK_WINDOW(dialog));
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_edit(GSimpleAction* action, GVariant*, gpointer data) {
  WebKitWebView* view = focused_web_view(GTK_WINDOW(data));
  if (!view) return;
  const char* name = g_action_get_name(G_ACTION(action));
  const std::string n(name);
  const char* command = n == "undo"         ? WEBKIT_EDITING_COMMAND_UNDO
                        : n == "redo"       ? WEBKIT_EDITING_COMMAND_REDO
                        : n == "cut"        ? WEBKIT_EDITING_COMMAND_CUT
                        : n == "copy"       ? WEBKIT_EDITING_COMMAND_COPY
                        : n == "paste"      ? WEBKIT_EDITING_COMMAND_PASTE
                        : n == "select-all" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                                            : nullptr;
  if (command) webkit_web_view_execute_editing_command(view, command);
}

void on_close(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_close(GTK_WINDOW(data));
}
void on_minimize(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_minimize(GTK_WINDOW(data));
}
void on_zoom(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}
void on_toggle_fullscreen(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

void install_menu_bar(GtkApplication* app, const menu::Menu& model) {
  static const GActionEntry app_actions[] = {
      {"quit", on_quit, nullptr, nullptr, nullptr, {}},
      {"about", on_about, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(app), app_actions, G_N_ELEMENTS(app_actions), app);

  GMenu* bar = g_menu_new();
  std::set<std::string> accels_done;
  KeyBindings bindings;
  for (const auto& submenu : model.submenus) {
    GMenu* built = build_submenu(submenu, accels_done, bindings);
    g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(built));
    g_object_unref(built);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
  set_menu_shortcuts(app, std::move(bindings));
}

void add_window_actions(GtkApplicationWindow* window) {
  static const GActionEntry window_actions[] = {
      {"close", on_close, nullptr, nullptr, nullptr, {}},
      {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
      {"zoom", on_zoom, nullptr, nullptr, nullptr, {}},
      {"toggle-fullscreen", on_toggle_fullscreen, nullptr, nullptr, nullptr, {}},
      {"undo", on_edit, nullptr, nullptr, nullptr, {}},
      {"redo", on_edit, nullptr, nullptr, nullptr, {}},
      {"cut", on_edit, nullptr, nullptr, nullptr, {}},
      {"copy", on_edit, nullptr, nullptr, nullptr, {}},
      {"paste", on_edit, nullptr, nullptr, nullptr, {}},
      {"select-all", on_edit, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(window), window_actions,
                                  G_N_ELEMENTS(window_actions), window);
  attach_menu_shortcuts(GTK_WINDOW(window));
}

}  // namespace kv::gtk
