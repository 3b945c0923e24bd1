// The app group: who this application is.
#pragma once

#include <optional>
#include <string_view>

#include "shell/plugin.h"

namespace kv {

class AppHandle;

// The desktop shell's own version, which pages may ask for separately from
// the application's.
inline constexpr std::string_view kShellVersion = "0.1.0";

std::optional<CommandReply> handle_app_command(AppHandle& app, const CommandRequest& call);

}  // namespace kv
