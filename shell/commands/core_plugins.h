// The shell's own command groups, registered after the program's plugins.
#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.h"

namespace kv {

// Name of the internal group that carries bulk data of page calls.
inline constexpr std::string_view kChannelPluginName = "__kv-channel";

// The command that hands a page the data queued on one of its channels. It
// carries nothing a page could not already see, and pages of every origin
// need it, so the call gate is told never to check it.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__kv-channel|fetch";

// "path", "event", "window", "webview", "app", "resources", "image", "menu",
// then the internal channel-data group, in that order.
std::vector<std::shared_ptr<Plugin>> make_core_plugins();

}  // namespace kv
