#include "platform/gtk/window/menu_bar.h"

#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/translation.h"
#include "platform/gtk/window/menu_names.h"

#include <webkit/webkit.h>

#include "base/text_format.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv::gtk {
namespace {

using menu::PredefinedKind;

using MenuRef = GObjectPtr<GMenu>;
using MenuItemRef = GObjectPtr<GMenuItem>;
using Handler = void (*)(GSimpleAction*, GVariant*, gpointer);

// What the application itself does for its items.
enum class AppCommand { kQuit, kAbout };

// Where an item the menu model does not have goes: at the end of the
// submenu that holds `after`, in a section of its own (items with the same
// `after` share it), in table order.
struct ExtraItem {
  PredefinedKind after;
  const char* title;
};

// Every menu action, in one place: the action itself ("app.*" on the
// application, "win.*" on each window), what it asks for, the model's item
// it serves or the item it adds, and its keys.
struct MenuAction {
  const char* name;  // detailed action name
  std::variant<AppCommand, WindowCommand> command;
  std::optional<PredefinedKind> kind = std::nullopt;
  std::optional<ExtraItem> extra = std::nullopt;
  const char* accel = nullptr;  // overrides the model's shortcut
  // Acts even when the page prevented its key: a page must not keep the
  // user from closing, quitting, minimising or leaving full screen.
  bool always = false;
  const char* editing_command = nullptr;  // the web view's command it runs
};

const MenuAction kActions[] = {
    {.name = "app.about", .command = AppCommand::kAbout, .kind = PredefinedKind::kAbout},
    {.name = "app.quit",
     .command = AppCommand::kQuit,
     .kind = PredefinedKind::kQuit,
     .always = true},
    {.name = "win.close",
     .command = WindowCommand::kClose,
     .kind = PredefinedKind::kCloseWindow,
     .always = true},
    {.name = "win.undo",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kUndo,
     .editing_command = WEBKIT_EDITING_COMMAND_UNDO},
    {.name = "win.redo",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kRedo,
     .editing_command = WEBKIT_EDITING_COMMAND_REDO},
    {.name = "win.cut",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kCut,
     .editing_command = WEBKIT_EDITING_COMMAND_CUT},
    {.name = "win.copy",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kCopy,
     .editing_command = WEBKIT_EDITING_COMMAND_COPY},
    {.name = "win.paste",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kPaste,
     .editing_command = WEBKIT_EDITING_COMMAND_PASTE},
    {.name = "win.select-all",
     .command = WindowCommand::kEdit,
     .kind = PredefinedKind::kSelectAll,
     .editing_command = WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {.name = "win.find",
     .command = WindowCommand::kFind,
     .extra = ExtraItem{PredefinedKind::kSelectAll, N_("Find…")},
     .accel = "<Control>f"},
    {.name = "win.find-next",
     .command = WindowCommand::kFindNext,
     .extra = ExtraItem{PredefinedKind::kSelectAll, N_("Find Next")},
     .accel = "<Control>g"},
    {.name = "win.find-previous",
     .command = WindowCommand::kFindPrevious,
     .extra = ExtraItem{PredefinedKind::kSelectAll, N_("Find Previous")},
     .accel = "<Shift><Control>g"},
    // Linux users expect F11 for full screen.
    {.name = "win.toggle-fullscreen",
     .command = WindowCommand::kToggleFullScreen,
     .kind = PredefinedKind::kToggleFullScreen,
     .accel = "F11",
     .always = true},
    {.name = "win.minimize",
     .command = WindowCommand::kMinimize,
     .kind = PredefinedKind::kMinimize,
     .always = true},
    {.name = "win.zoom", .command = WindowCommand::kZoom, .kind = PredefinedKind::kZoom},
    // The way out of a page the program cannot do everything for.
    {.name = "win.open-page-in-browser",
     .command = WindowCommand::kOpenPageInBrowser,
     .extra = ExtraItem{PredefinedKind::kToggleFullScreen, N_("Open Page in Browser")}},
    // Hide and Hide Others have no Linux meaning and no row.
};

constexpr std::string_view kAppPrefix = "app.";
constexpr std::string_view kWindowPrefix = "win.";

// The words the model composes with the program's name, and the catalogue's
// formats for them: "Quit Kestrovane" is "Quit %s" there, so that a
// language may put the name where it belongs.
struct Composed {
  PredefinedKind kind;
  const char* word;
  const char* format;
};
const Composed kComposed[] = {
    // TRANSLATORS: the menu item that shows the About window, without the program's name.
    {PredefinedKind::kAbout, N_("About"), N_("About %s")},
    // TRANSLATORS: the menu item that ends the program, without the program's name.
    {PredefinedKind::kQuit, N_("Quit"), N_("Quit %s")},
};

// An item's title in the user's language; the model has it in English,
// which is the catalogue's key.
std::string shown_title(const menu::PredefinedItem& item) {
  for (const Composed& c : kComposed) {
    if (c.kind != item.kind) continue;
    const std::string_view title = item.title;
    const std::string_view word = c.word;
    if (title == word) return tr(c.word);
    if (title.starts_with(word) && title.size() > word.size() && title[word.size()] == ' ') {
      return tr(c.format, title.substr(word.size() + 1));
    }
  }
  return tr(item.title.c_str());
}

const MenuAction* action_for(PredefinedKind kind) {
  for (const auto& action : kActions) {
    if (action.kind == kind) return &action;
  }
  return nullptr;
}

// The row of the action `name` of one map, as GIO names it there.
const MenuAction* action_named(std::string_view prefix, std::string_view name) {
  for (const auto& action : kActions) {
    const std::string_view full(action.name);
    if (full.starts_with(prefix) && full.substr(prefix.size()) == name) return &action;
  }
  return nullptr;
}

// The actions of one map ("app." or "win."), as GIO takes them.
std::vector<GActionEntry> entries_for(std::string_view prefix, Handler activate) {
  std::vector<GActionEntry> entries;
  for (const auto& action : kActions) {
    const std::string_view name(action.name);
    if (!name.starts_with(prefix)) continue;
    entries.push_back({action.name + prefix.size(), activate, nullptr, nullptr, nullptr, {}});
  }
  return entries;
}

void add_entries(GActionMap* map, std::string_view prefix, Handler activate, gpointer data) {
  const auto entries = entries_for(prefix, activate);
  g_action_map_add_action_entries(map, entries.data(), static_cast<gint>(entries.size()), data);
}

void remove_entries(GActionMap* map, std::string_view prefix) {
  for (const auto& entry : entries_for(prefix, nullptr)) {
    g_action_map_remove_action(map, entry.name);
  }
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
  // which would take them before the page sees them (see MenuKeys).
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
      add_item(section.get(), shown_title(*predefined).c_str(), *action, accel, accels_done,
               bindings);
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
    add_item(section.get(), tr(action.extra->title), action, action.accel ? action.accel : "",
             accels_done, bindings);
  }
  close_section();
  return result;
}

// The Edit menu is the one with the page's edit commands.
bool is_edit_menu(const menu::Submenu& submenu) {
  return std::any_of(submenu.items.begin(), submenu.items.end(), [](const auto& item) {
    const auto* predefined = std::get_if<menu::PredefinedItem>(&item.value);
    return predefined && predefined->kind == PredefinedKind::kSelectAll;
  });
}

}  // namespace

ApplicationMenu::ApplicationMenu(GtkApplication* app, const menu::Menu& model, GMenuModel* spelling,
                                 AppIdentity identity)
    : app_(app), identity_(std::move(identity)) {
  add_entries(G_ACTION_MAP(app_), kAppPrefix, &ApplicationMenu::on_action, this);
  const auto bar = MenuRef::adopt(g_menu_new());
  std::set<std::string> accels_done;
  for (const auto& submenu : model.submenus) {
    const MenuRef built = build_submenu(submenu, accels_done, shortcuts_);
    if (&submenu == &model.submenus.front()) add_notification_item(built.get());
    if (spelling && is_edit_menu(submenu)) {
      const auto section = MenuRef::adopt(g_menu_new());
      g_menu_append_submenu(section.get(), tr(N_("Spelling")), spelling);
      g_menu_append_section(built.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    // The application submenu is titled with the program's name, which
    // stays as it is; the others are the catalogue's.
    const char* title =
        &submenu == &model.submenus.front() ? submenu.title.c_str() : tr(submenu.title.c_str());
    g_menu_append_submenu(bar.get(), title, G_MENU_MODEL(built.get()));
  }
  gtk_application_set_menubar(app_, G_MENU_MODEL(bar.get()));
}

ApplicationMenu::~ApplicationMenu() {
  about_destroyed_.disconnect();
  about_keys_.reset();
  // Others may hold the application longer than this object lives.
  remove_entries(G_ACTION_MAP(app_), kAppPrefix);
}

void ApplicationMenu::on_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* self = static_cast<ApplicationMenu*>(data);
  const MenuAction* row = action_named(kAppPrefix, g_action_get_name(G_ACTION(action)));
  const auto* command = row ? std::get_if<AppCommand>(&row->command) : nullptr;
  if (!command) return;
  switch (*command) {
    case AppCommand::kQuit:
      self->quit();
      break;
    case AppCommand::kAbout:
      self->show_about();
      break;
  }
}

void ApplicationMenu::quit() {
  // Destroying the windows ends the application the same way as closing the
  // last one does, including the orderly release of the page's data.
  const auto windows = GListPtr::adopt(g_list_copy(gtk_application_get_windows(app_)));
  for (GList* l = windows.get(); l; l = l->next) gtk_window_destroy(GTK_WINDOW(l->data));
}

void ApplicationMenu::show_about() {
  // One dialog: asking again brings the open one forward.
  if (about_) {
    gtk_window_present(about_);
    return;
  }
  // Asked before the dialog joins the application, which makes it the
  // active window.
  GtkWindow* parent = gtk_application_get_active_window(app_);
  GtkWidget* dialog = gtk_about_dialog_new();
  // Part of the application, so that its shortcuts (Ctrl+Q) work there too.
  gtk_window_set_application(GTK_WINDOW(dialog), app_);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), identity_.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), identity_.version.c_str());
  if (identity_.copyright) {
    gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), identity_.copyright->c_str());
  }
  // The installed icon, when the icon theme has it (an uninstalled build
  // would show a "missing image" sign instead).
  const char* id = g_application_get_application_id(G_APPLICATION(app_));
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
  about_ = GTK_WINDOW(dialog);
  about_keys_ = std::make_unique<MenuKeys>(about_, shortcuts_);
  about_destroyed_ = connect(dialog, signal::kDestroy, &ApplicationMenu::on_about_destroyed, this);
  gtk_window_present(about_);
}

void ApplicationMenu::on_about_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<ApplicationMenu*>(data);
  self->about_ = nullptr;
  // Its keys may be the ones that close it (Ctrl+Q); they touch nothing of
  // theirs once the action they run returns.
  self->about_keys_.reset();
}

void add_window_actions(GtkApplicationWindow* window, Handler activate, gpointer data) {
  add_entries(G_ACTION_MAP(window), kWindowPrefix, activate, data);
}

void remove_window_actions(GtkApplicationWindow* window) {
  remove_entries(G_ACTION_MAP(window), kWindowPrefix);
}

std::optional<WindowAction> window_action(const char* name) {
  const MenuAction* row = action_named(kWindowPrefix, name ? name : "");
  const auto* command = row ? std::get_if<WindowCommand>(&row->command) : nullptr;
  if (!command) return std::nullopt;
  return WindowAction{*command, row->editing_command};
}

MenuBar::MenuBar(GMenuModel* model, GtkWindow* window) {
  const auto outline = MenuRef::adopt(g_menu_new());
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    const auto item = MenuItemRef::adopt(g_menu_item_new_from_model(model, i));
    if (auto full = GObjectPtr<GMenuModel>::adopt(
            g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU))) {
      auto shown = MenuRef::adopt(g_menu_new());
      g_menu_item_set_submenu(item.get(), G_MENU_MODEL(shown.get()));
      menus_.emplace_back(std::move(shown), std::move(full));
    }
    g_menu_append_item(outline.get(), item.get());
  }
  bar_ = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(outline.get()));
  name_menu_bar_items(bar_);

  // Each controller is handed to the widget it is added to.
  GtkEventController* motion = gtk_event_controller_motion_new();
  signals_.push_back(connect(motion, signal::kMotionEnter, &MenuBar::on_bar_entered, this));
  gtk_widget_add_controller(bar_, motion);
  GtkEventController* focus = gtk_event_controller_focus_new();
  signals_.push_back(connect(focus, signal::kFocusEnter, &MenuBar::on_bar_focus, this));
  gtk_widget_add_controller(bar_, focus);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  signals_.push_back(connect(keys, signal::kKeyPressed, &MenuBar::on_window_key, this));
  window_keys_ = GObjectPtr<GtkEventController>::retain(keys);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

MenuBar::~MenuBar() {
  signals_.clear();
  if (GtkWidget* owner = gtk_event_controller_get_widget(window_keys_.get())) {
    gtk_widget_remove_controller(owner, window_keys_.get());
  }
}

void MenuBar::fill() {
  if (filled_) return;
  filled_ = true;
  for (auto& [shown, full] : menus_) {
    const int n = g_menu_model_get_n_items(full.get());
    for (int i = 0; i < n; ++i) {
      g_menu_append_item(shown.get(),
                         MenuItemRef::adopt(g_menu_item_new_from_model(full.get(), i)).get());
    }
    full.reset();
  }
}

// Every way into the bar passes one of these before GTK opens a menu: the
// pointer enters the bar before it can click, and F10 and the menus'
// mnemonics (Alt+letter) reach the window's capture phase before GTK's
// shortcut and mnemonic handling. The menus are then built while their
// pop-ups are still hidden, as an eagerly built bar would have them.
void MenuBar::on_bar_entered(GtkEventControllerMotion*, double, double, gpointer data) {
  static_cast<MenuBar*>(data)->fill();
}

gboolean MenuBar::on_window_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                gpointer data) {
  if (keyval == GDK_KEY_F10 || (state & GDK_ALT_MASK) || keyval == GDK_KEY_Alt_L ||
      keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Menu) {
    static_cast<MenuBar*>(data)->fill();
  }
  return FALSE;
}

void MenuBar::on_bar_focus(GtkEventControllerFocus*, gpointer data) {
  static_cast<MenuBar*>(data)->fill();
}

}  // namespace kv::gtk
