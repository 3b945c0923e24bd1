/*
 * Turns a capability into table entries in two phases. A walk through the catalogue first expands
 * the capability's names, through nested sets, into a flat list of distinct permissions. Each
 * permission's commands and scope are then written to the policy's tables. A name that cannot be
 * resolved stops the walk before this call has changed any table.
 */
#include "policy/resolve.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace kv {

namespace {

// `permission` points into the catalogue, so that entry must outlive the list; the granting phase
// writes to the other tables and leaves the catalogue alone.
struct Reached {
  std::string group;
  const PermissionDef* permission;
};

// Collects the permissions a name reaches, in order, each once.
class Walker {
 public:
  explicit Walker(const OrderedMap<PermissionGroup>& catalogue) : catalogue_(catalogue) {}

  Result<void> qualified(std::string_view name) {
    // The last colon splits the name, because a group name may hold colons itself:
    // "core:path:default" gives group "core:path" and id "default".
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) {
      return make_error("permission name without a group: " + std::string(name));
    }
    return local(name.substr(0, colon), name.substr(colon + 1), name);
  }

  std::vector<Reached> take() { return std::move(reached_); }

 private:
  Result<void> local(std::string_view group_name, std::string_view id, std::string_view shown) {
    const auto group = catalogue_.find(group_name);
    if (group == catalogue_.end()) {
      return make_error("unknown permission group in " + std::string(shown));
    }
    const PermissionGroup& g = group->second;
    // The order settles an id with several meanings: the default set wins, then a named set, then
    // a permission. In a group without a default set, "default" is still looked up in the other
    // two.
    if (id == "default" && g.default_set) return set(group->first, *g.default_set);
    if (auto s = g.sets.find(id); s != g.sets.end()) return set(group->first, s->second);
    if (auto p = g.permissions.find(id); p != g.permissions.end()) {
      if (seen_permissions_.insert({group->first, p->first}).second) {
        reached_.push_back({group->first, &p->second});
      }
      return success();
    }
    return make_error("unknown permission " + std::string(shown));
  }

  Result<void> set(const std::string& group, const PermissionSetDef& set) {
    // A set reached again (or a set that includes itself) adds nothing new.
    if (!seen_sets_.insert({group, set.identifier}).second) return success();
    for (const auto& member : set.members) {
      // A member without a colon belongs to the set's own group; a qualified one may lead into
      // another group.
      auto r =
          member.find(':') == std::string::npos ? local(group, member, member) : qualified(member);
      if (!r) return r;
    }
    return success();
  }

  const OrderedMap<PermissionGroup>& catalogue_;
  std::set<std::pair<std::string, std::string>> seen_sets_;
  std::set<std::pair<std::string, std::string>> seen_permissions_;
  std::vector<Reached> reached_;
};

void add_grant(OrderedMap<std::vector<CommandGrant>>& table, std::string key,
               const CommandGrant& grant) {
  auto& grants = table[std::move(key)];
  // Equality covers context, patterns and scope_ref, so grants that differ in any of these stay
  // side by side.
  if (std::find(grants.begin(), grants.end(), grant) == grants.end()) grants.push_back(grant);
}

}  // namespace

Result<void> grant_capability(CommandPolicy& policy, const Capability& capability) {
  Walker walker(policy.catalogue);
  for (const auto& name : capability.permissions) {
    if (auto r = walker.qualified(name); !r) return r;
  }
  for (const auto& [group, permission] : walker.take()) {
    const std::string plugin = plugin_name_of_group(group);
    CommandGrant grant{capability.context, capability.window_patterns, capability.webview_patterns,
                       std::nullopt};
    const bool names_commands =
        !permission->allow_commands.empty() || !permission->deny_commands.empty();
    if (permission->scope) {
      if (names_commands) {
        // The map is ordered, so its last key is the highest id in use: an empty map gives 1, and
        // ids 1 and 2 give 3. Scopes added by earlier calls keep their ids.
        const uint64_t id =
            policy.command_scopes.empty() ? 1 : policy.command_scopes.rbegin()->first + 1;
        policy.command_scopes.emplace(id, *permission->scope);
        grant.scope_ref = id;
      } else {
        auto& lists = policy.plugin_scopes[plugin];
        lists.allow.insert(lists.allow.end(), permission->scope->allow.begin(),
                           permission->scope->allow.end());
        lists.deny.insert(lists.deny.end(), permission->scope->deny.begin(),
                          permission->scope->deny.end());
      }
    }
    for (const auto& command : permission->allow_commands) {
      add_grant(policy.granted, command_key(plugin, command), grant);
    }
    for (const auto& command : permission->deny_commands) {
      add_grant(policy.refused, command_key(plugin, command), grant);
    }
  }
  return success();
}

}  // namespace kv
