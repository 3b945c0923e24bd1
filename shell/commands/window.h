// The window and web-view groups: what a page may read about its window and
// web view, and the maximise toggle of drag regions. Each command acts on the
// calling window, or on the one named by a "label" argument.
#pragma once

#include <optional>

#include "shell/plugin.h"

namespace kv {

class AppHandle;

std::optional<CommandReply> handle_window_command(AppHandle& app, const CommandRequest& call);
std::optional<CommandReply> handle_webview_command(AppHandle& app, const CommandRequest& call);

}  // namespace kv
