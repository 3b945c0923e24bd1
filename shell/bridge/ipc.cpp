// The IPC scheme transport: one POST request per call.
#include <variant>

#include "base/ascii.h"
#include "base/percent.h"
#include "policy/invoke_key.h"
#include "shell/app.h"
#include "shell/bridge/bounded_json.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/callback_id.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/json.h"
#include "shell/bridge/requests.h"
#include "shell/limits.h"

namespace kv {
namespace {

constexpr std::string_view kInvokeKeyHeader = "KV-Invoke-Key";
constexpr std::string_view kCallbackHeader = "KV-Callback";
constexpr std::string_view kErrorHeader = "KV-Error";
constexpr std::string_view kResponseHeader = "KV-Response";
constexpr std::string_view kChannelIdHeader = "KV-Channel-Id";

// Pages of any origin, the service's included, must be able to read an
// answer and its mark, or a refused call would look like a broken transport.
void add_cors(IpcResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
}

void set_body(IpcResponse& response, std::string content_type, std::string body) {
  // WebKit hands the page only the headers it is given: the content type has
  // to be among them as well, or the page cannot tell JSON from bytes.
  response.headers.emplace_back("Content-Type", content_type);
  response.content_type = std::move(content_type);
  response.body = std::move(body);
}

IpcResponse preflight() {
  IpcResponse response;
  add_cors(response);
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  response.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
  return response;
}

IpcResponse method_not_allowed() {
  IpcResponse response{405, "Method Not Allowed", {}, {}, {}};
  add_cors(response);
  response.headers.emplace_back("Allow", "POST, OPTIONS");
  set_body(response, "text/plain", "only POST and OPTIONS are allowed");
  return response;
}

IpcResponse error_answer(std::string message) {
  return ipc_answer(CommandReply::failure(std::move(message)));
}

// nullopt when the id is fine; else the answer naming the header.
std::optional<std::string> check_id(const HeaderList& headers, std::string_view name) {
  const std::string* text = find_header(headers, name);
  if (!text) return "missing " + std::string(name) + " header";
  if (!callback_id_from_text(*text)) return "invalid " + std::string(name) + " header";
  return std::nullopt;
}

// The caller is the frame that made the request, named by its Origin header
// (never the top page, which may be another site). The Referer of the same
// origin gives the frame's full address, which remote grants match against.
Result<CallerOrigin> caller_of(const std::string& origin, const HeaderList& headers,
                               const OriginContext& origins) {
  if (origin == "null") return CallerOrigin::remote("null");
  auto origin_url = Url::parse(origin);
  if (!origin_url) return make_error("invalid Origin header");
  if (const std::string* referer = find_header(headers, "Referer")) {
    if (auto referer_url = Url::parse(*referer);
        referer_url && same_origin(*referer_url, *origin_url)) {
      return classify_origin(*referer_url, origins);
    }
  }
  return classify_origin(*origin_url, origins);
}

std::string command_of(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  return percent_decode(path);
}

std::string content_type_of(const HeaderList& headers) {
  std::string type;
  if (const std::string* value = find_header(headers, "Content-Type")) {
    type = value->substr(0, value->find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    type = ascii::to_lower(type);
  }
  return type;
}

Result<CallArgs> read_args(const IpcRequest& request) {
  if (!request.read_body) return CallArgs{nullptr, std::nullopt};
  auto body = request.read_body(limits::kMaxRequestBody + 1);
  if (!body) return body.error();
  if (body->size() > limits::kMaxRequestBody) {
    return make_error("request body larger than " + std::to_string(limits::kMaxRequestBody) +
                      " bytes");
  }
  if (content_type_of(request.headers) == "application/octet-stream") {
    return CallArgs{nullptr, std::move(*body)};
  }
  if (body->empty()) return CallArgs{nullptr, std::nullopt};
  switch (scan_json(*body)) {
    case JsonScan::kTooDeep:
      return make_error("JSON body nested deeper than " + std::to_string(limits::kMaxJsonDepth) +
                        " levels");
    case JsonScan::kInvalid:
      return make_error("invalid JSON body");
    case JsonScan::kOk:
      break;
  }
  auto args = nlohmann::json::parse(*body, nullptr, false);
  if (args.is_discarded()) return make_error("invalid JSON body");
  return CallArgs{std::move(args), std::nullopt};
}

// The channel-fetch command's one argument, from its header: its body is
// never read, since any page may call it (and a Blob body crashes WebKit).
Result<CallArgs> channel_fetch_args(const HeaderList& headers) {
  const std::string* text = find_header(headers, kChannelIdHeader);
  if (!text) return make_error("missing " + std::string(kChannelIdHeader) + " header");
  const auto id = callback_id_from_text(*text);
  if (!id) return make_error("invalid " + std::string(kChannelIdHeader) + " header");
  return CallArgs{nlohmann::json{{"id", *id}}, std::nullopt};
}

}  // namespace

IpcResponse ipc_answer(const CommandReply& reply) {
  IpcResponse response;
  add_cors(response);
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kResponseHeader));
  response.headers.emplace_back(std::string(kResponseHeader), reply.ok ? "ok" : "error");
  if (reply.raw) {
    set_body(response, "application/octet-stream", *reply.raw);
  } else {
    set_body(response, "application/json", json_text(reply.value));
  }
  return response;
}

IpcResponse ipc_dropped() {
  IpcResponse response{403, "Forbidden", {}, {}, {}};
  add_cors(response);
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kResponseHeader));
  response.headers.emplace_back(std::string(kResponseHeader), "dropped");
  return response;
}

IpcOutcome decide_ipc_request(const IpcRequest& request, const BridgeInputs& inputs) {
  if (request.method == "OPTIONS") return preflight();
  if (request.method != "POST") return method_not_allowed();

  std::string command = command_of(request.path);
  const HeaderList& headers = request.headers;

  const std::string* key = find_header(headers, kInvokeKeyHeader);
  if (!key) return error_answer("missing KV-Invoke-Key header");
  // No answer: whatever sent this does not hold the key and learns nothing
  // (the request is only finished, with nothing in it: ipc_dropped).
  if (!invoke_key_matches(inputs.invoke_key, *key)) return IpcUnanswered{std::move(command)};
  const std::string* origin = find_header(headers, "Origin");
  if (!origin) return error_answer("missing Origin header");
  for (std::string_view id_header : {kCallbackHeader, kErrorHeader}) {
    if (auto problem = check_id(headers, id_header)) return error_answer(*problem);
  }
  auto caller = caller_of(*origin, headers, inputs.origins);
  if (!caller) return error_answer(caller.error().message);

  GateDecision decision =
      inputs.gate.decide(command, request.labels.window, request.labels.webview, *caller);
  // The body is read only now, and only for a call that goes to a plugin.
  const GateOutcome outcome = gate_outcome(decision);
  if (const auto* refusal = std::get_if<GateRefusal>(&outcome)) {
    return IpcRefused{std::move(command), error_answer(refusal->message)};
  }
  // The channel fetch, the shell's one unchecked command, takes its argument
  // from a header and never has its body read.
  Result<CallArgs> args =
      std::get<GateTarget>(outcome).unchecked ? channel_fetch_args(headers) : read_args(request);
  if (!args) return error_answer(args.error().message);
  return IpcCommand{std::move(decision), std::move(*args)};
}

void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcRespond respond) {
  Bridge& bridge = app.core().bridge;
  IpcOutcome outcome =
      decide_ipc_request(request, {bridge.invoke_key(), bridge.origins(), app.gate()});
  if (auto* response = std::get_if<IpcResponse>(&outcome)) return respond(std::move(*response));
  if (auto* refused = std::get_if<IpcRefused>(&outcome)) {
    app.core().backend.call_refused(request.labels.webview, refused->command);
    return respond(std::move(refused->response));
  }
  if (auto* unanswered = std::get_if<IpcUnanswered>(&outcome)) {
    bridge.report_wrong_key(unanswered->command);
    // Finished at once: WebKit holds an unfinished request, body and all,
    // for as long as its page lives, and a page can send any number of them.
    return respond(ipc_dropped());
  }
  auto& call = std::get<IpcCommand>(outcome);
  dispatch_call(app, call.decision, request.labels, std::move(call.args),
                [respond = std::move(respond)](CommandReply reply) { respond(ipc_answer(reply)); });
}

}  // namespace kv
