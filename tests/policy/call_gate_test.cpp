/*
 * Checks how a gate turns a command string, window label, webview label and caller origin into one
 * of four results: a rejection, a plugin call, an application call or an unchecked pass. A plugin
 * call carries the grants that allowed it, and the scope tests feed those grants back into the
 * gate to get typed allow and deny lists through a converter they supply. Several tests share one
 * lazily built gate, including its cache of converted scopes, so tests that count conversions or
 * need a special policy build their own. The last tests cover comparing invoke keys and formatting
 * the mismatch log line.
 */
#include "policy/call_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "policy/invoke_key.h"

namespace kv {
namespace {

// The program's policy, with one unchecked command as the shell names it.
CallGate& program_gate() {
  // Built on the first call and shared from then on; C++ runs this initializer once even when
  // several threads arrive together, as the concurrency test may do when run alone.
  static CallGate gate(std::move(build_command_policy()).value(), {"plugin:__kv-channel|fetch"});
  return gate;
}

const CallerOrigin kLocal = CallerOrigin::local();
const CallerOrigin kService = CallerOrigin::remote("https://app.example.com/app?client=desktop");

// Yields a placeholder for other outcomes instead of failing, so it can be used both as a compared
// value and in the failure text of tests that expect success.
std::string rejection(const GateDecision& d) {
  const auto* reject = std::get_if<GateReject>(&d);
  return reject ? reject->message : "<not rejected>";
}

TEST(CallGate, RejectsWithTheCommandStringVerbatim) {
  struct Case {
    const char* command;
    const char* window;
    CallerOrigin origin;
  };
  // The rows fail for different reasons: origin, window, ungranted command, missing command part.
  // "plugin:opener|open_url|extra" shows that the whole string is looked up, not cut down to the
  // granted open_url. The quoted row must come back without escaping or format expansion, and the
  // empty one leaves two spaces in the message.
  const Case cases[] = {
      {"plugin:window|title", "main", kService},
      {"plugin:opener|open_url", "main", kService},
      {"plugin:opener|open_url", "other", kLocal},
      {"plugin:window|set_title", "main", kLocal},
      {"plugin:opener|open_path", "main", kLocal},
      {"plugin:opener", "main", kLocal},
      {"plugin:opener|open_url|extra", "main", kLocal},
      {"my_command", "main", kService},
      {"\"quoted\" {} %s\n", "main", kService},
      {"", "main", kService},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejection(program_gate().decide(c.command, c.window, "main", c.origin)),
              std::string("Command ") + c.command + " not allowed by ACL")
        << c.command;
  }
}

TEST(CallGate, PermittedPluginCallsGoToTheirPluginWithTheGrants) {
  const GateDecision d = program_gate().decide("plugin:opener|open_url", "main", "main", kLocal);
  const auto* call = std::get_if<GatePluginCall>(&d);
  ASSERT_NE(call, nullptr) << rejection(d);
  EXPECT_EQ(call->plugin, "opener");
  EXPECT_EQ(call->command, "open_url");
  // Fatal on purpose, since front() on an empty vector is undefined.
  ASSERT_EQ(call->grants.size(), 1u);
  EXPECT_EQ(call->grants.front().window_patterns, std::vector<std::string>{"main"});

  // The webview label differs from the window label here, and the matching window alone is enough
  // for the grant.
  const GateDecision d2 =
      program_gate().decide("plugin:deep-link|get_current", "main", "webview-x", kLocal);
  const auto* call2 = std::get_if<GatePluginCall>(&d2);
  ASSERT_NE(call2, nullptr) << rejection(d2);
  EXPECT_EQ(call2->plugin, "deep-link");
  EXPECT_EQ(call2->command, "get_current");
}

TEST(CallGate, ApplicationCommandsFromLocalPagesSkipTheCheck) {
  // Window "other" is refused for opener commands, yet passes here because no grant is consulted
  // for a local application command.
  const GateDecision d = program_gate().decide("my_command", "other", "other", kLocal);
  const auto* call = std::get_if<GateAppCall>(&d);
  ASSERT_NE(call, nullptr) << rejection(d);
  EXPECT_EQ(call->command, "my_command");
  EXPECT_EQ(app_command_not_found(call->command), "Command my_command not found");
  // Not for remote pages, and not once the application defines its own group.
  EXPECT_EQ(rejection(program_gate().decide("my_command", "main", "main", kService)),
            "Command my_command not allowed by ACL");
  // The policy is otherwise empty, so with the flag set the command needs a grant and finds none.
  CommandPolicy with_group;
  with_group.has_app_group = true;
  CallGate gate(std::move(with_group));
  EXPECT_EQ(rejection(gate.decide("my_command", "main", "main", kLocal)),
            "Command my_command not allowed by ACL");
}

TEST(CallGate, GrantedPluginKeysSplitAtTheFirstBar) {
  CommandPolicy policy;
  for (const char* key : {"plugin:opener", "plugin:a|b|c", "plugin:|x", "granted_app"}) {
    // One grant for any remote URL and any window, with no command scope attached, so the outcomes
    // below depend only on the key.
    policy.granted[key] = {{GrantContext::remote("*"), {"*"}, {}, std::nullopt}};
  }
  CallGate gate(std::move(policy));
  struct Case {
    const char* command;
    const char* plugin;
    const char* name;
  };
  // The lookup uses the full string, and splitting happens afterwards. Without a bar the command
  // is empty, a leading bar gives an empty plugin, and "a|b|c" gives plugin "a" and command "b",
  // with "c" dropped.
  for (const Case& c : {Case{"plugin:opener", "opener", ""}, Case{"plugin:a|b|c", "a", "b"},
                        Case{"plugin:|x", "", "x"}}) {
    const GateDecision d = gate.decide(c.command, "w", "v", kService);
    const auto* call = std::get_if<GatePluginCall>(&d);
    ASSERT_NE(call, nullptr) << c.command << ": " << rejection(d);
    EXPECT_EQ(call->plugin, c.plugin) << c.command;
    EXPECT_EQ(call->command, c.name) << c.command;
  }
  // Without the "plugin:" prefix the result is an application call, and the explicit grant lets
  // even a remote page make it.
  const GateDecision app = gate.decide("granted_app", "w", "v", kService);
  ASSERT_TRUE(std::holds_alternative<GateAppCall>(app)) << rejection(app);
}

TEST(CallGate, UncheckedCommandsPassFromAnyPage) {
  for (const auto& origin : {kLocal, kService}) {
    for (const char* window : {"main", "other"}) {
      const GateDecision d =
          program_gate().decide("plugin:__kv-channel|fetch", window, window, origin);
      const auto* unchecked = std::get_if<GateUnchecked>(&d);
      ASSERT_NE(unchecked, nullptr) << rejection(d);
      EXPECT_EQ(unchecked->plugin, "__kv-channel");
      EXPECT_EQ(unchecked->command, "fetch");
    }
  }
  // A gate told of none checks that command like any other.
  CallGate plain(std::move(build_command_policy()).value());
  EXPECT_EQ(rejection(plain.decide("plugin:__kv-channel|fetch", "main", "main", kLocal)),
            "Command plugin:__kv-channel|fetch not allowed by ACL");
  // Only the exact string.
  EXPECT_EQ(rejection(program_gate().decide("plugin:__kv-channel|fetch2", "main", "main", kLocal)),
            "Command plugin:__kv-channel|fetch2 not allowed by ACL");
}

// These texts differ from the ACL rejection. The name is inserted as given: a bar is not split,
// and an empty name leaves two spaces.
TEST(CallGate, NotFoundMessages) {
  EXPECT_EQ(plugin_command_not_found("open_url"), "Command open_url not found");
  EXPECT_EQ(plugin_command_not_found(""), "Command  not found");
  EXPECT_EQ(app_command_not_found("do|thing"), "Command do|thing not found");
}

TEST(CallGate, DecidesConcurrently) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest can be
    // references because the threads are joined before the locals go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Parity makes each thread alternate origins, and neighbouring threads start on opposite
        // ones, so a decision leaking between calls would show up as a wrong count.
        const bool local = (i + t) % 2 == 0;
        const auto d =
            program_gate().decide("plugin:window|title", "main", "main", local ? kLocal : kService);
        if (std::holds_alternative<GatePluginCall>(d) != local) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The entry type a command might use for the opener's URL list.
struct UrlEntry {
  std::string url;
  // Needed for comparing whole vectors of entries with EXPECT_EQ.
  bool operator==(const UrlEntry&) const = default;
};

Result<UrlEntry> to_url_entry(const ScopeValue& value) {
  // The order matters: the key is read only after the value is known to be an object that contains
  // it.
  if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) {
    return make_error("expected a map with a \"url\" string");
  }
  return UrlEntry{value["url"].get<std::string>()};
}

TEST(CallGateScopes, OpenerSeesItsFourAllowPatterns) {
  const GateDecision d = program_gate().decide("plugin:opener|open_url", "main", "main", kLocal);
  // std::get throws if the decision is not a plugin call, which fails the test. The reference
  // points into d, which must outlive it.
  const auto& call = std::get<GatePluginCall>(d);
  const auto scope = program_gate().command_scope<UrlEntry>("opener", call.grants, to_url_entry);
  ASSERT_TRUE(scope.ok()) << scope.error().message;
  const std::vector<UrlEntry> expected = {{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}};
  EXPECT_EQ(scope->allow, expected);
  EXPECT_TRUE(scope->deny.empty());

  const auto native = program_gate().plugin_scope<UrlEntry>("opener", to_url_entry);
  ASSERT_TRUE(native.ok());
  EXPECT_EQ(native->allow, expected);
  // A plugin without a scope gets empty lists.
  const auto none = program_gate().plugin_scope<UrlEntry>("deep-link", to_url_entry);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->allow.empty() && none->deny.empty());
}

// Command scopes of the grants first, then the plugin-wide scope.
TEST(CallGateScopes, CombinesCommandScopesWithThePluginScope) {
  CommandPolicy policy;
  policy.plugin_scopes["fs"] = {{"/home/*"}, {"/home/secret"}};
  policy.command_scopes[7] = {{"/tmp/*"}, {}};
  policy.command_scopes[9] = {{"/var/*"}, {"/var/lib"}};
  CallGate gate(std::move(policy));
  // The last field selects an entry of command_scopes. The ids run 9, none, 7, so the result can
  // show that grant order counts, not map order.
  const std::vector<CommandGrant> grants = {{GrantContext::local(), {"main"}, {}, 9},
                                            {GrantContext::local(), {"main"}, {}, std::nullopt},
                                            {GrantContext::local(), {"main"}, {}, 7}};
  auto as_string = [](const ScopeValue& v) -> Result<std::string> {
    if (!v.is_string()) return make_error("not a string");
    return v.get<std::string>();
  };
  const auto scope = gate.command_scope<std::string>("fs", grants, as_string);
  ASSERT_TRUE(scope.ok()) << scope.error().message;
  EXPECT_EQ(scope->allow, (std::vector<std::string>{"/var/*", "/tmp/*", "/home/*"}));
  EXPECT_EQ(scope->deny, (std::vector<std::string>{"/var/lib", "/home/secret"}));
}

TEST(CallGateScopes, ConvertsOncePerEntryTypeAndRetriesFailures) {
  // A fresh gate is required: the shared one may already hold converted opener entries, and the
  // count would then be zero.
  CallGate gate(std::move(build_command_policy()).value());
  int calls = 0;
  auto counting = [&calls](const ScopeValue& v) {
    ++calls;
    return to_url_entry(v);
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gate.plugin_scope<UrlEntry>("opener", counting).ok());
  EXPECT_EQ(calls, 4);  // four values, converted on the first call only

  // Another entry type of the same plugin is a separate cache entry, and a
  // failed conversion is not stored: each call converts again.
  int failures = 0;
  auto failing = [&failures](const ScopeValue&) -> Result<int> {
    ++failures;
    return make_error("expected a number");
  };
  for (int i = 0; i < 2; ++i) {
    const auto r = gate.plugin_scope<int>("opener", failing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "error deserializing scope: expected a number");
  }
  // Two, not eight: conversion stops at the first of the four values that fails.
  EXPECT_EQ(failures, 2);
  // Once the conversion succeeds it is kept.
  int tries = 0;
  // Uses the same plugin and entry type as the failing converter above, so it runs at all only
  // because that failure was not kept.
  auto flaky = [&tries](const ScopeValue&) -> Result<int> {
    if (++tries == 1) return make_error("not yet");
    return 1;
  };
  EXPECT_FALSE(gate.plugin_scope<int>("opener", flaky).ok());
  EXPECT_TRUE(gate.plugin_scope<int>("opener", flaky).ok());
  EXPECT_TRUE(gate.plugin_scope<int>("opener", flaky).ok());
  // The first call stops after one try, the second converts all four values, and the third is
  // served from the cache.
  EXPECT_EQ(tries, 1 + 4);
}

TEST(InvokeKey, ComparesWholeKeys) {
  const std::string key = "a1B2c3D4e5F6g7H8i9J0";
  EXPECT_TRUE(invoke_key_matches(key, key));
  EXPECT_FALSE(invoke_key_matches(key, ""));
  EXPECT_FALSE(invoke_key_matches(key, key.substr(0, 19)));
  EXPECT_FALSE(invoke_key_matches(key, key + "x"));
  for (std::size_t i = 0; i < key.size(); ++i) {
    std::string other = key;
    // Flips the lowest bit of one character, so a comparison that skipped any of the 20 positions
    // would be caught.
    other[i] ^= 1;
    EXPECT_FALSE(invoke_key_matches(key, other)) << i;
  }
}

TEST(InvokeKey, MismatchLineNamesTheCommandOnOneLine) {
  EXPECT_EQ(invoke_key_mismatch_line("plugin:opener|open_url"),
            "invalid invoke key for command \"plugin:opener|open_url\"");
  // A newline and an escape byte become \x0a and \x1b, while quotes and backslashes gain a
  // backslash, so the command cannot break the line or end its quoted part early.
  const std::string hostile = invoke_key_mismatch_line("x\n\"y\\\x1b[2J");
  EXPECT_EQ(hostile, "invalid invoke key for command \"x\\x0a\\\"y\\\\\\x1b[2J\"");
  // Long commands are shortened: 10000 characters must give a line under 300.
  const std::string long_line = invoke_key_mismatch_line(std::string(10000, 'a'));
  EXPECT_LT(long_line.size(), 300u);
  EXPECT_EQ(long_line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kv
