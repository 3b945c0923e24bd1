// The application menu as plain data, free of any toolkit: each platform
// backend renders it (a menu bar on macOS, a GMenuModel on Linux).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv::menu {

// Identifiers of the two submenus the shell marks after building the menu;
// counter identifiers are decimal texts, so these never collide with them.
inline constexpr std::string_view kWindowMenuId = "__kv_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__kv_help_menu__";

// Modifier flags, as AppKit names them; a backend maps Command to its own
// primary modifier.
enum ModifierFlag : uint8_t {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kOption = 1u << 2,
  kCommand = 1u << 3,
};

struct Shortcut {
  std::string key;        // the key's character, lower case: "q", "z"
  uint8_t modifiers = 0;  // ModifierFlag bits
  bool operator==(const Shortcut&) const = default;
};

struct AboutMetadata {
  std::string name;
  std::string version;
  std::optional<std::string> copyright;
  std::vector<std::string> authors;
  bool operator==(const AboutMetadata&) const = default;
};

enum class PredefinedKind {
  kAbout,
  kHide,
  kHideOthers,
  kQuit,
  kCloseWindow,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kToggleFullScreen,
  kMinimize,
  kZoom,
};

// A standard item: choosing it sends `action` (an AppKit selector) along the
// responder chain; About has no selector, the menu layer shows the About
// panel from `about` instead.
struct PredefinedItem {
  PredefinedKind kind;
  std::string title;
  std::optional<Shortcut> shortcut;
  bool enabled = true;
  std::string action;
  std::string id;
  std::optional<AboutMetadata> about;
};

struct Separator {};

struct Item;

struct Submenu {
  std::string title;
  bool enabled = true;
  std::string id;
  std::vector<Item> items;
  // The system fills this submenu with its services (macOS only).
  bool is_services = false;
};

struct Item {
  std::variant<PredefinedItem, Separator, Submenu> value;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The next identifier of the process-wide counter, as decimal text; safe to
// call from any thread, never repeats.
std::string next_menu_id();

// The standard menu. The application submenu is titled with `about.name`;
// `app_name` is the running application's name as the operating system
// reports it (empty if none) and composes "About …", "Hide …" and "Quit …".
Menu build_default_menu(const AboutMetadata& about, std::string_view app_name);

// The top-level submenu with identifier `id`, or null.
const Submenu* find_submenu(const Menu& menu, std::string_view id);

}  // namespace kv::menu
