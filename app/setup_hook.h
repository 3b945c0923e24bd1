// The program's plugins and its set-up hook.
#pragma once

#include <memory>
#include <vector>

#include "shell/app.h"
#include "shell/plugin.h"

namespace kv {

// In registration order.
std::vector<std::shared_ptr<Plugin>> program_plugins();

Result<void> program_setup_hook(AppHandle& app);

}  // namespace kv
