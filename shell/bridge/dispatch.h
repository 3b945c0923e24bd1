// What both transports do with a call once its invoke key is checked: the
// call gate's decision, and running a permitted command on the workers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"
#include "policy/call_gate.h"
#include "shell/bridge/bridge.h"
#include "shell/plugin.h"

namespace kv {

// The calling page's classification from the URL that stands for it.
CallerOrigin classify_caller(std::string_view page_url, const OriginContext& origins);

// What the bridge makes of the gate's decision, the same on both transports:
// a refusal is answered at once with its message, and no argument of the call
// is read; anything else runs a plugin's command.
struct GateRefusal {
  std::string message;
};
struct GateTarget {
  std::string plugin;
  std::string command;
  std::vector<CommandGrant> grants;
  // One of the commands the gate never checks (the channel fetch): it holds
  // no grant, and its argument comes from a header, never from the body.
  bool unchecked = false;
};
using GateOutcome = std::variant<GateRefusal, GateTarget>;
GateOutcome gate_outcome(const GateDecision& decision);

// Runs the command that the gate let through on a worker and hands its reply
// to `reply` on the main thread. Gate rejections and application commands
// are answered at once, also through `reply`. A call that cannot be queued
// any more (the application is going away) gets no reply.
struct CallArgs {
  nlohmann::json args;
  std::optional<std::string> raw;
};
void dispatch_call(const AppHandle& app, const GateDecision& decision, const WebViewLabels& labels,
                   CallArgs args, std::function<void(CommandReply)> reply);

}  // namespace kv
