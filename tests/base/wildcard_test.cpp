#include "base/wildcard.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct Case {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches)
        << "pattern " << testing::PrintToString(std::string(c.pattern)) << ", text "
        << testing::PrintToString(std::string(c.text));
  }
}

// The opener's scope patterns, which decide what a page may open outside.
TEST(WildcardMatch, UrlScopePatterns) {
  check({
      {"https://*", "https://x", true},
      {"https://*", "https://", true},
      {"https://*", "https://example.com/a/b?c=d#e", true},
      {"https://*", "HTTPS://x", false},
      {"https://*", "https:/x", false},
      {"https://*", "xhttps://", false},
      {"https://*", " https://x", false},
      {"http://*", "https://x", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "tel:+1-555", true},
      {"tel:*", "telnet://x", false},
      {"https://*.example.com/*", "https://a.b.example.com/x", true},
      {"https://*.example.com/*", "https://example.com/x", false},
  });
}

TEST(WildcardMatch, StarAndQuestionMark) {
  check({
      {"", "", true},           {"", "a", false},
      {"*", "", true},          {"*", "a/b/.c", true},
      {"a*", "a", true},        {"*a", "bba", true},
      {"*a", "ab", false},      {"a*b*c", "a/x/b/y/c", true},
      {"a*b*c", "abcb", false}, {"*ab*ab*", "xabyyabz", true},
      {"*aab", "aaaab", true},  {"**", "x", true},
      {"?", "", false},         {"?", "/", true},
      {"?", ".", true},         {"?", "ab", false},
      {"a?c", "a/c", true},     {"*.txt", ".txt", true},
      {"?txt", ".txt", true},   {"*/.hidden", "dir/.hidden", true},
      {"abc", "abc", true},     {"abc", "ABC", false},
      {"a*", "A", false},
  });
}

TEST(WildcardMatch, BracketSets) {
  // clang-format off
  check({
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"[a-c]x", "bx", true},
      {"[a-c]", "B", false},
      {"[A-Za-z0-9]", "Q", true},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[!a]", "", false},
      {"[]]", "]", true},  // "]" first is a member
      {"[]a]", "a", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[a-]", "-", true},  // "-" last or first is a member
      {"[-a]", "-", true},
      {"[a-c-e]", "-", true},
      {"[z-a]", "m", false},  // an empty range
      {"[*]", "*", true},  // metacharacters are plain inside a set
      {"[*]", "x", false},
      {"[?]", "?", true},
      {"[[]", "[", true},
      {"[/]", "/", true},
      {"[.]x", ".x", true},
      {"[^a]", "^", true},  // only "!" negates
      {"[^a]", "b", false},
      {"[[:alpha:]]", "a", false},  // no character classes
      {"[[:alpha:]]", ":]", true},
  });
  // clang-format on
}

// Neither "\" nor an unclosed "[" is special: both stand for themselves.
TEST(WildcardMatch, BackslashAndUnclosedBracketAreLiteral) {
  check({
      {"a\\*", "a\\bc", true},
      {"a\\*", "a*", false},
      {"a\\?", "a\\x", true},
      {"\\", "\\", true},
      {"C:\\dir\\*", "C:\\dir\\file", true},
      {"[\\]", "\\", true},
      {"[", "[", true},
      {"[", "a", false},
      {"a[b", "a[b", true},
      {"[a", "a", false},
      {"[a", "[a", true},
      {"[!", "[!", true},
      {"[]", "[]", true},
      {"x[*", "x[yz", true},
  });
}

// A character is a Unicode scalar value, not a byte; each broken piece of
// UTF-8 (what the decoder turns into one U+FFFD) is a character of its own.
TEST(WildcardMatch, CharactersAreScalarValues) {
  check({
      {"caf?", "caf\xC3\xA9", true},
      {"caf??", "caf\xC3\xA9", false},
      {"?", "\xF0\x9F\x98\x80", true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      {"[!\xC3\xA9]", "\xC3\xA9", false},
      {"[!\xC3\xA9]", "\xC3\xA8", true},
      {"*\xE2\x80\xA0", "a\xE2\x80\xA0", true},
      {"?", "\xFF", true},
      {"?", "\xE2\x80", true},  // a truncated sequence is one character
      {"??", "\xE2\x80", false},
      {"??", "\xE2\x80x", true},
      {"???", "\xED\xA0\x80", true},  // a surrogate is three
      {"\xE2\x80", "\xE2\x80", true},
      {"\xE2\x80", "\xE2\x81", false},  // broken pieces match only their own bytes
      {"\xE2*", "\xE2\x80", false},
      {"\xFF*", "\xFF\xFE", true},
      {"[\xFF]", "\xFF", true},
      {"[\xFF]", "\xC3\xBF", false},
  });
  // A NUL does not end either input.
  check({
      {std::string_view("a\0*", 3), std::string_view("a\0bc", 4), true},
      {std::string_view("a\0b", 3), std::string_view("a", 1), false},
      {"a?b", std::string_view("a\0b", 3), true},
  });
}

}  // namespace
}  // namespace kv
