#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/bounded_json.h"
#include "shell/limits.h"
#include "shell/line_throttle.h"

namespace kv {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  std::string text(depth, open);
  if (open == '{') {
    // {"a":{"a":...{}...}}
    text.clear();
    for (std::size_t i = 1; i < depth; ++i) text += R"({"a":)";
    text += "{}";
    text += std::string(depth - 1, '}');
    return text;
  }
  return text + std::string(depth, close);
}

TEST(BoundedJson, DepthIsRefusedBeforeAnyValueIsBuilt) {
  constexpr std::size_t kMax = limits::kMaxJsonDepth;
  struct Case {
    std::string name;
    std::string text;
    JsonScan expected;
  };
  const Case cases[] = {
      {"arrays at the limit", nested(kMax), JsonScan::kOk},
      {"arrays one past", nested(kMax + 1), JsonScan::kTooDeep},
      {"objects at the limit", nested(kMax, '{'), JsonScan::kOk},
      {"objects one past", nested(kMax + 1, '{'), JsonScan::kTooDeep},
      // What crashed the program: refused at once, unclosed or not.
      {"300000 open arrays", std::string(300000, '['), JsonScan::kTooDeep},
      {"300000 closed arrays", nested(300000), JsonScan::kTooDeep},
      {"brackets inside strings", "[\"" + std::string(1000, '[') + "\\\"[\"]", JsonScan::kOk},
      {"scalars", "\"x\"", JsonScan::kOk},
      {"unbalanced", "[[]", JsonScan::kInvalid},
      {"trailing text", "{} x", JsonScan::kInvalid},
      {"empty", "", JsonScan::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_json(c.text), c.expected);
  }
  auto deep = parse_bounded_json(nested(300000, '{'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "JSON nested deeper than 128 levels");
  auto fine = parse_bounded_json(R"({"a":[1,{"b":null}]})");
  ASSERT_TRUE(fine);
  EXPECT_EQ((*fine)["a"][1]["b"], nullptr);
}

TEST(LineThrottle, ABurstThenOneLinePerIntervalCountingWhatWasLeftOut) {
  using namespace std::chrono_literals;
  LineThrottle throttle(3, 10s);
  const auto t0 = LineThrottle::Clock::time_point{} + 1000s;
  std::vector<std::string> shown;
  auto send = [&](auto at, int times) {
    for (int i = 0; i < times; ++i) {
      if (auto line = throttle.admit("bad key", at)) shown.push_back(*line);
    }
  };
  send(t0, 1000);
  EXPECT_EQ(shown, (std::vector<std::string>{"bad key", "bad key", "bad key"}));
  send(t0 + 9s, 5);
  EXPECT_EQ(shown.size(), 3u);
  send(t0 + 10s, 5);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3], "bad key (1002 similar lines left out)");
  // A long quiet spell earns the burst back, never more.
  send(t0 + 3600s, 10);
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[4], "bad key (4 similar lines left out)");
  EXPECT_EQ(shown[6], "bad key");
}

}  // namespace
}  // namespace kv
