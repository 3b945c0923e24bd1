#include "base/wildcard.h"

#include <cstdint>

#include "base/utf8.h"

namespace kv {
namespace {

// fnmatch(3) is not used: it reads "\" as an escape, knows "[^...]" and
// "[[:class:]]", depends on the process locale (which the toolkit sets from
// the environment) and stops at NUL. The rule here has none of that: "\" is
// an ordinary character, and a character is a Unicode scalar value, so "?"
// matches "é" whatever the locale.

// A broken piece of UTF-8 (one that the decoder turns into one U+FFFD) is
// one character of its own, distinct from every scalar value and from every
// other broken piece: its value is its bytes (at most three) above this.
constexpr uint32_t kBrokenBase = 0x80000000u;

struct Char {
  uint32_t value;
  size_t length;
};

Char next_char(std::string_view s, size_t i) {
  const Utf8Unit unit = next_utf8_unit(s.substr(i));
  if (unit.valid) return {unit.scalar, unit.length};
  uint32_t bytes = 0;
  for (size_t k = 0; k < unit.length; ++k) bytes = (bytes << 8) | static_cast<uint8_t>(s[i + k]);
  return {kBrokenBase | bytes, unit.length};
}

// If pattern[p] opens a well-formed set ("[" ... "]"), tells whether `c` is
// in it and where the pattern continues after it. A "]" right after "[" or
// "[!" is a member; "-" between two characters makes a range, elsewhere it
// is a member. An unclosed "[" is not a set.
struct SetMatch {
  bool is_set = false;
  bool matched = false;
  size_t end = 0;
};

SetMatch match_set(std::string_view pattern, size_t p, uint32_t c) {
  size_t i = p + 1;
  bool negated = false;
  if (i < pattern.size() && pattern[i] == '!') {
    negated = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size()) {
    if (pattern[i] == ']' && !first) {
      return {true, found != negated, i + 1};
    }
    first = false;
    const Char lo = next_char(pattern, i);
    i += lo.length;
    uint32_t hi = lo.value;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      const Char range_end = next_char(pattern, i + 1);
      hi = range_end.value;
      i += 1 + range_end.length;
    }
    if (c >= lo.value && c <= hi) found = true;
  }
  return {};
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  // Where to resume after the last "*": the pattern just past it and the
  // text position it currently stands for. One such point is enough, since
  // a later "*" can absorb anything an earlier one could.
  size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      const Char tc = next_char(text, t);
      if (pattern[p] == '?') {
        ++p;
        t += tc.length;
        continue;
      }
      if (pattern[p] == '[') {
        const SetMatch set = match_set(pattern, p, tc.value);
        if (set.is_set) {
          if (set.matched) {
            p = set.end;
            t += tc.length;
            continue;
          }
        } else if (tc.value == '[') {
          ++p;
          t += tc.length;
          continue;
        }
      } else {
        const Char pc = next_char(pattern, p);
        if (pc.value == tc.value) {
          p += pc.length;
          t += tc.length;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    // Let the last "*" take one more character and retry from there.
    star_t += next_char(text, star_t).length;
    t = star_t;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kv
