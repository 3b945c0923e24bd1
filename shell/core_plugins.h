// The shell's own command groups, registered after the program's plugins.
#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.h"

namespace kv {

// Name of the internal group that carries bulk data of page calls.
inline constexpr std::string_view kChannelPluginName = "__kv-channel";

// "path", "event", "window", "webview", "app", "resources", "image", "menu",
// then the internal channel-data group, in that order.
std::vector<std::shared_ptr<Plugin>> make_core_plugins();

}  // namespace kv
