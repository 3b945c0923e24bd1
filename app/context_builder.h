// Builds the application context: configuration, policy, assets and icon.
#pragma once

#include "base/result.h"
#include "shell/context.h"

namespace kv {

Result<Context> build_application_context();

}  // namespace kv
