// Resolving a capability (a grant of permission sets to some windows) into
// the tables that the access check and scope retrieval consult.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "policy/policy.h"

namespace kv {

struct Capability {
  GrantContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  // Qualified names of sets or permissions: "core:default", "opener:allow-open-url".
  std::vector<std::string> permissions;
};

// Walks the capability's sets through `policy.catalogue` and adds its effect
// to `granted`, `refused`, `command_scopes` and `plugin_scopes`:
// - every command a reached permission allows gets a grant (one per distinct
//   grant; the same set reached twice adds nothing);
// - every command it denies gets a refused grant of the same form;
// - a scope on a permission that names commands becomes a command scope that
//   its grants refer to; a scope on a permission that names none widens the
//   group's plugin-wide scope.
// A name that resolves to nothing is an error, and the policy is then left
// partly filled: callers discard it.
Result<void> grant_capability(CommandPolicy& policy, const Capability& capability);

}  // namespace kv
