// The decisions of the bridge's two transports, as pure functions of what a
// page sent: no toolkit, no threads, no output. The native end (bridge_ipc,
// bridge_message) runs what they decide; tests and fuzzers call them alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "policy/call_gate.h"
#include "policy/caller_origin.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/dispatch.h"
#include "shell/plugin.h"

namespace kv {

// What the decisions read besides the page's input.
struct BridgeInputs {
  std::string_view invoke_key;
  const OriginContext& origins;
  const CallGate& gate;
};

// ---- the IPC scheme -----------------------------------------------------------

// A call that goes to a command: a plugin call, or the channel-fetch command.
struct IpcCommand {
  GateDecision decision;
  CallArgs args;
};
// A call with a wrong invoke key: no answer, only the (throttled)
// standard-error line naming the command. The request is finished at once
// with ipc_dropped(), so that nothing of it is held.
struct IpcUnanswered {
  std::string command;
};
// A call the gate refused: answered with `response`; `command` is what the
// page named, which the backend may tell the user of (Backend::call_refused).
struct IpcRefused {
  std::string command;
  IpcResponse response;
};
using IpcOutcome = std::variant<IpcResponse, IpcUnanswered, IpcCommand, IpcRefused>;

// One request of the IPC scheme. Everything is decided from the method, the
// path and the headers first; `request.read_body` is called at most once,
// only for a call that goes to a plugin command, and is asked for no more
// than limits::kMaxRequestBody + 1 bytes. The channel-fetch command, which
// any page may call, takes its channel id from the KV-Channel-Id header and
// never has its body read: reading a Blob body crashes WebKit.
IpcOutcome decide_ipc_request(const IpcRequest& request, const BridgeInputs& inputs);

// The answer that carries a command's reply (or an error) to the page.
IpcResponse ipc_answer(const CommandReply& reply);

// What finishes a dropped request: status 403, no body, and the response mark
// "dropped", on which the page's transport runs neither callback and does not
// send the call again over the message channel. A failed load would make it
// do just that, and a call the shell dropped must not come back another way.
IpcResponse ipc_dropped();

// ---- the native message channel -----------------------------------------------

// Dropped without an answer: malformed, oversized, not bound to the current
// document, or without the right key. `wrong_key_command` is set for the last
// one (it gets the throttled standard-error line).
struct ChannelDropped {
  std::optional<std::string> wrong_key_command;
};
// Answered at once (a refusal), through the page's callback `id`.
struct ChannelAnswer {
  uint32_t id = 0;
  CommandReply reply;
  std::string refused_command;  // the command the gate refused, if it was one
};
struct ChannelCommand {
  GateDecision decision;
  CallArgs args;
  uint32_t callback = 0;
  uint32_t error = 0;
};
using ChannelOutcome = std::variant<ChannelDropped, ChannelAnswer, ChannelCommand>;

// One record of the message channel. `sender_url` is the address of the
// document that posted it, as the bridge's isolated world saw it;
// `document_url` the address of the document the web view has committed.
// A record whose sender is not that document is dropped; the key is checked
// while the record is scanned, before any value of it is built.
ChannelOutcome decide_channel_record(std::string_view text, std::string_view sender_url,
                                     std::string_view document_url, const WebViewLabels& labels,
                                     const BridgeInputs& inputs);

}  // namespace kv
