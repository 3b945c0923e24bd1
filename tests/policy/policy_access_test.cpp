/*
 * Puts questions to check_access, which takes a policy, a command key, a window label, a web view
 * label and the caller's origin, and returns the grants that apply or nothing. The table test asks
 * the policy that build_command_policy makes, held once and shared read-only. The fixture tests
 * fill a small policy by hand before each test, with remote patterns, globs and refusals, and read
 * the result either as granted or not, or as the list of scope numbers that came through.
 */
#include <gtest/gtest.h>

#include <string>

#include "policy/policy.h"

namespace kv {
namespace {

// Built on the first call and kept for the rest of the run; callers share the one object, so it is
// handed out const.
const CommandPolicy& program_policy() {
  static const CommandPolicy p = std::move(build_command_policy()).value();
  return p;
}

const CallerOrigin kLocal = CallerOrigin::local();
const CallerOrigin kService = CallerOrigin::remote("https://app.example.com/app?client=desktop");

// Each row changes one thing about a permitted call (origin, window, command or spelling of the
// key), so a failing row points at the rule that broke.
TEST(CheckAccess, ProgramPolicyGrantsLocalPagesOfTheMainWindowOnly) {
  struct Case {
    const char* key;
    const char* window;
    CallerOrigin origin;
    bool permitted;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", "main", kLocal, true},
      {"plugin:window|title", "main", kLocal, true},
      {"plugin:deep-link|get_current", "main", kLocal, true},
      {"plugin:app|shell_version", "main", kLocal, true},
      // Service pages are remote; every grant is for local pages.
      {"plugin:opener|open_url", "main", kService, false},
      {"plugin:window|title", "main", kService, false},
      {"plugin:opener|open_url", "main", CallerOrigin::remote("http://localhost:1234/"), false},
      // Other windows match no pattern, and there is no web view pattern.
      {"plugin:opener|open_url", "other", kLocal, false},
      {"plugin:opener|open_url", "mainx", kLocal, false},
      {"plugin:opener|open_url", "", kLocal, false},
      // In the catalogue, but outside the default sets.
      {"plugin:window|set_title", "main", kLocal, false},
      {"plugin:opener|open_path", "main", kLocal, false},
      // Keys must match exactly.
      {"plugin:opener", "main", kLocal, false},
      {"plugin:opener|", "main", kLocal, false},
      {"plugin:opener|open_url|x", "main", kLocal, false},
      {"open_url", "main", kLocal, false},
      {"plugin:Opener|open_url", "main", kLocal, false},
  };
  for (const auto& c : cases) {
    // Puts key, window and origin into the failure text, since the assertions below look the same
    // for each row.
    SCOPED_TRACE(std::string(c.key) + " in " + c.window + " from " +
                 (c.origin.is_local() ? "local" : c.origin.url));
    const auto grants = check_access(program_policy(), c.key, c.window, "main", c.origin);
    // Must be an ASSERT: the lines below dereference grants, which is valid only when it holds a
    // value.
    ASSERT_EQ(grants.has_value(), c.permitted);
    if (c.permitted) {
      ASSERT_EQ(grants->size(), 1u);
      EXPECT_EQ(grants->front().window_patterns, std::vector<std::string>{"main"});
    }
  }
}

// A small policy to reach what the program's own policy does not use:
// remote contexts, web view patterns, several grants and refusals.
class CheckAccessRules : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so a test may change this policy without
  // affecting the next one.
  CommandPolicy policy;
  void SetUp() override {
    // The pattern fixes the scheme to https and leaves the subdomain and the path open.
    policy.granted["plugin:p|remote"] = {
        {GrantContext::remote("https://*.example.com/*"), {"main"}, {}, std::nullopt}};
    // The numbers 1, 2 and 3 only mark which grant came back. No test uses a window called "none",
    // so the third grant can be reached through its web view pattern alone.
    policy.granted["plugin:p|multi"] = {
        {GrantContext::local(), {"main"}, {}, 1},
        {GrantContext::local(), {"win-*"}, {}, 2},
        {GrantContext::local(), {"none"}, {"view-?"}, 3},
    };
    // The grant covers any window and the refusal just "kiosk", so the two overlap in exactly one
    // label.
    policy.granted["plugin:p|fenced"] = {{GrantContext::local(), {"*"}, {}, std::nullopt}};
    policy.refused["plugin:p|fenced"] = {{GrantContext::local(), {"kiosk"}, {}, std::nullopt}};
  }
  std::optional<std::vector<CommandGrant>> check(const char* key, const char* window,
                                                 const char* webview, const CallerOrigin& origin) {
    return check_access(policy, key, window, webview, origin);
  }
};

// One call fits the pattern; the others miss it by domain, by scheme and by being local. A local
// page gains nothing from a remote grant.
TEST_F(CheckAccessRules, RemoteContextNeedsARemoteOriginItsPatternAccepts) {
  EXPECT_TRUE(check("plugin:p|remote", "main", "main",
                    CallerOrigin::remote("https://app.example.com/page")));
  EXPECT_FALSE(check("plugin:p|remote", "main", "main",
                     CallerOrigin::remote("https://app.example.org/page")));
  EXPECT_FALSE(check("plugin:p|remote", "main", "main",
                     CallerOrigin::remote("http://app.example.com/page")));
  EXPECT_FALSE(check("plugin:p|remote", "main", "main", CallerOrigin::local()));
}

TEST_F(CheckAccessRules, KeepsOnlyTheGrantsWhoseLabelsMatch) {
  // Returns the scope numbers of the grants that matched, in policy order, or an empty list when
  // access is refused. Reading scope_ref unchecked relies on each "multi" grant having one.
  auto scope_refs = [&](const char* window, const char* webview) {
    std::vector<uint64_t> refs;
    if (auto grants = check("plugin:p|multi", window, webview, CallerOrigin::local())) {
      for (const auto& g : *grants) refs.push_back(*g.scope_ref);
    }
    return refs;
  };
  EXPECT_EQ(scope_refs("main", "x"), (std::vector<uint64_t>{1}));
  EXPECT_EQ(scope_refs("win-2", "x"), (std::vector<uint64_t>{2}));
  EXPECT_EQ(scope_refs("other", "view-1"), (std::vector<uint64_t>{3}));
  // A grant applies if either its window or its web view pattern matches: "main" brings in grant
  // 1, and "view-1" brings in grant 3 although the window is not "none".
  EXPECT_EQ(scope_refs("main", "view-1"), (std::vector<uint64_t>{1, 3}));
  // Globs match whole labels.
  EXPECT_EQ(scope_refs("win", "view-12"), (std::vector<uint64_t>{}));
  // A pattern found at the end of a label is not enough: "xmain" ends in "main" and "xview-1" in
  // text that fits "view-?", yet neither matches.
  EXPECT_EQ(scope_refs("xmain", "xview-1"), (std::vector<uint64_t>{}));
}

TEST_F(CheckAccessRules, AMatchingRefusalWinsOverAGrant) {
  EXPECT_TRUE(check("plugin:p|fenced", "main", "main", CallerOrigin::local()));
  // Window "kiosk" matches the grant's "*" as well, so only the refusal can turn this call down.
  EXPECT_FALSE(check("plugin:p|fenced", "kiosk", "main", CallerOrigin::local()));
  // A refusal for another origin kind leaves the grant alone.
  policy.refused["plugin:p|fenced"].front().context = GrantContext::remote("*");
  EXPECT_TRUE(check("plugin:p|fenced", "kiosk", "main", CallerOrigin::local()));
  // A refusal without any grant still permits nothing.
  policy.refused["plugin:p|only-refused"] = {{GrantContext::local(), {"*"}, {}, std::nullopt}};
  EXPECT_FALSE(check("plugin:p|only-refused", "main", "main", CallerOrigin::local()));
}

}  // namespace
}  // namespace kv
