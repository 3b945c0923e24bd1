#include "base/candidate_link.h"

#include <gtest/gtest.h>

#include "base/url.h"

namespace kv {
namespace {

TEST(CandidateLink, TellsLinksFromOptionsAndWords) {
  struct Case {
    const char* text;
    bool link;
  };
  const Case cases[] = {
      {"kestrovane://auth?token=t", true},
      {"KESTROVANE://auth?token=t", true},
      {"kestrovane:auth", true},
      {"https://example.com/", true},
      {"a+b-c.d:x", true},
      // The URL parser trims and drops these itself, so the link still counts.
      {"  kestrovane://auth?token=t ", true},
      {"\x01kestrovane://auth", true},
      {"kest\trovane://auth", true},
      {"kestro\nvane://auth", true},
      {"--help", false},
      {"--bogus", false},
      {"-x", false},
      {"--", false},
      {"-", false},
      {"", false},
      {"   ", false},
      {"kestrovane", false},
      {"/tmp/file", false},
      {"./kestrovane://x", false},
      {"1abc:x", false},
      {":x", false},
      {"a b:x", false},
      {"--url=kestrovane://auth", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(could_be_absolute_url(c.text), c.link) << c.text;
  }
}

TEST(CandidateLink, EveryArgumentTheParserTakesAsAbsoluteIsACandidate) {
  // Nothing that would parse may be dropped before it reaches the parser.
  for (const char* text : {"kestrovane://auth?token=t", " \tkestrovane:auth\n", "x:", "A.b+c-1:y",
                           "https://[::1]/", "mailto:someone@example.com"}) {
    ASSERT_TRUE(static_cast<bool>(Url::parse(text))) << text;
    EXPECT_TRUE(could_be_absolute_url(text)) << text;
  }
  for (const char* text : {"--help", "-x", "/tmp/a", "relative/path", "1x:y"}) {
    EXPECT_FALSE(static_cast<bool>(Url::parse(text))) << text;
  }
}

TEST(CandidateLink, KeepsTheLinksAmongTheArgumentsInOrder) {
  const char* argv[] = {
      "kestrovane", "-x",   "kestrovane://auth?token=t", "--help", "kestrovane://open?url=x",
      "--bogus",    nullptr};
  EXPECT_EQ(candidate_links(6, argv),
            (std::vector<std::string>{"kestrovane://auth?token=t", "kestrovane://open?url=x"}));
  const char* only_options[] = {"kestrovane", "--help", "--bogus"};
  EXPECT_TRUE(candidate_links(3, only_options).empty());
  EXPECT_TRUE(candidate_links(1, only_options).empty());
}

}  // namespace
}  // namespace kv
