// The event group: pages subscribe to events of the application's bus, and
// publish on it.
#pragma once

#include <optional>

#include "shell/plugin.h"

namespace kv {

class AppHandle;

std::optional<CommandReply> handle_event_command(AppHandle& app, const CommandRequest& call);

}  // namespace kv
