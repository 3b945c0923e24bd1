/*
 * Builds the standard menu as a tree of values. The small helpers make the items, each predefined
 * one with its own identifier from next_menu_id, and build_default_menu fills the submenus as
 * locals, then moves them into the menu in the order shown. The Window and Help submenus carry
 * fixed identifiers instead, by which find_submenu can find them again. The system's application
 * name is trimmed of Unicode white space before it goes into a title.
 */
#include "shell/window/menu_model.h"

#include <atomic>

#include "base/text_format.h"

namespace kv::menu {
namespace {

// Length of the Unicode White_Space character that starts at s[i], or 0.
size_t white_space_at(std::string_view s, size_t i) {
  // The cast matters where char is signed: a byte such as 0xC2 would be negative and equal none of
  // the values below. b(0) is read unchecked, so `i` must be less than s.size(); `left` guards the
  // later bytes.
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const size_t left = s.size() - i;
  if ((b(0) >= 0x09 && b(0) <= 0x0D) || b(0) == 0x20) return 1;
  if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3 && b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  // The third byte needs no lower bound in valid UTF-8, where a continuation byte is at least
  // 0x80.
  if (left >= 3 && b(0) == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (left >= 3 && b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (left >= 3 && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const size_t n = white_space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  // From the end: find the last character that is not white space by
  // scanning forwards, since UTF-8 cannot be read backwards by lead byte.
  size_t keep = 0;
  // `keep` ends up just past the last byte that is not white space: for "A B " it goes to 1, then
  // 3, so the inner space stays and the final one is cut.
  for (size_t i = 0; i < s.size();) {
    const size_t n = white_space_at(s, i);
    if (n == 0) {
      // A longer character is passed byte by byte; its continuation bytes (0x80 to 0xBF) match
      // none of the first bytes tested in white_space_at.
      ++i;
      keep = i;
    } else {
      i += n;
    }
  }
  return s.substr(0, keep);
}

// "About Name", or just "About" when the system reports no name.
std::string compose(std::string_view word, std::string_view app_name) {
  // A name of white space alone trims to nothing, which leaves just the word, with no space after
  // it.
  const std::string_view name = trim(app_name);
  std::string title(word);
  if (!name.empty()) {
    title.push_back(' ');
    title.append(name);
  }
  return title;
}

Item predefined(PredefinedKind kind, std::string title, std::optional<Shortcut> shortcut,
                std::string action) {
  return Item{PredefinedItem{.kind = kind,
                             .title = std::move(title),
                             .shortcut = std::move(shortcut),
                             .enabled = true,
                             .action = std::move(action),
                             .id = next_menu_id(),
                             .about = std::nullopt}};
}

Item separator() {
  return Item{Separator{}};
}

Shortcut cmd(std::string key, uint8_t extra = 0) {
  // The bitwise or yields an int, which the braces would refuse to narrow without the cast. Redo's
  // cmd("z", kShift) gives 8 | 1 = 9.
  return Shortcut{std::move(key), static_cast<uint8_t>(kCommand | extra)};
}

Submenu submenu(std::string title, std::string id, std::vector<Item> items) {
  return Submenu{.title = std::move(title),
                 .enabled = true,
                 .id = std::move(id),
                 .items = std::move(items),
                 .is_services = false};
}

// Used for both the Window and the File submenu; each call makes a separate item with its own
// identifier.
Item close_window() {
  return predefined(PredefinedKind::kCloseWindow, N_("Close Window"), cmd("w"), "performClose:");
}

}  // namespace

std::string next_menu_id() {
  // Relaxed order is enough: fetch_add alone keeps two threads from getting the same number, and
  // no other data is published through the counter.
  static std::atomic<uint64_t> counter{0};
  return std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

Menu build_default_menu(const AboutMetadata& about, std::string_view app_name) {
  // Identifiers follow the order of building, not the order shown. If the counter is still at 0,
  // Minimize, Zoom and Close Window here take "0" to "2", and the application submenu takes "3".
  Submenu window = submenu(N_("Window"), std::string(kWindowMenuId), {});
  window.items.push_back(
      predefined(PredefinedKind::kMinimize, N_("Minimize"), cmd("m"), "performMiniaturize:"));
  window.items.push_back(
      predefined(PredefinedKind::kZoom, N_("Zoom"), std::nullopt, "performZoom:"));
  window.items.push_back(separator());
  window.items.push_back(close_window());

  Submenu help = submenu(N_("Help"), std::string(kHelpMenuId), {});

  Submenu app = submenu(about.name, next_menu_id(), {});
  Item about_item =
      predefined(PredefinedKind::kAbout, compose("About", app_name), std::nullopt, "");
  // The item was just made by predefined, so it holds a PredefinedItem and std::get cannot throw.
  // The metadata has to go in before the item is moved away.
  std::get<PredefinedItem>(about_item.value).about = about;
  app.items.push_back(std::move(about_item));
  app.items.push_back(separator());
  Submenu services = submenu("Services", next_menu_id(), {});
  // Marks the empty submenu for the system to fill; it must be set before the move below.
  services.is_services = true;
  app.items.push_back(Item{std::move(services)});
  app.items.push_back(separator());
  app.items.push_back(
      predefined(PredefinedKind::kHide, compose("Hide", app_name), cmd("h"), "hide:"));
  app.items.push_back(predefined(PredefinedKind::kHideOthers, "Hide Others", cmd("h", kOption),
                                 "hideOtherApplications:"));
  app.items.push_back(separator());
  app.items.push_back(
      predefined(PredefinedKind::kQuit, compose("Quit", app_name), cmd("q"), "terminate:"));

  Submenu file = submenu(N_("File"), next_menu_id(), {});
  file.items.push_back(close_window());

  Submenu edit = submenu(N_("Edit"), next_menu_id(), {});
  edit.items.push_back(predefined(PredefinedKind::kUndo, N_("Undo"), cmd("z"), "undo:"));
  edit.items.push_back(predefined(PredefinedKind::kRedo, N_("Redo"), cmd("z", kShift), "redo:"));
  edit.items.push_back(separator());
  edit.items.push_back(predefined(PredefinedKind::kCut, N_("Cut"), cmd("x"), "cut:"));
  edit.items.push_back(predefined(PredefinedKind::kCopy, N_("Copy"), cmd("c"), "copy:"));
  edit.items.push_back(predefined(PredefinedKind::kPaste, N_("Paste"), cmd("v"), "paste:"));
  edit.items.push_back(
      predefined(PredefinedKind::kSelectAll, N_("Select All"), cmd("a"), "selectAll:"));

  Submenu view = submenu(N_("View"), next_menu_id(), {});
  view.items.push_back(predefined(PredefinedKind::kToggleFullScreen, N_("Toggle Full Screen"),
                                  cmd("f", kControl), "toggleFullScreen:"));

  Menu menu;
  // These pushes set the order of the menu. Each local is moved from here, so any change to a
  // submenu belongs above.
  menu.submenus.push_back(std::move(app));
  menu.submenus.push_back(std::move(file));
  menu.submenus.push_back(std::move(edit));
  menu.submenus.push_back(std::move(view));
  menu.submenus.push_back(std::move(window));
  menu.submenus.push_back(std::move(help));
  return menu;
}

// Nested submenus such as Services are not searched. The pointer refers into `menu` and is good
// only while that menu lives and its list of submenus is not changed.
const Submenu* find_submenu(const Menu& menu, std::string_view id) {
  for (const Submenu& s : menu.submenus) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace kv::menu
