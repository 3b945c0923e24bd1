#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kv {
namespace {

const std::string R(kReplacementCharacter);

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Encoding
// Standard's decoder makes it: a lead byte with the continuation bytes that
// still fit it is one, a byte that fits nothing is one of its own.
TEST(Utf8DecodeLossy, MaximalSubparts) {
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
      {"\xBF\x80", R + R},  // stray continuation bytes, one each
      {"a\x80\x80\x80z", "a" + R + R + R + "z"},
      {"\xC0\x80", R + R},  // overlong lead bytes are never valid
      {"\xC1\xBF", R + R},
      {"\xC2", R},
      {"\xC2x", R + "x"},
      {"\xE2\x80", R},  // truncated 3-byte sequence: one replacement
      {"\xE2\x80x", R + "x"},
      {"\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},  // a lead byte cut short by another
      {"\xE0\x80\x80", R + R + R},               // overlong: E0 needs A0..BF next
      {"\xE0\xA0", R},
      {"\xED\xA0\x80", R + R + R},  // surrogate
      {"\xED\xBF\xBF", R + R + R},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF0\x80\x80\x80", R + R + R + R},  // overlong
      {"\xF0\x9F\x98", R},                  // truncated 4-byte sequence
      {"\xF0\x9F\x98x", R + "x"},
      {"\xF0\x9F\xC3\xA9", R + "\xC3\xA9"},  // broken sequence, valid char after
      {"\xF4\x90\x80\x80", R + R + R + R},   // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xF7\xBF\xBF\xBF", R + R + R + R},
      {"\xFE\xFF", R + R},
      {"\xE2\x82\xAC\xE2\x82", "\xE2\x82\xAC" + R},  // valid, then truncated
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_decode_lossy(c.in), c.out) << testing::PrintToString(c.in);
  }
}

// What a reader walking the text sees: each unit's length, and the scalar
// value of the valid ones (none for a broken unit).
TEST(Utf8Unit, LengthsAndScalars) {
  using Unit = std::pair<std::size_t, std::optional<std::uint32_t>>;
  const auto broken = [](std::size_t length) { return Unit{length, std::nullopt}; };
  struct Case {
    std::string in;
    std::vector<Unit> units;
  };
  const Case cases[] = {
      {"A\xC3\xA9", {{1, 'A'}, {2, 0xE9}}},
      {std::string("\0", 1), {{1, 0}}},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", {{3, 0x20AC}, {4, 0x1F600}}},
      {"\xF4\x8F\xBF\xBF", {{4, 0x10FFFF}}},
      {"\xE2\x82x", {broken(2), {1, 'x'}}},
      {"\xF0\x9F\x98", {broken(3)}},
      {"\x80\xBF", {broken(1), broken(1)}},
      {"\xC0\xAF", {broken(1), broken(1)}},
      {"\xED\xA0\x80", {broken(1), broken(1), broken(1)}},
      {"\xF4\x90\x80\x80", {broken(1), broken(1), broken(1), broken(1)}},
  };
  for (const Case& c : cases) {
    std::vector<Unit> units;
    for (std::string_view rest = c.in; !rest.empty();) {
      const Utf8Unit unit = next_utf8_unit(rest);
      units.emplace_back(unit.length, unit.valid ? std::optional(unit.scalar) : std::nullopt);
      rest.remove_prefix(unit.length);
    }
    EXPECT_EQ(units, c.units) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace kv
