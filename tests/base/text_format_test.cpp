#include "base/text_format.h"

#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

TEST(FormatText, FillsInOrderAndByPosition) {
  const std::array<std::string, 2> two{"3", "7"};
  const struct {
    std::string_view format;
    std::string filled;
  } cases[] = {
      {"%s of %s", "3 of 7"},
      {"%u / %d", "3 / 7"},
      {"%2$s von %1$s", "7 von 3"},  // a translation that swaps them
      {"100%% %s", "100% 3"},
      {"%s %s %s", "3 7 %s"},       // a third value there is not
      {"%3$s", "%3$s"},             // likewise by position
      {"%x %0$s %s", "%x %0$s 3"},  // not a conversion of these kinds
      {"trailing %", "trailing %"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_text(c.format, two), c.filled) << c.format;
  // A value is never read again as a conversion.
  EXPECT_EQ(format_text("%s%s", std::array<std::string, 2>{"%s", "x"}), "%sx");
}

}  // namespace
}  // namespace kv
