#include "base/semver.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Ids = std::vector<std::string>;

TEST(SemverParse, ValidVersions) {
  struct Case {
    std::string text;
    Version expected;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, Ids{"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, Ids{"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, Ids{"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, Ids{"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, Ids{"x-y-z", "--"}, {}}},
      {"1.0.0-0alpha.01a", {1, 0, 0, Ids{"0alpha", "01a"}, {}}},
      {"1.0.0+20130313144700", {1, 0, 0, {}, Ids{"20130313144700"}}},
      {"1.0.0+001.0x", {1, 0, 0, {}, Ids{"001", "0x"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, Ids{"beta"}, Ids{"exp", "sha", "5114f85"}}},
      {"1.0.0-rc.1+build-1", {1, 0, 0, Ids{"rc", "1"}, Ids{"build-1"}}},
      {"1.2.3----R-S.12.9.1--.12+meta",
       {1, 2, 3, Ids{"---R-S", "12", "9", "1--", "12"}, Ids{"meta"}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
  };
  for (const Case& c : cases) {
    const auto v = parse_version(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.expected) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemverParse, InvalidVersions) {
  const char* const texts[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1..3",
      ".1.2",
      "1.2.",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1.2.-3",
      "+1.2.3",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-+meta",
      "1.2.3-alpha..1",
      "1.2.3-alpha.",
      "1.2.3-.alpha",
      "1.2.3+meta..x",
      "1.2.3-01",
      "1.2.3-alpha.00",
      "1.2.3-al_pha",
      "1.2.3-alpha+meta+more",
      "1.2.3+m\xC3\xA9ta",
      "1.2.3-\xC3\xA9",
      "18446744073709551616.0.0",
      "1.99999999999999999999.0",
      "1.2.3\n",
      "1.2.3-a b",
  };
  for (const char* text : texts) {
    const auto v = parse_version(text);
    EXPECT_FALSE(v.ok()) << '"' << text << "\" parsed as " << v->to_string();
    if (!v.ok()) {
      EXPECT_FALSE(v.error().message.empty());
    }
  }
}

TEST(SemverToString, BuiltVersions) {
  EXPECT_EQ((Version{0, 1, 0, {}, {}}).to_string(), "0.1.0");
  EXPECT_EQ((Version{2, 0, 11, Ids{"rc", "2"}, Ids{"git", "abc"}}).to_string(),
            "2.0.11-rc.2+git.abc");
  EXPECT_EQ((Version{1, 0, 0, {}, Ids{"b"}}).to_string(), "1.0.0+b");
}

}  // namespace
}  // namespace kv
