#include "base/ascii.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Ascii, HexValue) {
  struct Case {
    char in;
    int out;
  };
  const Case cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},    {'G', -1},
      {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC6', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii::hex_value(c.in), c.out) << int(c.in);
}

// Only A-Z fold: bytes of UTF-8 text and the neighbours of the letters
// ('@', '[', '`', '{') stay as they are, whatever the process locale.
TEST(Ascii, LowerCasingTouchesOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"Content-Type", "content-type"},
      {"AZaz09", "azaz09"},
      {"@[`{", "@[`{"},
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // "ÉTÉ": only the T
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii::to_lower(c.in), c.out) << c.in;
}

TEST(Ascii, EqualIgnoringCase) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Content-Length", "content-length", true},
      {"MAILTO:", "mailto:", true},
      {"attach", "attachment", false},
      {"attachment", "attach", false},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are no letters
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(Ascii, PercentEncodedByteIsUpperCaseHex) {
  std::string out;
  for (unsigned char byte : {0x00, 0x0A, 0x20, 0x7F, 0xAB, 0xFF})
    ascii::append_percent_encoded(out, byte);
  EXPECT_EQ(out, "%00%0A%20%7F%AB%FF");
}

}  // namespace
}  // namespace kv
