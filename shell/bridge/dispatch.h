// What both transports do with a call once its invoke key is checked: the
// call gate's decision, and running a permitted command on the workers.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/url.h"
#include "policy/call_gate.h"
#include "shell/bridge/bridge.h"
#include "shell/plugin.h"

namespace kv {

// The calling page's classification from the URL that stands for it.
CallerOrigin classify_caller(std::string_view page_url, const OriginContext& origins);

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
