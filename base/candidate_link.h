// Which command-line arguments are links.
//
// The program takes no options: what the desktop passes it are links to
// open, and anything else (an option, a stray word) is ignored rather than
// refused, so that no argument can keep the program from starting. Kept
// header-only and free of dependencies: the GIO-only launcher uses it too,
// and must stay light.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Whether `text` could parse as an absolute URL: after the cleaning the URL
// parser does (C0 controls and spaces trimmed at both ends, tabs and newlines
// removed), it starts with a scheme, an ASCII letter followed by letters,
// digits, "+", "-" or "." up to a ":". Whether it really parses is decided
// where the link is received; this only tells links from options and words.
inline bool could_be_absolute_url(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_scheme_char = [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  bool first = true;
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return !first;
    if (first ? !is_alpha(c) : !is_scheme_char(c)) return false;
    first = false;
  }
  return false;
}

// The arguments after the program's name that could be links, in order and
// unchanged.
inline std::vector<std::string> candidate_links(int argc, const char* const* argv) {
  std::vector<std::string> links;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && could_be_absolute_url(argv[i])) links.emplace_back(argv[i]);
  }
  return links;
}

}  // namespace kv
