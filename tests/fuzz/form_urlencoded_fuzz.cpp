// Form-urlencoded parsing and serialising: never crashes, parsing gives valid
// UTF-8, serialising gives only the serializer's bytes, and parsing what was
// serialised gives the same pairs back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/form_urlencoded.h"
#include "tests/fuzz/fuzz_check.h"

namespace fu = kv::form_urlencoded;

namespace {

bool serializer_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
         c == '-' || c == '.' || c == '_' || c == '+' || c == '%' || c == '=' || c == '&';
}

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fu::Pairs pairs = fu::parse(input);
  for (const auto& [name, value] : pairs) {
    KV_FUZZ_CHECK(valid_utf8(name));
    KV_FUZZ_CHECK(valid_utf8(value));
  }
  const std::string serialised = fu::serialize(pairs);
  for (const char c : serialised) KV_FUZZ_CHECK(serializer_byte(c));
  KV_FUZZ_CHECK(fu::parse(serialised) == pairs);

  // The raw bytes as one value: every byte survives the round trip when they
  // are valid UTF-8.
  const fu::Pairs back = fu::parse("k=" + fu::serialize_bytes(input));
  KV_FUZZ_CHECK(back.size() == 1 && back[0].first == "k");
  if (valid_utf8(input)) KV_FUZZ_CHECK(back[0].second == input);
  return 0;
}
