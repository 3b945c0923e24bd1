#include "base/form_urlencoded.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace kv::form_urlencoded {
namespace {

TEST(FormUrlencodedParse, WebPlatformTestsCases) {
  std::ifstream in(KV_TEST_DATA_DIR "/wpt-url/urlencoded-parser.json");
  ASSERT_TRUE(in) << "missing test data";
  const nlohmann::json cases = nlohmann::json::parse(in);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string input = c.at("input");
    Pairs expected;
    for (const auto& pair : c.at("output")) expected.emplace_back(pair.at(0), pair.at(1));
    EXPECT_EQ(parse(input), expected) << "input: " << input;
  }
}

// The deep-link dispatcher reads a token from a query and writes it into
// another: what a user pasted must survive the trip unchanged.
TEST(FormUrlencodedRoundTrip, DecodedThenReencoded) {
  struct Case {
    std::string query;
    std::string decoded;
    std::string reencoded;
  };
  const Case cases[] = {
      {"token=a+b", "a b", "a+b"},
      {"token=%2B", "+", "%2B"},
      {"token=%2F%3D%26", "/=&", "%2F%3D%26"},
      {"token=a%2Fb%3Dc%26d", "a/b=c&d", "a%2Fb%3Dc%26d"},
      {"token=%FF", "\xEF\xBF\xBD", "%EF%BF%BD"},
      {"token=%C3%A9", "\xC3\xA9", "%C3%A9"},
      {"token=*-._~", "*-._~", "*-._%7E"},
      {"token=%zz", "%zz", "%25zz"},
  };
  for (const Case& c : cases) {
    const Pairs pairs = parse(c.query);
    ASSERT_EQ(pairs.size(), 1u) << c.query;
    EXPECT_EQ(pairs[0].first, "token");
    EXPECT_EQ(pairs[0].second, c.decoded) << c.query;
    EXPECT_EQ(serialize_bytes(pairs[0].second), c.reencoded) << c.query;
  }
}

TEST(FormUrlencodedParse, NamesAreDecodedAndSplitAtFirstEquals) {
  EXPECT_EQ(parse("%74oken=abc"), (Pairs{{"token", "abc"}}));
  EXPECT_EQ(parse("token"), (Pairs{{"token", ""}}));
  EXPECT_EQ(parse("token&url=x"), (Pairs{{"token", ""}, {"url", "x"}}));
  EXPECT_EQ(parse("t%3Dk=v=w"), (Pairs{{"t=k", "v=w"}}));
  // A NUL byte is data like any other.
  EXPECT_EQ(parse("a=%00"), (Pairs{{"a", std::string(1, '\0')}}));
}

TEST(FormUrlencodedSerialize, EveryByteClass) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string out = serialize_bytes(all);
  // Each byte is either kept, turned into "+", or written as upper-case %XX;
  // parsing gives the original bytes back when they are valid UTF-8.
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    const bool keep = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                      b == '*' || b == '-' || b == '.' || b == '_';
    if (keep) {
      expected.push_back(static_cast<char>(b));
    } else if (b == ' ') {
      expected.push_back('+');
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      expected += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(parse("x=" + serialize_bytes(all.substr(0, 128)))[0].second, all.substr(0, 128));
}

TEST(FormUrlencodedSerialize, Pairs) {
  EXPECT_EQ(serialize({}), "");
  EXPECT_EQ(serialize({{"token", "a b&c"}}), "token=a+b%26c");
  EXPECT_EQ(serialize({{"a", ""}, {"", "b"}, {"c=d", "e"}}), "a=&=b&c%3Dd=e");
  const Pairs pairs = {{"name", "\xE2\x80\xA0 x+y"}, {"k", "1/2"}};
  EXPECT_EQ(parse(serialize(pairs)), pairs);
}

}  // namespace
}  // namespace kv::form_urlencoded
