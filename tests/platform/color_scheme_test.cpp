#include "platform/gtk/desktop/color_scheme.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

// A value as the portal sends it, written in GVariant's text format.
GVariantPtr parse(const char* text) {
  return GVariantPtr::adopt(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
}

TEST(ColorScheme, ReadsThePortalsValueInEveryWrapping) {
  struct Case {
    const char* value;
    std::optional<ColorScheme> expected;
  };
  const Case cases[] = {
      {"uint32 1", ColorScheme::kDark},
      {"uint32 2", ColorScheme::kLight},
      {"uint32 0", ColorScheme::kNoPreference},
      // Values the portal may define later mean nothing yet.
      {"uint32 3", ColorScheme::kNoPreference},
      // ReadOne's reply, Read's reply (a variant in the variant), a signal's value.
      {"(<uint32 1>,)", ColorScheme::kDark},
      {"(<<uint32 2>>,)", ColorScheme::kLight},
      {"<uint32 1>", ColorScheme::kDark},
      // Not a color scheme.
      {"int32 1", std::nullopt},
      {"<'dark'>", std::nullopt},
      {"(<true>,)", std::nullopt},
      {"(uint32 1, uint32 2)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = parse(c.value);
    ASSERT_TRUE(value) << c.value;
    EXPECT_EQ(color_scheme_of(value.get()), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace kv::gtk
