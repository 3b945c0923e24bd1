// URL parser: never crashes, and what it serialises parses back to itself.
// An input with a newline is read as "base\nrelative" as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"
#include "tests/fuzz/fuzz_check.h"

using kv::Url;

namespace {

void check_stable(const Url& url) {
  auto again = Url::parse(url.href());
  KV_FUZZ_CHECK(again.ok());
  KV_FUZZ_CHECK(again->href() == url.href());
  KV_FUZZ_CHECK(again->origin() == url.origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = Url::parse(input)) {
    check_stable(*url);
    // Every accessor walks the parsed parts; none may read out of bounds.
    (void)url->host();
    (void)url->pathname();
    (void)url->search();
    (void)url->hash();
    (void)url->port_number();
  }
  if (const auto newline = input.find('\n'); newline != std::string_view::npos) {
    if (auto base = Url::parse(input.substr(0, newline))) {
      if (auto url = Url::parse(input.substr(newline + 1), *base)) check_stable(*url);
    }
  }
  return 0;
}
