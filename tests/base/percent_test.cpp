#include "base/percent.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(PercentDecode, Cases) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"%41%62", "Ab"},
      {"%4a%4A", "JJ"},
      {"%", "%"},
      {"%4", "%4"},
      {"a%4", "a%4"},
      {"%%41", "%A"},
      {"%G1", "%G1"},
      {"%4G", "%4G"},
      {"%41%", "A%"},
      {"%00", std::string(1, '\0')},
      {"%FF%fe", "\xFF\xFE"},
      {"+", "+"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// Each maximal ill-formed subsequence becomes one U+FFFD (Unicode's
// "maximal subpart" practice, which the Encoding Standard's decoder follows).
TEST(Utf8DecodeLossy, MaximalSubparts) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x80\xA0\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\xA0\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},          // a noncharacter is still valid
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\x80", R},
      {"\xBF\x80", R + R},  // lone continuation bytes, one each
      {"\xC0\x80", R + R},  // overlong lead bytes are never valid
      {"\xC1\xBF", R + R},
      {"\xC2", R},
      {"\xC2x", R + "x"},
      {"\xE2\x80", R},  // truncated 3-byte sequence: one replacement
      {"\xE2\x80x", R + "x"},
      {"\xE0\x80\x80", R + R + R},  // overlong: E0 needs A0..BF next
      {"\xE0\xA0", R},
      {"\xED\xA0\x80", R + R + R},  // surrogate
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF0\x80\x80\x80", R + R + R + R},  // overlong
      {"\xF0\x9F\x98", R},                  // truncated 4-byte sequence
      {"\xF0\x9F\x98x", R + "x"},
      {"\xF0\x9F\xC3\xA9", R + "\xC3\xA9"},  // broken sequence, valid char after
      {"\xF4\x90\x80\x80", R + R + R + R},   // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xFE\xFF", R + R},
      {"\xE2\x82\xAC\xE2\x82", "\xE2\x82\xAC" + R},  // valid, then truncated
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_decode_lossy(c.in), c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace kv
