// The message channel's decision for one record, as the isolated world's
// script forwards it. The input's first line is the address of the document
// that sent the record, the second the address of the document the web view
// has committed, the rest the record, in which "@KEY@" stands for the real
// invoke key (the fuzzer cannot guess it). Nothing may crash; a record whose
// sender is not of the committed document's origin gets nothing done, and a
// page that counts as remote gets no command run: at most the channel fetch,
// which any page may call, or a refusal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/url.h"
#include "policy/policy.h"
#include "shell/app.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/requests.h"
#include "tests/fuzz/bridge_fixture.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace kv {
namespace {

// Whether two addresses name one origin, by the parts a page cannot fake:
// scheme, host and port; addresses without a host only as the same address.
bool one_origin(std::string_view a, std::string_view b) {
  auto x = Url::parse(a);
  auto y = Url::parse(b);
  if (!x || !y) return false;
  if (x->has_host() != y->has_host()) return false;
  if (!x->has_host()) return x->href() == y->href();
  return x->scheme() == y->scheme() && x->hostname() == y->hostname() && x->port() == y->port();
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::BridgeFixture* fixture = new kv::BridgeFixture();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view sender_url, document_url;
  if (!kv::cut_line(input, sender_url) || !kv::cut_line(input, document_url)) return 0;
  kv::Bridge& bridge = fixture->core->bridge;
  const std::string record = kv::with_key(input, bridge.invoke_key());

  const kv::ChannelOutcome outcome =
      kv::decide_channel_record(record, sender_url, document_url, {"main", "main", 1},
                                {bridge.invoke_key(), bridge.origins(), fixture->core->gate});

  if (!kv::one_origin(sender_url, document_url)) {
    KV_FUZZ_CHECK(std::holds_alternative<kv::ChannelDropped>(outcome));
  }
  // A refusal is never a success, whoever asked.
  if (const auto* answer = std::get_if<kv::ChannelAnswer>(&outcome)) {
    KV_FUZZ_CHECK(!answer->reply.ok);
  }
  if (!kv::classify_caller(sender_url, bridge.origins()).is_local()) {
    if (const auto* command = std::get_if<kv::ChannelCommand>(&outcome)) {
      KV_FUZZ_CHECK(std::holds_alternative<kv::GateUnchecked>(command->decision));
    }
  }
  return 0;
}
