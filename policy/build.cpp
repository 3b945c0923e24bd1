#include <utility>

#include "policy/catalogue.h"
#include "policy/policy.h"
#include "policy/resolve.h"

namespace kv {

namespace {

// The program's one capability: the main window, for pages of local origin
// only, gets the default sets of the shell and of both plugins. Pages of the
// hosted service are remote and so are granted nothing.
Capability main_window_capability() {
  Capability capability;
  capability.context = GrantContext::local();
  capability.window_patterns = {"main"};
  capability.permissions = {"core:default", "opener:default", "deep-link:default"};
  return capability;
}

}  // namespace

Result<CommandPolicy> build_command_policy() {
  CommandPolicy policy;
  policy.catalogue = build_catalogue();
  if (auto r = grant_capability(policy, main_window_capability()); !r) return r.error();
  policy.has_app_group = false;
  return policy;
}

}  // namespace kv
