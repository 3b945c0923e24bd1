// The two texts a page or a damaged disk hands the notification code: the
// decisions file (what parses writes back the same and parses again to the
// same decisions) and the page title's unread count (never below 1).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/desktop/notification_decisions.h"
#include "shell/desktop/unread_count.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto decisions = kv::parse_notification_decisions(input)) {
    const std::string written = kv::serialize_notification_decisions(*decisions);
    KV_FUZZ_CHECK(written == input);
    KV_FUZZ_CHECK(kv::parse_notification_decisions(written) == decisions);
  }
  if (auto count = kv::unread_count(input)) KV_FUZZ_CHECK(*count >= 1);
  return 0;
}
