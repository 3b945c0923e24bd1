/*
 * Pins the permission catalogue of the built policy, the table of groups from which grants are
 * later resolved. One static policy is built on first use and read by all the tests. They work
 * from the outside in: group names and totals, then the shape each permission must have, then
 * sample entries and counts per group, and last the one scoped permission and the order of the
 * default sets. A change to the stored catalogue therefore has to be matched here, usually in
 * several tests at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "policy/policy.h"

namespace kv {
namespace {

// The lambda runs once, so the build and its check happen on the first call only, inside whichever
// test comes first.
const CommandPolicy& policy() {
  static const CommandPolicy p = [] {
    auto built = build_command_policy();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda must
    // return a policy. The message is read only when the check fails, so error() is not touched
    // after a good build.
    EXPECT_TRUE(built.ok()) << built.error().message;
    return std::move(built).value();
  }();
  return p;
}

// The total is the sum of the counts in PermissionCountsPerGroup: 30+8+10+44+16+2+24+36+156+8+7 =
// 341, with "core" adding none.
TEST(PolicyCatalogue, HoldsTwelveGroupsAndThreeHundredFortyOnePermissions) {
  const std::vector<std::string> expected_groups = {
      "core",           "core:app",  "core:event",   "core:image",  "core:menu", "core:path",
      "core:resources", "core:tray", "core:webview", "core:window", "deep-link", "opener"};
  std::vector<std::string> groups;
  std::size_t permissions = 0;
  // Names are gathered in the catalogue's own iteration order and compared with a list in name
  // order, so this also depends on the catalogue iterating sorted by name.
  for (const auto& [name, group] : policy().catalogue) {
    groups.push_back(name);
    permissions += group.permissions.size();
    // Stops the test here if the set is absent, since the next two lines dereference it.
    ASSERT_TRUE(group.default_set.has_value()) << name;
    EXPECT_EQ(group.default_set->identifier, "default");
    EXPECT_EQ(group.default_set->description, "");
    EXPECT_TRUE(group.sets.empty()) << name;
    EXPECT_FALSE(group.scope_schema.has_value()) << name;
  }
  EXPECT_EQ(groups, expected_groups);
  EXPECT_EQ(permissions, 341u);
  // "core" grants nothing by itself; it has just a default set that points at the defaults of the
  // other core groups.
  EXPECT_TRUE(policy().catalogue.at("core").permissions.empty());
}

// Every permission but the opener's URL list is an allow/deny pair for one
// command, without scope or other attributes.
TEST(PolicyCatalogue, EveryCommandHasAnAllowAndADenyPermission) {
  for (const auto& [name, group] : policy().catalogue) {
    for (const auto& [id, permission] : group.permissions) {
      // The map key and the identifier stored inside the permission are two copies of one name and
      // must agree.
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.platforms.has_value()) << id;
      EXPECT_FALSE(permission.version.has_value()) << id;
      EXPECT_FALSE(permission.description.has_value()) << id;
      // Placed after the attribute checks, which hold for this permission too, and before the
      // checks on scope and commands, which do not: it has a scope and names no command.
      if (name == "opener" && id == "allow-default-urls") continue;
      EXPECT_FALSE(permission.scope.has_value()) << name << " " << id;
      const bool allow = id.starts_with("allow-");
      // The prefix of the id decides which list must hold the command; the opposite list must be
      // empty, so that an "allow-" entry cannot also deny.
      const auto& named = allow ? permission.allow_commands : permission.deny_commands;
      const auto& other = allow ? permission.deny_commands : permission.allow_commands;
      ASSERT_EQ(named.size(), 1u) << name << " " << id;
      EXPECT_TRUE(other.empty()) << name << " " << id;
      // Rebuilds the id from the command: "set_title" becomes "set-title", and with the prefix
      // "allow-set-title". Ids use hyphens where commands use underscores.
      std::string command = named.front();
      std::replace(command.begin(), command.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + command);
      const std::string partner = (allow ? "deny-" : "allow-") + command;
      // Each half of a pair looks for the other, so a lone allow or a lone deny fails.
      EXPECT_TRUE(group.permissions.contains(partner)) << name << " " << partner;
    }
  }
}

// Spells out some pairs of id and command by hand. The test above derives one from the other and
// would not notice a command missing together with both its permissions.
TEST(PolicyCatalogue, SamplesOfEachGroup) {
  struct Case {
    const char* group;
    const char* permission;
    const char* command;
  };
  const Case cases[] = {
      {"core:app", "allow-shell-version", "shell_version"},
      {"core:app", "deny-set-dock-visibility", "set_dock_visibility"},
      {"core:app", "allow-fetch-data-store-identifiers", "fetch_data_store_identifiers"},
      {"core:event", "deny-emit-to", "emit_to"},
      {"core:image", "allow-from-bytes", "from_bytes"},
      {"core:menu", "allow-set-as-window-menu", "set_as_window_menu"},
      {"core:menu", "deny-set-as-help-menu-for-nsapp", "set_as_help_menu_for_nsapp"},
      {"core:path", "allow-resolve-directory", "resolve_directory"},
      {"core:resources", "deny-close", "close"},
      {"core:tray", "allow-set-show-menu-on-left-click", "set_show_menu_on_left_click"},
      {"core:webview", "allow-set-webview-zoom", "set_webview_zoom"},
      {"core:webview", "deny-internal-toggle-devtools", "internal_toggle_devtools"},
      {"core:window", "allow-set-title", "set_title"},
      {"core:window", "deny-set-visible-on-all-workspaces", "set_visible_on_all_workspaces"},
      {"deep-link", "allow-unregister", "unregister"},
      {"opener", "allow-open-path", "open_path"},
      {"opener", "deny-reveal-item-in-dir", "reveal_item_in_dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.permission);
    const auto& group = policy().catalogue.at(c.group);
    const auto it = group.permissions.find(c.permission);
    // it->second is read below, so a missing permission has to end the test here.
    ASSERT_NE(it, group.permissions.end());
    const bool allow = std::string_view(c.permission).starts_with("allow-");
    EXPECT_EQ(allow ? it->second.allow_commands : it->second.deny_commands,
              std::vector<std::string>{c.command});
  }
  // The group's own commands only: the window's set_title is not the tray's.
  EXPECT_FALSE(policy().catalogue.at("core:event").permissions.contains("allow-set-title"));
}

// Counts are even because commands come in allow/deny pairs. The opener has 7: three commands give
// 6, and the URL list "allow-default-urls" is the odd one.
TEST(PolicyCatalogue, PermissionCountsPerGroup) {
  const std::pair<const char*, std::size_t> counts[] = {
      {"core:app", 30},     {"core:event", 8},     {"core:image", 10}, {"core:menu", 44},
      {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},  {"core:webview", 36},
      {"core:window", 156}, {"deep-link", 8},      {"opener", 7},
  };
  for (const auto& [group, count] : counts) {
    EXPECT_EQ(policy().catalogue.at(group).permissions.size(), count) << group;
  }
}

TEST(PolicyCatalogue, OpenerDefaultUrlsCarriesTheUrlScope) {
  const auto& permission = policy().catalogue.at("opener").permissions.at("allow-default-urls");
  // With no command in either list, the scope belongs to the plugin as a whole and not to one
  // call.
  EXPECT_TRUE(permission.allow_commands.empty());
  EXPECT_TRUE(permission.deny_commands.empty());
  ASSERT_TRUE(permission.scope.has_value());
  // Both sides are parsed values, so spacing in the stored JSON would not matter, but the order of
  // the four entries does.
  const std::vector<ScopeValue> expected = {
      ScopeValue::parse(R"({"url":"mailto:*"})"), ScopeValue::parse(R"({"url":"tel:*"})"),
      ScopeValue::parse(R"({"url":"http://*"})"), ScopeValue::parse(R"({"url":"https://*"})")};
  EXPECT_EQ(permission.scope->allow, expected);
  EXPECT_TRUE(permission.scope->deny.empty());
}

// Vectors compare element by element, so a set with the right members in another order fails as
// well.
TEST(PolicyCatalogue, DefaultSetsKeepTheirStoredOrder) {
  using Members = std::vector<std::string>;
  // Members here are full names of group and set. Group names contain a colon themselves, so the
  // last colon is the divider: "core:path:default" is the set "default" of the group "core:path".
  EXPECT_EQ(policy().catalogue.at("core").default_set->members,
            (Members{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(policy().catalogue.at("core:app").default_set->members,
            (Members{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                     "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                     "allow-supports-multiple-windows"}));
  EXPECT_EQ(policy().catalogue.at("core:path").default_set->members,
            (Members{"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
                     "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}));
  // "allow-open-path" exists in the group but is left out here, which is why the policy does not
  // grant open_path.
  EXPECT_EQ(policy().catalogue.at("opener").default_set->members,
            (Members{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(policy().catalogue.at("deep-link").default_set->members,
            (Members{"allow-get-current"}));
  const auto& window = policy().catalogue.at("core:window").default_set->members;
  // The size is asserted first so that index 17 and back() are valid. The long list is only
  // sampled, at its first, eighteenth and last entries.
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[17], "allow-title");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

}  // namespace
}  // namespace kv
