// The program's plugins and its set-up hook.
#pragma once

#include <memory>
#include <vector>

#include "shell/app.h"
#include "shell/plugin.h"

namespace kv {

// In registration order: the external opener with its link-click script on,
// then the deep-link receiver.
std::vector<std::shared_ptr<Plugin>> program_plugins();

// Subscribes the deep-link dispatcher to the receiver's notification for the
// life of the application. Panics when the receiver's state is missing.
Result<void> program_setup_hook(AppHandle& app);

}  // namespace kv
