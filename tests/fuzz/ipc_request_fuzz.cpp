// The IPC scheme's decision for one request. The input is the request as
// text: the method on the first line, the path on the second, then headers
// ("Name: value") up to an empty line, then the body; "@KEY@" in a header
// stands for the real invoke key. A "Fuzz-Repeat: N" line is no header: it
// repeats the body N times, so that bodies past the size limit are reached.
// Nothing may crash; a remote origin is never allowed a command (only the
// channel fetch, which any page may call); the body is never read for a
// refused call or for the channel fetch, is read at most once and never past
// the limit; every answer is a well-formed response.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "policy/policy.h"
#include "shell/app.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/requests.h"
#include "shell/limits.h"
#include "tests/fuzz/bridge_fixture.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace kv {
namespace {

// What the body reader was asked, as the native end's reader would be.
struct BodyReads {
  int calls = 0;
  std::size_t largest_ask = 0;
};

void check_response(const IpcResponse& response) {
  KV_FUZZ_CHECK(response.status >= 200 && response.status < 600);
  KV_FUZZ_CHECK(!response.reason.empty());
  const std::string* type = find_header(response.headers, "Content-Type");
  KV_FUZZ_CHECK(response.content_type.empty() ? type == nullptr
                                              : type && *type == response.content_type);
  KV_FUZZ_CHECK(find_header(response.headers, "Access-Control-Allow-Origin") != nullptr);
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::BridgeFixture* fixture = new kv::BridgeFixture();
  kv::Bridge& bridge = fixture->core->bridge;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  kv::IpcRequest request;
  std::string_view method, path, line;
  if (!kv::cut_line(input, method) || !kv::cut_line(input, path)) return 0;
  request.method = std::string(method);
  request.path = std::string(path);
  std::size_t repeat = 1;
  while (kv::cut_line(input, line) && !line.empty()) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "Fuzz-Repeat") {
      std::size_t n = 0;
      std::from_chars(value.data(), value.data() + value.size(), n);
      // Enough to pass the limit from a body of a few bytes, and no more.
      repeat = std::min<std::size_t>(n, kv::limits::kMaxRequestBody / 2 + 2);
      continue;
    }
    request.headers.emplace_back(std::string(name), kv::with_key(value, bridge.invoke_key()));
  }
  request.labels = {"main", "main", 1};

  kv::BodyReads reads;
  request.read_body = [&reads, body = input, repeat](std::size_t max) -> kv::Result<std::string> {
    ++reads.calls;
    reads.largest_ask = std::max(reads.largest_ask, max);
    std::string out;
    for (std::size_t i = 0; i < repeat && out.size() < max; ++i) out += body;
    if (out.size() > max) out.resize(max);
    return out;
  };

  const kv::IpcOutcome outcome =
      kv::decide_ipc_request(request, {bridge.invoke_key(), bridge.origins(), fixture->core->gate});

  KV_FUZZ_CHECK(reads.calls <= 1);
  KV_FUZZ_CHECK(reads.largest_ask <= kv::limits::kMaxRequestBody + 1);

  // The caller is the Origin header's page (its Referer only refines the
  // address within that origin): when that is remote, no command runs.
  const std::string* origin = kv::find_header(request.headers, "Origin");
  const bool remote = origin && !kv::classify_caller(*origin, bridge.origins()).is_local();
  if (const auto* command = std::get_if<kv::IpcCommand>(&outcome)) {
    const bool fetch = std::holds_alternative<kv::GateUnchecked>(command->decision);
    if (remote) KV_FUZZ_CHECK(fetch);
    if (fetch) KV_FUZZ_CHECK(reads.calls == 0);
    KV_FUZZ_CHECK(!std::holds_alternative<kv::GateReject>(command->decision));
    KV_FUZZ_CHECK(!std::holds_alternative<kv::GateAppCall>(command->decision));
    // The answer a command's reply would get, for its own arguments.
    kv::check_response(kv::ipc_answer(kv::CommandReply::success(command->args.args)));
  } else {
    // Refused, unanswered or malformed: the body stays unread unless a
    // plugin call was let through and its body then found wanting.
    if (remote) KV_FUZZ_CHECK(reads.calls == 0);
    if (reads.calls > 0) {
      // The body was read, so the gate must have let a plugin call through:
      // the same request with an empty body has to reach that command.
      kv::IpcRequest empty = request;
      empty.read_body = [](std::size_t) -> kv::Result<std::string> { return std::string(); };
      const kv::IpcOutcome again = kv::decide_ipc_request(
          empty, {bridge.invoke_key(), bridge.origins(), fixture->core->gate});
      const auto* command = std::get_if<kv::IpcCommand>(&again);
      KV_FUZZ_CHECK(command && std::holds_alternative<kv::GatePluginCall>(command->decision));
    }
    if (const auto* response = std::get_if<kv::IpcResponse>(&outcome)) {
      kv::check_response(*response);
    }
    if (const auto* refused = std::get_if<kv::IpcRefused>(&outcome)) {
      KV_FUZZ_CHECK(reads.calls == 0);
      kv::check_response(refused->response);
    }
  }
  return 0;
}
