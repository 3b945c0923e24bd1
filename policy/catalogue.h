// The compiled-in catalogue of permissions: one group for each area of the
// shell and one for each plugin, each with its default set.
#pragma once

#include "policy/policy.h"

namespace kv {

OrderedMap<PermissionGroup> build_catalogue();

}  // namespace kv
