// The one UTF-8 decoder: the Encoding Standard's, in which every maximal
// ill-formed subsequence (a lead byte and the continuation bytes that still
// fit it, or one byte that fits nothing) stands for one U+FFFD. Text from
// pages, URLs and patterns is read through it, so that all of them agree on
// where a character starts and how many replacements broken text makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Unit {
  // How many bytes of the input the unit takes (at least 1).
  std::size_t length = 0;
  // The scalar value; meaningful only when `valid`.
  std::uint32_t scalar = 0;
  // False for an ill-formed subsequence, which decodes to one U+FFFD.
  bool valid = false;
};

// The unit at the start of `bytes`, which must not be empty.
Utf8Unit next_utf8_unit(std::string_view bytes);

// `bytes` as valid UTF-8: each ill-formed subsequence becomes U+FFFD.
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace kv
