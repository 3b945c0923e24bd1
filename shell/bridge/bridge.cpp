#include "shell/bridge/bridge.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "base/panic.h"
#include "policy/invoke_key.h"
#include "shell/backend.h"
#include "shell/bridge/json.h"
#include "shell/event_bus.h"
#include "shell/limits.h"
#include "shell/own_origin.h"

namespace kv {
namespace {

// The shell serves its embedded front-end at kOwnOrigin; pages there are
// local. The shell's private schemes are deliberately not passed as custom
// protocols: any host under them would count as local then, and this program
// registers no custom protocol of its own.
OriginContext origin_context(const CompiledConfig& config) {
  auto own = Url::parse(kOwnOrigin);
  if (!own) panic("the shell's own origin does not parse: " + own.error().message);
  OriginContext context{std::move(own).value(), std::nullopt, {}};
  if (config.frontend_source.kind == FrontendSource::Kind::kAddress) {
    if (auto base = Url::parse(config.frontend_source.location)) {
      context.frontend_base = std::move(base).value();
    }
  }
  return context;
}

}  // namespace

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (ascii::equal_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

Bridge::Bridge(const CompiledConfig& config, std::string invoke_key)
    : invoke_key_(std::move(invoke_key)),
      origins_(origin_context(config)),
      wrong_key_lines_(limits::kWrongKeyBurst, limits::kWrongKeyInterval),
      workers_(kWorkers) {}

void Bridge::report_wrong_key(std::string_view command) {
  if (auto line = wrong_key_lines_.admit(invoke_key_mismatch_line(command))) {
    std::fprintf(stderr, "%s\n", line->c_str());
  }
}

std::string event_dispatch_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<uint32_t>& listener_ids) {
  // The payload is re-serialised rather than pasted, so that whatever text a
  // native emitter handed the bus cannot become script in the page.
  nlohmann::ordered_json record;
  record["event"] = std::string(event);
  auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = std::string(payload_json);
  record["payload"] = std::move(payload);
  record["ids"] = listener_ids;
  return "window.__KV_DISPATCH__(" + json_text(record) + ")";
}

void install_page_delivery(EventBus& events, Backend& backend) {
  Backend* target = &backend;
  events.set_page_delivery(
      [target](const std::string& webview, const Event& event, const std::vector<uint32_t>& ids) {
        std::string script = event_dispatch_script(event.name, event.payload, ids);
        target->run_on_main([target, webview, script = std::move(script)] {
          target->evaluate_script(webview, script);
        });
      });
}

}  // namespace kv
