// The spelling choice file as a damaged disk may hand it over: what parses
// writes back the same, and its languages are valid tags in ascending order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config.h"
#include "shell/desktop/spelling_choice.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::string header = kv::program_file_headers().spelling_choice;
  if (auto choice = kv::parse_spelling_choice(input, header)) {
    KV_FUZZ_CHECK(!choice->languages.empty());
    for (std::size_t i = 0; i < choice->languages.size(); ++i) {
      KV_FUZZ_CHECK(kv::is_dictionary_tag(choice->languages[i]));
      if (i > 0) KV_FUZZ_CHECK(choice->languages[i - 1] < choice->languages[i]);
    }
    KV_FUZZ_CHECK(kv::serialize_spelling_choice(*choice, header) == input);
  }
  return 0;
}
