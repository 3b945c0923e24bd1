#include "platform/gtk/window/menu_bar.h"

#include "platform/gtk/app_data_keys.h"
#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/window/find_bar.h"
#include "platform/gtk/window/menu_keys.h"
#include "platform/gtk/window/menu_names.h"
#include "platform/gtk/window/notice_bar.h"
#include "platform/gtk/window/window_queries.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kv::gtk {
namespace {

using menu::PredefinedKind;

using KeyBindings = std::vector<KeyBinding>;
using MenuRef = GObjectPtr<GMenu>;
using MenuItemRef = GObjectPtr<GMenuItem>;
using Handler = void (*)(GSimpleAction*, GVariant*, gpointer);

void on_quit(GSimpleAction*, GVariant*, gpointer data);
void on_about(GSimpleAction*, GVariant*, gpointer data);
void on_edit(GSimpleAction* action, GVariant*, gpointer data);
void on_close(GSimpleAction*, GVariant*, gpointer data);
void on_minimize(GSimpleAction*, GVariant*, gpointer data);
void on_zoom(GSimpleAction*, GVariant*, gpointer data);
void on_toggle_fullscreen(GSimpleAction*, GVariant*, gpointer data);
void on_find(GSimpleAction*, GVariant*, gpointer data);
void on_open_page_in_browser(GSimpleAction*, GVariant*, gpointer data);
void on_find_next(GSimpleAction*, GVariant*, gpointer data);
void on_find_previous(GSimpleAction*, GVariant*, gpointer data);

// Where an item the menu model does not have goes: at the end of the
// submenu that holds `after`, in a section of its own (items with the same
// `after` share it), in table order.
struct ExtraItem {
  PredefinedKind after;
  const char* title;
};

// Every menu action, in one place: the action itself ("app.*" on the
// application, "win.*" on each window), the model's item it serves or the
// item it adds, and its keys. A check item is one row with a `state`, an
// `extra` item and no `activate`.
struct MenuAction {
  const char* name;  // detailed action name
  Handler activate;  // null for a check item: activating toggles its state
  std::optional<PredefinedKind> kind = std::nullopt;
  std::optional<ExtraItem> extra = std::nullopt;
  const char* accel = nullptr;  // overrides the model's shortcut
  // Acts even when the page prevented its key: a page must not keep the
  // user from closing, quitting, minimising or leaving full screen.
  bool always = false;
  const char* editing_command = nullptr;  // the web view's command it runs
  // A check item: its initial state ("false", "true") and what a change does.
  const char* state = nullptr;
  Handler change_state = nullptr;
};

const MenuAction kActions[] = {
    {.name = "app.about", .activate = on_about, .kind = PredefinedKind::kAbout},
    {.name = "app.quit", .activate = on_quit, .kind = PredefinedKind::kQuit, .always = true},
    {.name = "win.close",
     .activate = on_close,
     .kind = PredefinedKind::kCloseWindow,
     .always = true},
    {.name = "win.undo",
     .activate = on_edit,
     .kind = PredefinedKind::kUndo,
     .editing_command = WEBKIT_EDITING_COMMAND_UNDO},
    {.name = "win.redo",
     .activate = on_edit,
     .kind = PredefinedKind::kRedo,
     .editing_command = WEBKIT_EDITING_COMMAND_REDO},
    {.name = "win.cut",
     .activate = on_edit,
     .kind = PredefinedKind::kCut,
     .editing_command = WEBKIT_EDITING_COMMAND_CUT},
    {.name = "win.copy",
     .activate = on_edit,
     .kind = PredefinedKind::kCopy,
     .editing_command = WEBKIT_EDITING_COMMAND_COPY},
    {.name = "win.paste",
     .activate = on_edit,
     .kind = PredefinedKind::kPaste,
     .editing_command = WEBKIT_EDITING_COMMAND_PASTE},
    {.name = "win.select-all",
     .activate = on_edit,
     .kind = PredefinedKind::kSelectAll,
     .editing_command = WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {.name = "win.find",
     .activate = on_find,
     .extra = ExtraItem{PredefinedKind::kSelectAll, "Find\u2026"},
     .accel = "<Control>f"},
    {.name = "win.find-next",
     .activate = on_find_next,
     .extra = ExtraItem{PredefinedKind::kSelectAll, "Find Next"},
     .accel = "<Control>g"},
    {.name = "win.find-previous",
     .activate = on_find_previous,
     .extra = ExtraItem{PredefinedKind::kSelectAll, "Find Previous"},
     .accel = "<Shift><Control>g"},
    // Linux users expect F11 for full screen.
    {.name = "win.toggle-fullscreen",
     .activate = on_toggle_fullscreen,
     .kind = PredefinedKind::kToggleFullScreen,
     .accel = "F11",
     .always = true},
    {.name = "win.minimize",
     .activate = on_minimize,
     .kind = PredefinedKind::kMinimize,
     .always = true},
    {.name = "win.zoom", .activate = on_zoom, .kind = PredefinedKind::kZoom},
    // The way out of a page the program cannot do everything for.
    {.name = "win.open-page-in-browser",
     .activate = on_open_page_in_browser,
     .extra = ExtraItem{PredefinedKind::kToggleFullScreen, "Open Page in Browser"}},
    // Hide and Hide Others have no Linux meaning and no row.
};

const MenuAction* action_for(PredefinedKind kind) {
  for (const auto& action : kActions) {
    if (action.kind == kind) return &action;
  }
  return nullptr;
}

const MenuAction* action_named(std::string_view name) {
  for (const auto& action : kActions) {
    if (std::string_view(action.name).substr(4) == name) return &action;
  }
  return nullptr;
}

// The actions of one map ("app." or "win."), as GIO takes them.
std::vector<GActionEntry> entries_for(std::string_view prefix) {
  std::vector<GActionEntry> entries;
  for (const auto& action : kActions) {
    const std::string_view name(action.name);
    if (!name.starts_with(prefix)) continue;
    entries.push_back({action.name + prefix.size(),
                       action.activate,
                       nullptr,
                       action.state,
                       action.change_state,
                       {}});
  }
  return entries;
}

// Cmd is the primary modifier on macOS; Ctrl is on Linux.
std::string accel_of(const menu::Shortcut& shortcut) {
  std::string accel;
  if (shortcut.modifiers & menu::kShift) accel += "<Shift>";
  if (shortcut.modifiers & (menu::kCommand | menu::kControl)) accel += "<Control>";
  if (shortcut.modifiers & menu::kOption) accel += "<Alt>";
  return accel + shortcut.key;
}

// Adds the item for `action` to `section`, and its key to `bindings` (once
// per action: Close Window sits in two menus).
void add_item(GMenu* section, const char* title, const MenuAction& action, const std::string& accel,
              std::set<std::string>& accels_done, KeyBindings& bindings) {
  const auto entry = MenuItemRef::adopt(g_menu_item_new(title, action.name));
  // Shown beside the title only: the keys are not application accelerators,
  // which would take them before the page sees them (see
  // attach_menu_shortcuts).
  if (!accel.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
  g_menu_append_item(section, entry.get());
  guint keyval = 0;
  GdkModifierType modifiers{};
  if (!accel.empty() && accels_done.insert(action.name).second &&
      gtk_accelerator_parse(accel.c_str(), &keyval, &modifiers)) {
    bindings.push_back({gdk_keyval_to_lower(keyval), modifiers, action.name, action.always});
  }
}

MenuRef build_submenu(const menu::Submenu& submenu, std::set<std::string>& accels_done,
                      KeyBindings& bindings) {
  auto result = MenuRef::adopt(g_menu_new());
  auto section = MenuRef::adopt(g_menu_new());
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(result.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    section = MenuRef::adopt(g_menu_new());
  };
  std::vector<PredefinedKind> kinds;
  for (const auto& item : submenu.items) {
    if (std::holds_alternative<menu::Separator>(item.value)) {
      close_section();
      continue;
    }
    if (const auto* predefined = std::get_if<menu::PredefinedItem>(&item.value)) {
      const MenuAction* action = action_for(predefined->kind);
      if (!action) continue;
      kinds.push_back(predefined->kind);
      const std::string accel = action->accel          ? action->accel
                                : predefined->shortcut ? accel_of(*predefined->shortcut)
                                                       : "";
      add_item(section.get(), predefined->title.c_str(), *action, accel, accels_done, bindings);
    }
    // Nested submenus (Services) have no Linux counterpart.
  }
  close_section();
  std::optional<PredefinedKind> anchor;
  for (const auto& action : kActions) {
    if (!action.extra ||
        std::find(kinds.begin(), kinds.end(), action.extra->after) == kinds.end()) {
      continue;
    }
    if (anchor != action.extra->after) close_section();
    anchor = action.extra->after;
    add_item(section.get(), action.extra->title, action, action.accel ? action.accel : "",
             accels_done, bindings);
  }
  close_section();
  return result;
}

GtkWindow* active_window(GtkApplication* app) {
  return gtk_application_get_active_window(app);
}

void on_quit(GSimpleAction*, GVariant*, gpointer data) {
  auto* app = GTK_APPLICATION(data);
  // Destroying the windows ends the application the same way as closing the
  // last one does, including the orderly release of the page's data.
  const auto windows = GListPtr::adopt(g_list_copy(gtk_application_get_windows(app)));
  for (GList* l = windows.get(); l; l = l->next) gtk_window_destroy(GTK_WINDOW(l->data));
}

void on_about(GSimpleAction*, GVariant*, gpointer data) {
  auto* app = GTK_APPLICATION(data);
  const char* name = g_get_application_name();
  const char* version = static_cast<const char*>(g_object_get_data(G_OBJECT(app), kAppVersionKey));
  // Asked before the dialog joins the application, which makes it the
  // active window.
  GtkWindow* parent = active_window(app);
  GtkWidget* dialog = gtk_about_dialog_new();
  // Part of the application, so that its shortcuts (Ctrl+Q) work there too.
  gtk_window_set_application(GTK_WINDOW(dialog), app);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), name ? name : "");
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), version ? version : "");
  const char* copyright =
      static_cast<const char*>(g_object_get_data(G_OBJECT(app), kAppCopyrightKey));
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
  WebKitWebView* view = menu_target_web_view(GTK_WINDOW(data));
  const MenuAction* row = action_named(g_action_get_name(G_ACTION(action)));
  if (view && row && row->editing_command) {
    webkit_web_view_execute_editing_command(view, row->editing_command);
  }
}

void on_open_page_in_browser(GSimpleAction*, GVariant*, gpointer data) {
  if (NoticeBar* notices = NoticeBar::of(menu_target_web_view(GTK_WINDOW(data)))) {
    notices->open_page_in_browser();
  }
}

void on_find(GSimpleAction*, GVariant*, gpointer data) {
  open_find_bar(GTK_WINDOW(data));
}
void on_find_next(GSimpleAction*, GVariant*, gpointer data) {
  find_again(GTK_WINDOW(data), true);
}
void on_find_previous(GSimpleAction*, GVariant*, gpointer data) {
  find_again(GTK_WINDOW(data), false);
}

void on_close(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_close(GTK_WINDOW(data));
}
void on_minimize(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_minimize(GTK_WINDOW(data));
}
void on_zoom(GSimpleAction*, GVariant*, gpointer data) {
  toggle_maximized(GTK_WINDOW(data));
}
void on_toggle_fullscreen(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

// The bar's menus: what the bar shows, empty until the user first reaches
// for the bar, and the full models they are filled from then.
struct LazyMenus {
  std::vector<std::pair<MenuRef, GObjectPtr<GMenuModel>>> menus;  // shown, full (null once filled)
  bool filled = false;
  // The handlers that fill them, on controllers that go with the bar.
  std::vector<SignalConnection> signals;
};

void fill_menus(LazyMenus* lazy) {
  if (lazy->filled) return;
  lazy->filled = true;
  for (auto& [shown, full] : lazy->menus) {
    const int n = g_menu_model_get_n_items(full.get());
    for (int i = 0; i < n; ++i) {
      g_menu_append_item(shown.get(),
                         MenuItemRef::adopt(g_menu_item_new_from_model(full.get(), i)).get());
    }
    full.reset();
  }
}

void free_lazy_menus(gpointer data) {
  delete static_cast<LazyMenus*>(data);
}

// Every way into the bar passes one of these before GTK opens a menu: the
// pointer enters the bar before it can click, and F10 and the menus'
// mnemonics (Alt+letter) reach the window's capture phase before GTK's
// shortcut and mnemonic handling. The menus are then built while their
// pop-ups are still hidden, as an eagerly built bar would have them.
void on_bar_entered(GtkEventControllerMotion*, double, double, gpointer data) {
  fill_menus(static_cast<LazyMenus*>(data));
}

gboolean on_window_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                       gpointer data) {
  if (keyval == GDK_KEY_F10 || (state & GDK_ALT_MASK) || keyval == GDK_KEY_Alt_L ||
      keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Menu) {
    fill_menus(static_cast<LazyMenus*>(data));
  }
  return FALSE;
}

void on_bar_focus(GtkEventControllerFocus*, gpointer data) {
  fill_menus(static_cast<LazyMenus*>(data));
}

}  // namespace

GtkWidget* new_menu_bar(GMenuModel* model, GtkWindow* window) {
  auto* lazy = new LazyMenus;
  const auto outline = MenuRef::adopt(g_menu_new());
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    const auto item = MenuItemRef::adopt(g_menu_item_new_from_model(model, i));
    if (auto full = GObjectPtr<GMenuModel>::adopt(
            g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU))) {
      auto shown = MenuRef::adopt(g_menu_new());
      g_menu_item_set_submenu(item.get(), G_MENU_MODEL(shown.get()));
      lazy->menus.emplace_back(std::move(shown), std::move(full));
    }
    g_menu_append_item(outline.get(), item.get());
  }
  GtkWidget* bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(outline.get()));
  name_menu_bar_items(bar);
  // The bar owns the menus and frees them with itself, and the handlers below
  // with them: on controllers that go with the bar, they are the only other
  // users.
  g_object_set_data_full(G_OBJECT(bar), "kv-lazy-menus", lazy, free_lazy_menus);

  // Each controller is handed to the widget it is added to.
  GtkEventController* motion = gtk_event_controller_motion_new();
  lazy->signals.push_back(connect(motion, signal::kMotionEnter, &on_bar_entered, lazy));
  gtk_widget_add_controller(bar, motion);
  GtkEventController* focus = gtk_event_controller_focus_new();
  lazy->signals.push_back(connect(focus, signal::kFocusEnter, &on_bar_focus, lazy));
  gtk_widget_add_controller(bar, focus);
  // The window outlives its bar, so the handler goes with the bar.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  lazy->signals.push_back(connect(keys, signal::kKeyPressed, &on_window_key, lazy));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  g_object_set_data_full(
      G_OBJECT(bar), "kv-lazy-keys", GObjectPtr<GtkEventController>::retain(keys).release(),
      [](gpointer c) {
        const auto controller =
            GObjectPtr<GtkEventController>::adopt(static_cast<GtkEventController*>(c));
        if (GtkWidget* owner = gtk_event_controller_get_widget(controller.get())) {
          gtk_widget_remove_controller(owner, controller.get());
        }
      });
  return bar;
}

namespace {

// The Edit menu is the one with the page's edit commands.
bool is_edit_menu(const menu::Submenu& submenu) {
  return std::any_of(submenu.items.begin(), submenu.items.end(), [](const auto& item) {
    const auto* predefined = std::get_if<menu::PredefinedItem>(&item.value);
    return predefined && predefined->kind == PredefinedKind::kSelectAll;
  });
}

}  // namespace

void install_menu_bar(GtkApplication* app, const menu::Menu& model, GMenuModel* spelling) {
  const auto app_actions = entries_for("app.");
  g_action_map_add_action_entries(G_ACTION_MAP(app), app_actions.data(),
                                  static_cast<gint>(app_actions.size()), app);

  const auto bar = MenuRef::adopt(g_menu_new());
  std::set<std::string> accels_done;
  KeyBindings bindings;
  for (const auto& submenu : model.submenus) {
    const MenuRef built = build_submenu(submenu, accels_done, bindings);
    if (&submenu == &model.submenus.front()) add_notification_item(built.get());
    if (spelling && is_edit_menu(submenu)) {
      const auto section = MenuRef::adopt(g_menu_new());
      g_menu_append_submenu(section.get(), "Spelling", spelling);
      g_menu_append_section(built.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(built.get()));
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  set_menu_shortcuts(app, std::move(bindings));
}

void add_window_actions(GtkApplicationWindow* window) {
  const auto window_actions = entries_for("win.");
  g_action_map_add_action_entries(G_ACTION_MAP(window), window_actions.data(),
                                  static_cast<gint>(window_actions.size()), window);
  attach_menu_shortcuts(GTK_WINDOW(window));
}

}  // namespace kv::gtk
