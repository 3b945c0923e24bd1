// The message-channel transport: the fallback for pages that cannot reach
// the IPC scheme. Answers go back by running the page's callback registry.
#include <variant>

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

struct ChannelRecord {
  std::string command;
  uint32_t callback = 0;
  uint32_t error = 0;
  nlohmann::json payload;
};

// Scans a record without building it: checks every top-level "invokeKey"
// the moment it is read (the page's transport writes it right after the
// command, ahead of the payload), keeps the command and the error id for the
// answers that need them, and stops at the first array or object that opens
// deeper than the limit.
class RecordScan {
 public:
  explicit RecordScan(std::string_view expected_key) : expected_key_(expected_key) {}

  bool too_deep = false;
  bool wrong_key = false;
  bool key_seen = false;
  std::string command;
  std::optional<uint32_t> error_id;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(nlohmann::json::number_integer_t) { return scalar(); }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) {
    if (top_level_value() && key_ == "error") error_id = callback_id_from_number(value);
    return scalar();
  }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return scalar(); }
  bool string(std::string& value) {
    if (top_level_value()) {
      if (key_ == "invokeKey") {
        key_seen = true;
        if (!invoke_key_matches(expected_key_, value)) {
          wrong_key = true;
          return false;
        }
      } else if (key_ == "cmd") {
        command = value;
      }
    }
    return scalar();
  }
  bool binary(nlohmann::json::binary_t&) { return scalar(); }
  bool start_object(std::size_t) { return open(); }
  bool key(std::string& name) {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool top_level_value() const { return depth_ == 1; }
  bool scalar() {
    if (depth_ == 1) key_.clear();
    return true;
  }
  bool open() {
    if (depth_ == 1) key_.clear();
    if (++depth_ > limits::kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::string_view expected_key_;
  std::size_t depth_ = 0;
  std::string key_;
};

// The record's fields; the key was checked by the scan already.
std::optional<ChannelRecord> parse_record(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  nlohmann::json& record = *parsed;
  ChannelRecord out;
  auto cmd = record.find("cmd");
  auto key = record.find("invokeKey");
  if (cmd == record.end() || !cmd->is_string()) return std::nullopt;
  if (key == record.end() || !key->is_string()) return std::nullopt;
  const auto callback = callback_id_from_json(record.value("callback", nlohmann::json()));
  const auto error = callback_id_from_json(record.value("error", nlohmann::json()));
  if (!callback || !error) return std::nullopt;
  out.callback = *callback;
  out.error = *error;
  if (auto options = record.find("options"); options != record.end() && !options->is_object()) {
    return std::nullopt;
  }
  out.command = cmd->get<std::string>();
  if (auto payload = record.find("payload"); payload != record.end()) {
    out.payload = std::move(*payload);
  }
  return out;
}

// Whether the record's sender is the document that the web view shows: the
// same origin, or, for an address without a host (whose opaque origin
// matches nothing), the same address: a page at "about:blank" may still talk
// to the shell, and is judged as a remote caller.
bool same_document(std::string_view sender_url, std::string_view document_url) {
  auto sender = Url::parse(sender_url);
  auto document = Url::parse(document_url);
  if (!sender || !document) return false;
  return same_origin(*sender, *document) || sender->href() == document->href();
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

ChannelOutcome decide_channel_record(std::string_view text, std::string_view sender_url,
                                     std::string_view document_url, const WebViewLabels& labels,
                                     const BridgeInputs& inputs) {
  // A record from a document the web view has left (or not yet shown) would
  // be judged, and answered, as if the current one had sent it.
  if (!same_document(sender_url, document_url)) return ChannelDropped{};
  if (text.size() > limits::kMaxChannelRecord) return ChannelDropped{};

  RecordScan scan(inputs.invoke_key);
  const bool scanned = nlohmann::json::sax_parse(text, &scan, nlohmann::json::input_format_t::json,
                                                 /*strict=*/true, /*ignore_comments=*/false);
  if (scan.wrong_key) return ChannelDropped{std::move(scan.command)};
  if (scan.too_deep) {
    // Answered only when the sender has shown the key and named its error
    // callback before the nesting began, as the page's own transport does.
    if (scan.key_seen && scan.error_id) {
      return ChannelAnswer{*scan.error_id,
                           CommandReply::failure("JSON nested deeper than " +
                                                 std::to_string(limits::kMaxJsonDepth) + " levels"),
                           {}};
    }
    return ChannelDropped{};
  }
  // Only the bridge's own transport writes here; anything else is dropped.
  if (!scanned || !scan.key_seen) return ChannelDropped{};
  auto record = parse_record(text);
  if (!record) return ChannelDropped{};

  const CallerOrigin caller = classify_caller(sender_url, inputs.origins);
  GateDecision decision =
      inputs.gate.decide(record->command, labels.window, labels.webview, caller);
  if (auto outcome = gate_outcome(decision); auto* refusal = std::get_if<GateRefusal>(&outcome)) {
    return ChannelAnswer{record->error, CommandReply::failure(std::move(refusal->message)),
                         std::move(record->command)};
  }
  return ChannelCommand{std::move(decision), CallArgs{std::move(record->payload), std::nullopt},
                        record->callback, record->error};
}

void handle_channel_message(const AppHandle& app, std::string_view text,
                            const WebViewLabels& labels, std::string_view sender_url,
                            std::string_view document_url) {
  Bridge& bridge = app.core().bridge;
  ChannelOutcome outcome = decide_channel_record(
      text, sender_url, document_url, labels, {bridge.invoke_key(), bridge.origins(), app.gate()});
  if (auto* dropped = std::get_if<ChannelDropped>(&outcome)) {
    if (dropped->wrong_key_command) bridge.report_wrong_key(*dropped->wrong_key_command);
    return;
  }
  // Replies go to the document that asked, or nowhere: a later document
  // may have registered a callback under the same id.
  Backend* backend = &app.core().backend;
  EventBus* events = &app.events();
  auto deliver = [backend, events, labels](uint32_t id, const CommandReply& reply) {
    if (events->document(labels.webview) != labels.document) return;
    backend->evaluate_script(labels.webview, callback_script(id, reply));
  };
  if (auto* answer = std::get_if<ChannelAnswer>(&outcome)) {
    if (!answer->refused_command.empty()) {
      backend->call_refused(labels.webview, answer->refused_command);
    }
    return deliver(answer->id, answer->reply);
  }
  auto& call = std::get<ChannelCommand>(outcome);
  dispatch_call(app, call.decision, labels, std::move(call.args),
                [deliver, callback = call.callback, error = call.error](CommandReply reply) {
                  deliver(reply.ok ? callback : error, reply);
                });
}

}  // namespace kv
