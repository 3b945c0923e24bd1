/*
 * Answers four questions about the application's identity by exact command name; a name it does
 * not know gives nullopt, which is distinct from an error reply.
 */
#include "shell/commands/app.h"

#include "shell/app.h"

namespace kv {

std::optional<CommandReply> handle_app_command(AppHandle& app, const CommandRequest& call) {
  if (call.command == "version") return CommandReply::success(app.package().version.to_string());
  if (call.command == "name") return CommandReply::success(app.package().name);
  if (call.command == "identifier") return CommandReply::success(app.config().identifier);
  if (call.command == "shell_version") return CommandReply::success(std::string(kShellVersion));
  return std::nullopt;
}

}  // namespace kv
