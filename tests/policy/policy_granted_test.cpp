/*
 * Compares what build_command_policy finally grants with a list written out by hand, so that a
 * command cannot become callable, or stop being so, unnoticed. The first test turns the list into
 * full keys and demands equality in both directions, the second looks at the content of each
 * grant, and the third at the tables next to the grants: refusals, command scopes and plugin
 * scopes. Each test builds its own policy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "policy/policy.h"

namespace kv {
namespace {

// The reference: every command the main window's local pages may call,
// written out by plugin, as the shell's documentation lists them.
const std::vector<std::pair<std::string, std::vector<std::string>>> kGrantedByPlugin = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "shell_version", "version"}},
    {"deep-link", {"get_current"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Builds anew on each call and gives the caller its own copy. The check cannot be an ASSERT,
// because the function returns a value.
CommandPolicy built() {
  auto policy = build_command_policy();
  EXPECT_TRUE(policy.ok()) << policy.error().message;
  return std::move(policy).value();
}

TEST(PolicyGranted, HoldsExactlyTheReferenceKeys) {
  std::vector<std::string> expected;
  // Joins plugin and command into the key used for lookups, such as "plugin:app|version". The
  // catalogue's "core:" prefix does not appear: the group "core:app" grants under "plugin:app".
  for (const auto& [plugin, commands] : kGrantedByPlugin) {
    for (const auto& command : commands) expected.push_back("plugin:" + plugin + "|" + command);
  }
  // The policy's keys are read in map order, so the reference is sorted to line up with them.
  std::sort(expected.begin(), expected.end());
  // Guards the reference itself: 8+1+4+5+22+2+8+1+12+4+28 = 95. A line lost from the list shows up
  // here before the comparison.
  ASSERT_EQ(expected.size(), 95u);

  const CommandPolicy policy = built();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy.granted) keys.push_back(key);
  EXPECT_EQ(keys, expected);
}

TEST(PolicyGranted, EveryKeyHasOneLocalGrantForTheMainWindow) {
  // Local pages, the window pattern "main", no web view pattern and no scope number; the
  // comparison below covers all four fields.
  const CommandGrant expected{GrantContext::local(), {"main"}, {}, std::nullopt};
  // The range binds to a member of the returned temporary, which keeps the whole policy alive
  // until the loop ends.
  for (const auto& [key, grants] : built().granted) {
    // front() needs an entry, so a key with an empty list ends the test here.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants.front(), expected) << key;
  }
}

TEST(PolicyGranted, ResolvedTablesBesideTheGrants) {
  const CommandPolicy policy = built();
  EXPECT_TRUE(policy.refused.empty());
  // The one scope in the default sets comes from a permission without commands, so it is filed
  // under its plugin and no command has a scope of its own.
  EXPECT_TRUE(policy.command_scopes.empty());
  EXPECT_FALSE(policy.has_app_group);
  ASSERT_EQ(policy.plugin_scopes.size(), 1u);
  // These are the URLs of the opener's "allow-default-urls", carried over from the catalogue in
  // their stored order.
  const ScopeLists& opener = policy.plugin_scopes.at("opener");
  ASSERT_EQ(opener.allow.size(), 4u);
  const char* urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(opener.allow[i], ScopeValue::object({{"url", urls[i]}})) << i;
  }
  EXPECT_TRUE(opener.deny.empty());
}

}  // namespace
}  // namespace kv
