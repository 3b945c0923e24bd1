/*
 * Checks how a page URL is classified as local or remote against a context holding the shell's own
 * origin, an optional front-end address and a list of extra local schemes. The first test leaves
 * the address unset, and the second sets it to show that its port counts too. Both parse their
 * URLs through one helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "policy/caller_origin.h"

namespace kv {
namespace {

// Uses EXPECT because the ASSERT macros work only in functions that return void.
Url url(const char* text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return std::move(parsed).value();
}

TEST(ClassifyOrigin, FrontEndFromTheShellsOwnOrigin) {
  const OriginContext context{url("kvapp://localhost/"), std::nullopt, {"myproto"}};
  struct Case {
    const char* page;
    bool local;
  };
  const Case cases[] = {
      {"kvapp://localhost/", true},
      {"kvapp://localhost/index.html?x=1#y", true},
      {"kvapp://LOCALHOST/", false},      // a non-special scheme keeps the host's case
      {"kvapp://localhost:8080/", true},  // scheme and host are enough for the own origin
      {"kvapp://evil/", false},
      {"kvapp://localhost.evil/", false},
      {"myproto://anything/x", true},
      {"myproto:opaque", true},
      {"https://app.example.com/app?client=desktop", false},
      {"http://127.0.0.1:47613/app?client=desktop", false},
      {"http://localhost:1234/", false},
      {"http://localhost/", false},
      {"kvipc://localhost/x", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
  };
  for (const auto& c : cases) {
    const CallerOrigin origin = classify_origin(url(c.page), context);
    EXPECT_EQ(origin.is_local(), c.local) << c.page;
    if (!c.local) {
      // Remote origins carry the page's full URL, query and fragment included.
      EXPECT_EQ(origin.url, url(c.page).href()) << c.page;
    } else {
      EXPECT_EQ(origin.url, "") << c.page;
    }
  }
  EXPECT_EQ(classify_origin(url("https://app.example.com/app?client=desktop#top"), context),
            CallerOrigin::remote("https://app.example.com/app?client=desktop#top"));
}

TEST(ClassifyOrigin, FrontEndFromAnAddressMatchesSchemeHostAndPort) {
  // The path "/ui/" plays no part in matching, so "/other/page" on the same address is local as
  // well.
  const OriginContext context{url("kvapp://localhost/"), url("http://localhost:1234/ui/"), {}};
  struct Case {
    const char* page;
    bool local;
  };
  const Case cases[] = {
      {"http://localhost:1234/", true},
      {"http://localhost:1234/other/page", true},
      {"http://localhost:1235/", false},
      {"https://localhost:1234/", false},
      {"http://127.0.0.1:1234/", false},
      {"kvapp://localhost/", true},  // the shell's own origin stays local
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_origin(url(c.page), context).is_local(), c.local) << c.page;
  }
  // A default port written out is the same port.
  const OriginContext https{url("kvapp://localhost/"), url("https://front.example/"), {}};
  // 443 is the default for https, so it equals the front-end address that names no port, while 444
  // does not.
  EXPECT_TRUE(classify_origin(url("https://front.example:443/x"), https).is_local());
  EXPECT_FALSE(classify_origin(url("https://front.example:444/x"), https).is_local());
}

}  // namespace
}  // namespace kv
