/*
 * Tests grant_capability, which expands the permission and set names of a capability and writes
 * the outcome into the policy's tables. The fixture provides a catalogue of two small groups with
 * nothing granted yet; each test grants one capability on its own copy and then reads granted,
 * refused, command_scopes and plugin_scopes. The sets refer to each other and to themselves, so
 * the walk must remember where it has been in order to end.
 */
#include <gtest/gtest.h>

#include "policy/policy.h"
#include "policy/resolve.h"

namespace kv {
namespace {

PermissionDef permission(std::string id, std::vector<std::string> allow,
                         std::vector<std::string> deny = {},
                         std::optional<ScopeLists> scope = std::nullopt) {
  PermissionDef p;
  p.identifier = std::move(id);
  p.allow_commands = std::move(allow);
  p.deny_commands = std::move(deny);
  p.scope = std::move(scope);
  return p;
}

// Two groups, a set that names a set of the other group, a scoped command
// permission, a plugin-wide scope and a denial.
CommandPolicy fixture() {
  CommandPolicy policy;
  PermissionGroup fs;
  // The map key repeats the identifier, as it does in the real catalogue.
  fs.permissions["allow-read"] = permission("allow-read", {"read"});
  fs.permissions["allow-write"] =
      permission("allow-write", {"write"}, {}, ScopeLists{{"/tmp/*"}, {"/tmp/secret"}});
  fs.permissions["deny-delete"] = permission("deny-delete", {}, {"delete"});
  // A scope without any command: granting it adds to the scope of the whole plugin.
  fs.permissions["home-scope"] = permission("home-scope", {}, {}, ScopeLists{{"/home/*"}, {}});
  // This set names the default set of "core:x", and that one names "fs:default" back, which makes
  // a cycle between groups.
  fs.default_set = PermissionSetDef{"default", "", {"allow-read", "home-scope", "core:x:default"}};
  // The set lists itself, the shortest possible cycle. Its members carry no group name and are
  // looked up in the set's own group.
  fs.sets["writer"] = PermissionSetDef{"writer", "", {"allow-write", "deny-delete", "writer"}};
  policy.catalogue["fs"] = std::move(fs);
  PermissionGroup x;
  x.permissions["allow-ping"] = permission("allow-ping", {"ping"});
  x.default_set = PermissionSetDef{"default", "", {"allow-ping", "fs:default"}};
  policy.catalogue["core:x"] = std::move(x);
  return policy;
}

// Sets both a window and a web view pattern, so tests can see that each list reaches its own field
// of the grant.
Capability capability(std::vector<std::string> permissions) {
  return Capability{GrantContext::local(), {"main"}, {"view"}, std::move(permissions)};
}

TEST(GrantCapability, WalksNestedSetsOnceEach) {
  CommandPolicy policy = fixture();
  // Both sets are asked for and each also includes the other, so "read" and "ping" can be reached
  // twice; one grant apiece shows that repeats are skipped.
  ASSERT_TRUE(grant_capability(policy, capability({"fs:default", "core:x:default"})));
  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy.granted) {
    keys.push_back(key);
    EXPECT_EQ(grants.size(), 1u) << key;
  }
  // The group "core:x" grants under "plugin:x", without the "core:" prefix.
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:fs|read", "plugin:x|ping"}));
  EXPECT_EQ(policy.granted.at("plugin:x|ping").front().webview_patterns,
            std::vector<std::string>{"view"});
  EXPECT_EQ(policy.plugin_scopes.at("fs"), (ScopeLists{{"/home/*"}, {}}));
  EXPECT_TRUE(policy.refused.empty());
}

TEST(GrantCapability, ScopedCommandsReferToACommandScopeAndDenialsAreRefused) {
  CommandPolicy policy = fixture();
  ASSERT_TRUE(grant_capability(policy, capability({"fs:writer"})));
  const auto& write = policy.granted.at("plugin:fs|write");
  ASSERT_EQ(write.size(), 1u);
  // The number is dereferenced in the next statement as a key into command_scopes, so it must be
  // present.
  ASSERT_TRUE(write.front().scope_ref.has_value());
  EXPECT_EQ(policy.command_scopes.at(*write.front().scope_ref),
            (ScopeLists{{"/tmp/*"}, {"/tmp/secret"}}));
  ASSERT_EQ(policy.refused.count("plugin:fs|delete"), 1u);
  EXPECT_FALSE(policy.granted.contains("plugin:fs|delete"));
  // A denial fills only the refused table; without a grant the command stays closed anyway.
  EXPECT_FALSE(check_access(policy, "plugin:fs|delete", "main", "view", CallerOrigin::local()));
}

TEST(GrantCapability, UnknownNamesAreErrors) {
  // In turn: no such permission in a known group, no such group, a name without a group, and
  // "core", which is not a group here although "core:x" is.
  for (const char* name : {"fs:nothing", "nogroup:default", "unqualified", "core:default"}) {
    CommandPolicy policy = fixture();
    const auto result = grant_capability(policy, capability({name}));
    EXPECT_FALSE(result.ok()) << name;
  }
}

}  // namespace
}  // namespace kv
