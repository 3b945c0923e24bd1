/*
 * Pins down z85_encode: known bytes and frame limits must give exact text, a longer input the
 * right size and alphabet, and a partial frame an error result.
 */
#include "base/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kv {
namespace {

TEST(Z85Encode, RfcTestVector) {
  const std::array<uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  const auto out = z85_encode(bytes);
  // ASSERT ends the test here on an error, so the dereference below is reached only with a value.
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(*out, "HelloWorld");
}

TEST(Z85Encode, FrameBoundaries) {
  struct Case {
    std::vector<uint8_t> in;
    std::string out;
  };
  // Four bytes form one big-endian number, written as five base-85 digits: 84 is the last digit,
  // "#", and 85 carries to "00010".
  const Case cases[] = {
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      // The largest frame value, 2^32 - 1.
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{0, 0, 0, 84}, "0000#"},
      {{0, 0, 0, 85}, "00010"},
  };
  for (const Case& c : cases) {
    const auto out = z85_encode(c.in);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.out);
  }
}

TEST(Z85Encode, SixteenBytesGiveTwentyPrintableCharacters) {
  std::array<uint8_t, 16> key{};
  // The cast keeps the low eight bits: i = 2 gives 274, stored as 18.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 200);
  const auto out = z85_encode(key);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->size(), 20u);
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  for (char c : *out) EXPECT_NE(alphabet.find(c), std::string::npos) << c;
}

TEST(Z85Encode, LengthNotAMultipleOfFourIsAnError) {
  const std::vector<uint8_t> bytes(8, 0xAB);
  // 5 and 7 hold a whole frame plus a remainder, which must still fail.
  for (size_t n : {1u, 2u, 3u, 5u, 7u}) {
    const auto out = z85_encode(std::span(bytes).first(n));
    EXPECT_FALSE(out.ok()) << n;
  }
}

}  // namespace
}  // namespace kv
