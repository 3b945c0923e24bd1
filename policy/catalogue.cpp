/*
 * Builds the catalogue of permission groups from the constant tables below. build_catalogue turns
 * each row of kGroups into a group: every listed command gets its allow and deny permission
 * through add_command, and the default set collects the allow identifiers plus any extra members.
 * The opener's URL scope belongs to no command, so it is added after the loop. Adding a command
 * normally means editing only its table.
 */
#include "policy/catalogue.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace kv {

namespace {

using Names = std::span<const std::string_view>;

// One group as written: the commands its default set allows, in the set's
// order; the commands that have permissions but stay outside the default set;
// and further default-set members that are not a command's allow-permission.
// Every command gets exactly an "allow-" and a "deny-" permission.
struct GroupRow {
  std::string_view name;
  // These spans do not own their names; they view constant arrays of static storage, which outlive
  // every row.
  Names default_commands;
  Names other_commands;
  // Copied into the set verbatim, without passing through permission_id, so each string must
  // already be in its final form.
  Names extra_default_members;
};

// Each member refers to another group's default set. A new "core:" row in kGroups becomes part of
// "core:default" only when it is also listed here.
constexpr std::string_view kCoreDefault[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

constexpr std::string_view kAppDefault[] = {
    "version",         "name",
    "shell_version",   "identifier",
    "bundle_type",     "register_listener",
    "remove_listener", "supports_multiple_windows",
};
// These get permissions too, but a capability that lists only default sets does not receive them;
// it has to name "allow-app-hide" and the like itself.
constexpr std::string_view kAppOther[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility",
};

constexpr std::string_view kEventDefault[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageDefault[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Command names need to be distinct only within a group: "set_icon" also occurs in the tray and
// window tables, and each group keeps its own permission for it.
constexpr std::string_view kMenuDefault[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view kPathDefault[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};

constexpr std::string_view kResourcesDefault[] = {"close"};

constexpr std::string_view kTrayDefault[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view kWebviewDefault[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};
constexpr std::string_view kWebviewOther[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

// "internal_toggle_maximize" is a default command while "toggle_maximize" is in kWindowOther. They
// are separate permissions, and allowing one does not allow the other.
constexpr std::string_view kWindowDefault[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};
// Moving a name from here into kWindowDefault grants it to the main window at once, since that
// window's capability includes "core:default".
constexpr std::string_view kWindowOther[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

constexpr std::string_view kDeepLinkDefault[] = {"get_current"};
constexpr std::string_view kDeepLinkOther[] = {"is_registered", "register", "unregister"};

// With "open_path" kept out of the default set, "opener:default" lets a page open addresses and
// reveal items but not call the path command.
constexpr std::string_view kOpenerDefault[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view kOpenerOther[] = {"open_path"};
// The same identifier is used in opener_default_urls and as the key added in build_catalogue; the
// three must stay equal for the set member to name that permission.
constexpr std::string_view kOpenerExtra[] = {"allow-default-urls"};

// Columns are the group name, default commands, other commands and extra members. "core" lists no
// commands, so it gets no permissions of its own and serves only as a set of sets.
constexpr GroupRow kGroups[] = {
    {"core", {}, {}, kCoreDefault},
    {"core:app", kAppDefault, kAppOther, {}},
    {"core:event", kEventDefault, {}, {}},
    {"core:image", kImageDefault, {}, {}},
    {"core:menu", kMenuDefault, {}, {}},
    {"core:path", kPathDefault, {}, {}},
    {"core:resources", kResourcesDefault, {}, {}},
    {"core:tray", kTrayDefault, {}, {}},
    {"core:webview", kWebviewDefault, kWebviewOther, {}},
    {"core:window", kWindowDefault, kWindowOther, {}},
    {"deep-link", kDeepLinkDefault, kDeepLinkOther, {}},
    {"opener", kOpenerDefault, kOpenerOther, kOpenerExtra},
};

// Addresses the opener may hand to the system: web, mail and telephone.
constexpr std::string_view kOpenerDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Underscores are replaced only after the prefix, so "allow-" and "reveal_item_in_dir" give
// "allow-reveal-item-in-dir".
std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id.append(command);
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

// Only the identifiers take hyphens; the command lists keep the original spelling, such as
// "open_url", which is what a page calls. Each identifier is copied into its definition before the
// string is moved into the map as the key.
void add_command(PermissionGroup& group, std::string_view command) {
  auto allow = permission_id("allow-", command);
  auto deny = permission_id("deny-", command);
  PermissionDef allows;
  allows.identifier = allow;
  allows.allow_commands.emplace_back(command);
  PermissionDef denies;
  denies.identifier = deny;
  denies.deny_commands.emplace_back(command);
  group.permissions.emplace(std::move(allow), std::move(allows));
  group.permissions.emplace(std::move(deny), std::move(denies));
}

// This permission carries a scope and no command, so it allows no call by itself and works
// together with "allow-open-url". Its entries have no `app`, which opener_scope_entry reads as
// kUnnamed: "tel:123" matches "tel:*" when no program is named, but not when the call names one.
PermissionDef opener_default_urls() {
  ScopeLists scope;
  for (auto pattern : kOpenerDefaultUrls) {
    scope.allow.push_back(ScopeValue::object({{"url", std::string(pattern)}}));
  }
  PermissionDef permission;
  permission.identifier = "allow-default-urls";
  permission.scope = std::move(scope);
  return permission;
}

}  // namespace

OrderedMap<PermissionGroup> build_catalogue() {
  OrderedMap<PermissionGroup> catalogue;
  for (const GroupRow& row : kGroups) {
    PermissionGroup group;
    PermissionSetDef set;
    set.identifier = "default";
    // For the opener this is 2 + 1 = 3 members: "allow-open-url", "allow-reveal-item-in-dir" and
    // "allow-default-urls".
    set.members.reserve(row.default_commands.size() + row.extra_default_members.size());
    for (auto command : row.default_commands) {
      add_command(group, command);
      set.members.push_back(permission_id("allow-", command));
    }
    // These commands become permissions without joining the set. The opener's three commands thus
    // yield six permissions, and the URL scope below is the seventh.
    for (auto command : row.other_commands) add_command(group, command);
    for (auto member : row.extra_default_members) set.members.emplace_back(member);
    group.default_set = std::move(set);
    catalogue.emplace(row.name, std::move(group));
  }
  // Relies on the "opener" row in kGroups, so renaming that row means changing this lookup as
  // well.
  auto& opener = catalogue.at("opener");
  opener.permissions.emplace("allow-default-urls", opener_default_urls());
  return catalogue;
}

}  // namespace kv
