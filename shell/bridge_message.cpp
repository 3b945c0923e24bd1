// The message-channel transport: the fallback for pages that cannot reach
// the IPC scheme. Answers go back by running the page's callback registry.
#include <cstdio>

#include "integration/call_gate_invoke_key.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/bridge_dispatch.h"
#include "shell/bridge_json.h"

namespace kv {
namespace {

struct ChannelRecord {
  std::string command;
  uint32_t callback = 0;
  uint32_t error = 0;
  nlohmann::json payload;
  std::string invoke_key;
};

bool read_id(const nlohmann::json& record, const char* name, uint32_t& id) {
  auto it = record.find(name);
  if (it == record.end() || !it->is_number_unsigned()) return false;
  const auto value = it->get<uint64_t>();
  if (value > UINT32_MAX) return false;
  id = static_cast<uint32_t>(value);
  return true;
}

std::optional<ChannelRecord> parse_record(std::string_view text) {
  auto record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  ChannelRecord out;
  auto cmd = record.find("cmd");
  auto key = record.find("invokeKey");
  if (cmd == record.end() || !cmd->is_string()) return std::nullopt;
  if (key == record.end() || !key->is_string()) return std::nullopt;
  if (!read_id(record, "callback", out.callback) || !read_id(record, "error", out.error)) {
    return std::nullopt;
  }
  if (auto options = record.find("options"); options != record.end() && !options->is_object()) {
    return std::nullopt;
  }
  out.command = cmd->get<std::string>();
  out.invoke_key = key->get<std::string>();
  if (auto payload = record.find("payload"); payload != record.end()) out.payload = *payload;
  return out;
}

// `window.__KV__.callbacks.run(ID, DATA)`; raw bytes travel as a list of
// numbers, as the page's transport sends them.
std::string callback_script(uint32_t id, const CommandReply& reply) {
  nlohmann::json data = reply.value;
  if (reply.raw) {
    data = nlohmann::json::array();
    for (unsigned char byte : *reply.raw) data.push_back(byte);
  }
  return "window.__KV__.callbacks.run(" + std::to_string(id) + ", " + json_text(data) + ")";
}

}  // namespace

void handle_channel_message(const AppHandle& app, std::string_view text,
                            const WebViewLabels& labels, std::string_view page_url) {
  // Only the bridge's own transport writes here; anything else is dropped.
  auto record = parse_record(text);
  if (!record) return;
  Bridge& bridge = app.core().bridge;
  if (!invoke_key_matches(bridge.invoke_key(), record->invoke_key)) {
    std::fprintf(stderr, "%s\n", invoke_key_mismatch_line(record->command).c_str());
    return;
  }
  // The native handler lives in the top document's isolated world, so the
  // sender is the top page.
  const CallerOrigin caller = classify_caller(page_url, bridge.origins());
  const GateDecision decision =
      app.gate().decide(record->command, labels.window, labels.webview, caller);

  Backend* backend = &app.core().backend;
  auto read_args = [&]() -> Result<CallArgs> { return CallArgs{record->payload, std::nullopt}; };
  dispatch_call(app, decision, labels, read_args,
                [backend, webview = labels.webview, callback = record->callback,
                 error = record->error](CommandReply reply) {
                  backend->evaluate_script(webview,
                                           callback_script(reply.ok ? callback : error, reply));
                });
}

}  // namespace kv
