/*
 * Sorts a page's command call into one of the four gate decisions and supplies the message texts
 * and small helpers the gate's templates use. decide tries the unchecked names first, then the
 * pass for local application commands, and only then the policy, so the earlier cases never depend
 * on a grant.
 */
#include "policy/call_gate.h"

namespace kv {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string command_message(std::string_view subject, std::string_view tail) {
  std::string message = "Command ";
  message.append(subject).append(tail);
  return message;
}

// "plugin:NAME|COMMAND" into NAME and COMMAND; anything after a second "|"
// is not part of the command name.
std::pair<std::string_view, std::string_view> split_plugin_command(std::string_view command) {
  // The command must start with kPluginPrefix, which both uses in decide have tested.
  // "plugin:a|b|c" gives "a" and "b"; "plugin:a" gives "a" and an empty name, because substr with
  // npos takes the whole rest. Both views point into `command`.
  std::string_view rest = command.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  std::string_view plugin = rest.substr(0, bar);
  std::string_view name;
  if (bar != std::string_view::npos) {
    name = rest.substr(bar + 1);
    name = name.substr(0, name.find('|'));
  }
  return {plugin, name};
}

}  // namespace

std::string not_allowed_message(std::string_view command) {
  return command_message(command, " not allowed by ACL");
}

std::string plugin_command_not_found(std::string_view command_name) {
  return command_message(command_name, " not found");
}

std::string app_command_not_found(std::string_view command) {
  return command_message(command, " not found");
}

Error CallGate::scope_error(const Error& conversion) {
  return make_error("error deserializing scope: " + conversion.message);
}

const ScopeLists& CallGate::empty_lists() {
  // command_scope binds a reference to this list when a plugin has no scope of its own, so the
  // object has to outlive the call.
  static const ScopeLists empty;
  return empty;
}

GateDecision CallGate::decide(std::string_view command, std::string_view window_label,
                              std::string_view webview_label, const CallerOrigin& origin) const {
  for (const auto& name : unchecked_) {
    // The whole string must be equal, and an unchecked name without the plugin prefix has no
    // effect.
    if (command != name || !command.starts_with(kPluginPrefix)) continue;
    auto [plugin, command_name] = split_plugin_command(command);
    return GateUnchecked{std::string(plugin), std::string(command_name)};
  }

  const bool is_plugin = command.starts_with(kPluginPrefix);
  // With an application group in the policy, or from a remote page, an application command goes
  // through the lookup below under its bare name.
  if (!is_plugin && origin.is_local() && !policy_.has_app_group) {
    return GateAppCall{std::string(command)};
  }

  // The key looked up is always the whole string: "plugin:opener" without a
  // command name, or one with extra "|" pieces, is simply not granted.
  std::optional<std::vector<CommandGrant>> grants;
  {
    // The lock covers the lookup alone. The grants come back as copies, so they stay usable after
    // it is released, and command_scope can later take the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    grants = check_access(policy_, command, window_label, webview_label, origin);
  }
  if (!grants) return GateReject{not_allowed_message(command)};
  if (!is_plugin) return GateAppCall{std::string(command)};

  auto [plugin, name] = split_plugin_command(command);
  return GatePluginCall{std::string(plugin), std::string(name), std::move(*grants)};
}

}  // namespace kv
