/*
 * Checks the configuration types on their own, with no file read. A default-built window
 * definition is compared field by field, address texts are sorted into kinds, and plugin settings
 * are looked up by name. The expected values act as a contract: changing a default in the shell
 * has to be matched here.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(WindowDefinition, DefaultsAreTheShellsDefaults) {
  const WindowDefinition w;
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, (WebAddress{WebAddress::Kind::kApp, "index.html"}));
  EXPECT_EQ(w.width, 800.0);
  EXPECT_EQ(w.height, 600.0);
  EXPECT_EQ(w.min_width, std::nullopt);
  EXPECT_EQ(w.min_height, std::nullopt);
  EXPECT_EQ(w.title, "");
  EXPECT_EQ(w.user_agent, std::nullopt);
  // The flags sit in a table so that a failure prints the key of the wrong one.
  const struct {
    const char* key;
    bool value, expected;
  } flags[] = {
      {"resizable", w.resizable, true},
      {"closable", w.closable, true},
      {"decorations", w.decorations, true},
      {"maximized", w.maximized, false},
      {"fullscreen", w.fullscreen, false},
      {"visible", w.visible, true},
      {"focus", w.focus, true},
      {"javascriptDisabled", w.javascript_disabled, false},
      {"dragDropEnabled", w.drag_drop_enabled, true},
      {"incognito", w.incognito, false},
  };
  for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.key;
}

TEST(WebAddress, ClassifiesByWhetherTheTextIsAnAbsoluteUrlAndItsScheme) {
  using K = WebAddress::Kind;
  const struct {
    const char* text;
    WebAddress expected;
  } cases[] = {
      {"https://example.com/app?client=desktop",
       {K::kExternal, "https://example.com/app?client=desktop"}},
      {"HTTP://Example.COM", {K::kExternal, "http://example.com/"}},
      {"kvapp://localhost/", {K::kCustomProtocol, "kvapp://localhost/"}},
      {"mailto:someone@example.com", {K::kCustomProtocol, "mailto:someone@example.com"}},
      {"index.html", {K::kApp, "index.html"}},
      {"/settings/profile", {K::kApp, "/settings/profile"}},
      {"", {K::kApp, ""}},
      {"https://exa mple.com/", {K::kApp, "https://exa mple.com/"}},  // not a valid URL
  };
  for (const auto& c : cases) EXPECT_EQ(parse_web_address(c.text), c.expected) << c.text;
}

TEST(CompiledConfig, PluginConfigFindsOnlyStoredPlugins) {
  CompiledConfig config;
  config.plugins.emplace("deep-link", nlohmann::json{{"desktop", {{"schemes", {"kestrovane"}}}}});
  ASSERT_NE(config.plugin_config("deep-link"), nullptr);
  EXPECT_EQ(*config.plugin_config("deep-link"), config.plugins.at("deep-link"));
  // An unknown or empty name gives a null pointer, so callers must check before they dereference.
  EXPECT_EQ(config.plugin_config("opener"), nullptr);
  EXPECT_EQ(config.plugin_config(""), nullptr);
}

}  // namespace
}  // namespace kv
