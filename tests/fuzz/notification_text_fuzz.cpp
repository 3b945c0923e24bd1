// The texts a page or a damaged disk hands the notification code: the
// decisions file (what parses writes back the same and parses again to the
// same decisions), the page title's unread count (never below 1), and a
// notification's title or body (within the bound, valid UTF-8, and for
// valid input the input's own start).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config.h"
#include "shell/desktop/notification_decisions.h"
#include "shell/desktop/notification_text.h"
#include "shell/desktop/unread_count.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::string header = kv::program_file_headers().notification_decisions;
  if (auto decisions = kv::parse_notification_decisions(input, header)) {
    const std::string written = kv::serialize_notification_decisions(*decisions, header);
    KV_FUZZ_CHECK(written == input);
    KV_FUZZ_CHECK(kv::parse_notification_decisions(written, header) == decisions);
  }
  if (auto count = kv::unread_count(input)) KV_FUZZ_CHECK(*count >= 1);

  // The first byte picks the bound, so that cuts land anywhere.
  const std::size_t max = size ? data[0] : 0;
  const std::string text = kv::notification_text(input, max);
  KV_FUZZ_CHECK(text.size() <= max);
  // Valid UTF-8 that fits comes back unchanged.
  KV_FUZZ_CHECK(kv::notification_text(text, max) == text);
  const std::string whole = kv::notification_text(input, input.size() * 3);
  if (whole == input && text != input && max >= 3) {
    const std::string_view kept = std::string_view(text).substr(0, text.size() - 3);
    KV_FUZZ_CHECK(text.ends_with("\u2026") && input.starts_with(kept));
  }
  return 0;
}
