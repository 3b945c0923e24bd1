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

}  // namespace
}  // namespace kv
