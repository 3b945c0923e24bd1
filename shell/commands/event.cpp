#include "shell/commands/event.h"

#include "shell/app.h"
#include "shell/bridge/json.h"
#include "shell/commands/args.h"
#include "shell/limits.h"

namespace kv {
namespace {

CommandReply failure(const Error& error) {
  return CommandReply::failure(error.message);
}

Result<std::string> event_name(const CommandRequest& call) {
  auto event = required_string(call, "event");
  if (!event) return event.error();
  if (!is_valid_event_name(*event)) {
    return make_error(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`");
  }
  return event;
}

// The payload as JSON text for the bus; absent is null.
std::string payload_text(const CommandRequest& call) {
  if (call.args.is_object()) {
    if (auto it = call.args.find("payload"); it != call.args.end()) return json_text(*it);
  }
  return "null";
}

CommandReply listen(AppHandle& app, const CommandRequest& call) {
  auto event = event_name(call);
  if (!event) return failure(event.error());
  // Kept until the document goes, so its size is bounded too.
  if (event->size() > limits::kMaxListenedEventName) {
    return CommandReply::failure("an event name to listen to is at most " +
                                 std::to_string(limits::kMaxListenedEventName) + " bytes");
  }
  auto handler = required_u32(call, "handler");
  if (!handler) return failure(handler.error());
  // The page's registry entry is queued on the main thread before the bus
  // knows the listener: a delivery, queued there later, then always finds it.
  // Both are for the calling document only: a page that came after it must
  // not inherit its listeners (a stale close-request listener would keep the
  // window open).
  const nlohmann::json event_json = *event;
  const std::string id = std::to_string(*handler);
  std::string script = "(window.__KV_LISTENERS__[" + json_text(event_json) + "] ||= {})[" + id +
                       "] = {handlerId: " + id + "}";
  Backend* backend = &app.core().backend;
  EventBus* events = &app.events();
  app.run_on_main([backend, events, webview = call.webview_label, document = call.document,
                   script = std::move(script)] {
    if (events->document(webview) == document) backend->evaluate_script(webview, script);
  });
  switch (app.events().listen_page(call.webview_label, *event, *handler, call.document)) {
    case EventBus::PageListen::kAdded:
      return CommandReply::success(*handler);
    case EventBus::PageListen::kDocumentGone:
      return CommandReply::failure("the page that asked to listen is gone");
    case EventBus::PageListen::kTooMany:
      break;
  }
  return CommandReply::failure("a page holds at most " + std::to_string(limits::kMaxPageListeners) +
                               " listeners");
}

CommandReply unlisten(AppHandle& app, const CommandRequest& call) {
  auto event = event_name(call);
  if (!event) return failure(event.error());
  auto id = required_u32(call, "eventId");
  if (!id) return failure(id.error());
  app.events().unlisten_page(call.webview_label, *event, *id);
  return CommandReply::success();
}

CommandReply emit(AppHandle& app, const CommandRequest& call) {
  auto event = event_name(call);
  if (!event) return failure(event.error());
  if (auto r = app.events().emit(*event, payload_text(call)); !r) return failure(r.error());
  return CommandReply::success();
}

// The target is a label, or a record {kind, label}; kind "Any" is everyone.
CommandReply emit_to(AppHandle& app, const CommandRequest& call) {
  auto event = event_name(call);
  if (!event) return failure(event.error());
  auto target = required_value(call, "target");
  if (!target) return failure(target.error());
  std::optional<std::string> label;
  if (target->is_string()) {
    label = target->get<std::string>();
  } else if (target->is_object()) {
    auto l = target->find("label");
    auto kind = target->find("kind");
    if (l != target->end() && l->is_string()) {
      label = l->get<std::string>();
    } else if (kind == target->end() || !kind->is_string() || kind->get<std::string>() != "Any") {
      return failure(invalid_args(call, "target", "expected a label or {kind, label}"));
    }
  } else {
    return failure(invalid_args(call, "target", "expected a label or {kind, label}"));
  }
  auto r = label ? app.events().emit_to(*label, *event, payload_text(call))
                 : app.events().emit(*event, payload_text(call));
  if (!r) return failure(r.error());
  return CommandReply::success();
}

}  // namespace

std::optional<CommandReply> handle_event_command(AppHandle& app, const CommandRequest& call) {
  if (call.command == "listen") return listen(app, call);
  if (call.command == "unlisten") return unlisten(app, call);
  if (call.command == "emit") return emit(app, call);
  if (call.command == "emit_to") return emit_to(app, call);
  return std::nullopt;
}

}  // namespace kv
