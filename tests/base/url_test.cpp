#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace kv {
namespace {

using nlohmann::json;

json load_cases() {
  std::ifstream file(std::string(KV_TEST_DATA_DIR) + "/wpt-url/urltestdata.json");
  std::stringstream text;
  text << file.rdbuf();
  json cases = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  return cases;
}

std::string base_of(const json& entry) {
  return entry.at("base").is_string() ? entry.at("base").get<std::string>() : std::string("<null>");
}

// Returns "" when the case holds, else a description of the first mismatch.
std::string check_case(const json& entry) {
  const std::string input = entry.at("input").get<std::string>();
  std::optional<Url> base;
  if (entry.at("base").is_string()) {
    auto parsed_base = Url::parse(entry.at("base").get<std::string>());
    if (!parsed_base) return "base does not parse";
    base = *parsed_base;
  }
  auto url = base ? Url::parse(input, *base) : Url::parse(input);

  if (entry.value("failure", false)) {
    if (url) return "parsed as " + url->href() + " but must fail";
    // "any-base" marks an input that fails only for want of a base (a bare
    // "#"); against about:blank it is a fine reference.
    if (entry.value("relativeTo", "") == "any-base") return "";
    auto blank = Url::parse("about:blank");
    if (!blank) return "about:blank does not parse";
    auto against_blank = Url::parse(input, *blank);
    if (against_blank) return "parsed against about:blank as " + against_blank->href();
    return "";
  }
  if (!url) return "failed: " + url.error().message;

  const std::pair<const char*, std::string> got[] = {
      {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
      {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
      {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},         {"origin", url->origin()},
  };
  for (const auto& [name, value] : got) {
    if (!entry.contains(name)) continue;  // origin is not always given
    const std::string want = entry.at(name).get<std::string>();
    if (value != want) return std::string(name) + " is \"" + value + "\", want \"" + want + "\"";
  }
  return "";
}

TEST(UrlWpt, EveryCaseOfTheUrlTestData) {
  const json cases = load_cases();
  ASSERT_TRUE(cases.is_array()) << "urltestdata.json is missing or malformed";

  int passed = 0, total = 0;
  for (const json& entry : cases) {
    if (!entry.is_object()) continue;  // comments
    ++total;
    const std::string mismatch = check_case(entry);
    EXPECT_EQ(mismatch, "") << "input: " << entry.at("input").dump() << " base: " << base_of(entry);
    if (mismatch.empty()) ++passed;
  }
  EXPECT_GT(total, 800);
  std::cout << "urltestdata: " << passed << " of " << total << " cases pass\n";
}

// Domain to ASCII: the data above has few international hosts, so the
// choices made around UTS #46 are pinned here.
TEST(Url, InternationalHostsGoThroughUts46) {
  struct Case {
    const char* host;
    const char* ascii;  // nullptr: the URL must not parse
  };
  const Case cases[] = {
      {"fa\u00DF.de", "xn--fa-hia.de"},        // non-transitional: ß is kept
      {"B\u00FCcher.DE", "xn--bcher-kva.de"},  // ASCII labels lower-cased alongside
      {"xn--a", "xn--a"},                      // all-ASCII hosts are not validated
      {"xn--a.\u00DF", nullptr},               // but are within an IDNA domain
      {"ab--c.\u00DF", "ab--c.xn--zca"},       // hyphen rules off
      {"-x.\u00DF", "-x.xn--zca"},
      {"x..\u00DF", "x..xn--zca"},        // empty labels allowed
      {"a\u00ADb", "ab"},                 // ignored code points dropped
      {"\u2260", "xn--1ch"},              // no STD3 rules
      {"\u200D.example", nullptr},        // CheckJoiners
      {"\u064Aa", nullptr},               // CheckBidi
      {"\uFFFD.com", nullptr},            // disallowed
      {"www\u2025lookout.net", nullptr},  // maps to forbidden "."s
      {"%E2%99%A5.net", "xn--g6h.net"},   // percent-decoded first
      {"\uFF10\uFF58\uFF43\uFF10\uFF0E\uFF10\uFF12\uFF15\uFF10\uFF0E\uFF10\uFF11", "192.168.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    auto url = Url::parse(std::string("https://") + c.host + "/x");
    if (c.ascii == nullptr) {
      EXPECT_FALSE(url.ok()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->hostname(), c.ascii);
    EXPECT_EQ(url->pathname(), "/x");
  }
}

// ---- What the program itself relies on --------------------------------------

TEST(Url, DeepLinkSchemeIsLowerCasedAndHostKeptAsWritten) {
  struct Case {
    const char* input;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"kestrovane://auth?token=a", "kestrovane", "auth", "token=a"},
      {"kestrovane://AUTH", "kestrovane", "AUTH", std::nullopt},
      {"KESTROVANE://auth", "kestrovane", "auth", std::nullopt},
      {"kestrovane:auth?token=x", "kestrovane", std::nullopt, "token=x"},
      {"kestrovane://open?url=https%3A%2F%2Fexample.com%2F", "kestrovane", "open",
       "url=https%3A%2F%2Fexample.com%2F"},
      {"kestrovane://auth?", "kestrovane", "auth", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->has_host(), c.host.has_value());
    EXPECT_EQ(url->hostname(), c.host.value_or(""));
    EXPECT_EQ(url->query(), c.query);
    EXPECT_FALSE(url->is_special());
  }
  auto opaque = Url::parse("kestrovane:auth?token=x");
  ASSERT_TRUE(opaque.ok());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->pathname(), "auth");
}

TEST(Url, NullAndEmptyQueryAndFragmentDiffer) {
  auto none = Url::parse("https://example.com/a");
  auto empty = Url::parse("https://example.com/a?#");
  ASSERT_TRUE(none.ok());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  // The script-facing getters cannot tell the two apart; the href can.
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->href(), "https://example.com/a?#");
  EXPECT_NE(*none, *empty);
}

TEST(Url, PortNumberIsNullForTheDefaultPort) {
  auto defaulted = Url::parse("https://example.com:443/");
  auto other = Url::parse("https://example.com:8443/");
  auto file = Url::parse("file:///tmp/x");
  ASSERT_TRUE(defaulted.ok() && other.ok() && file.ok());
  EXPECT_EQ(defaulted->port_number(), std::nullopt);
  EXPECT_EQ(other->port_number(), 8443);
  EXPECT_EQ(other->origin(), "https://example.com:8443");
  // file: has the empty host, which is still a host.
  EXPECT_TRUE(file->has_host());
  EXPECT_EQ(file->hostname(), "");
  EXPECT_EQ(file->origin(), "null");
}

TEST(Url, SameOrigin) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://example.com/a?x#y", "https://example.com/b", true},
      {"https://example.com:443/", "https://example.com/", true},  // the default port
      {"https://EXAMPLE.com/", "https://example.com/", true},
      {"http://example.com/", "https://example.com/", false},
      {"https://example.com:8443/", "https://example.com/", false},
      {"https://a.example.com/", "https://example.com/", false},
      {"https://user:pw@example.com/", "https://example.com/", true},
      // The shell's own scheme compares by its parts, as the web engine does.
      {"kvapp://localhost/index.html", "kvapp://localhost/", true},
      {"kvapp://evil/", "kvapp://localhost/", false},
      {"kvapp://localhost/", "kvipc://localhost/", false},
      // No host: an opaque origin, never the same as another parsed one, even
      // with the same text.
      {"about:blank", "about:blank", false},
      {"data:text/html,x", "data:text/html,x", false},
  };
  for (const Case& c : cases) {
    auto a = Url::parse(c.a);
    auto b = Url::parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " / " << c.b;
    EXPECT_EQ(same_origin(*a, *b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_origin(*b, *a), c.same) << c.b << " / " << c.a;
  }
}

TEST(Url, NonAbsoluteTextIsAnErrorValue) {
  for (const char* input : {"", "index.html", "/app", "//example.com", "https://", "http://[::1",
                            "https://a b/", "https://example.com:65536/", "1http://x"}) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(Url::parse(input).ok());
  }
}

TEST(Url, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  auto url = Url::parse("https://example.com/\xFF?\xC3#\xE2\x82");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), "https://example.com/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  // In a special host the replacement character is not a valid domain.
  EXPECT_FALSE(Url::parse("https://exa\xFFmple.com/").ok());
}

TEST(Url, ParsedUrlReparsesToItself) {
  for (const char* input : {"non-special:opaque  ?hi", "web+demo:/.//not-a-host/",
                            "http://[1:0:0:0:0:0:0:0]/", "http://0x7f.1/", "file:///C|/x/../y",
                            "https://user:p%40ss@EXAMPLE.com./a/./b/../c?q=1#f"}) {
    SCOPED_TRACE(input);
    auto first = Url::parse(input);
    ASSERT_TRUE(first.ok());
    auto second = Url::parse(first->href());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->href(), first->href());
  }
}

}  // namespace
}  // namespace kv
