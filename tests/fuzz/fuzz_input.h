// Reading the fuzz targets' line-based inputs.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Cuts the first line (without its newline) off `input` into `line`; false,
// leaving both alone, when no newline is left.
inline bool cut_line(std::string_view& input, std::string_view& line) {
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return false;
  line = input.substr(0, newline);
  input.remove_prefix(newline + 1);
  return true;
}

// `text` with every "@KEY@" replaced by the real invoke key, which the fuzzer
// cannot guess.
inline std::string with_key(std::string_view text, const std::string& key) {
  std::string out(text);
  constexpr std::string_view kPlaceholder = "@KEY@";
  for (auto at = out.find(kPlaceholder); at != std::string::npos;
       at = out.find(kPlaceholder, at + key.size())) {
    out.replace(at, kPlaceholder.size(), key);
  }
  return out;
}

}  // namespace kv
