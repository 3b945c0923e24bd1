#include "shell/config.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

using json = nlohmann::json;

TEST(WindowDefinition, DefaultsAreTheShellsDefaults) {
  const WindowDefinition w;
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, (WebAddress{WebAddress::Kind::kApp, "index.html"}));
  EXPECT_EQ(w.width, 800.0);
  EXPECT_EQ(w.height, 600.0);
  EXPECT_EQ(w.title, kDefaultWindowTitle);
  for (const auto& size : {w.x, w.y, w.min_width, w.min_height, w.max_width, w.max_height}) {
    EXPECT_EQ(size, std::nullopt);
  }
  const struct {
    const char* key;
    bool value, expected;
  } flags[] = {
      {"dragDropEnabled", w.drag_drop_enabled, true},
      {"center", w.center, false},
      {"resizable", w.resizable, true},
      {"maximizable", w.maximizable, true},
      {"minimizable", w.minimizable, true},
      {"closable", w.closable, true},
      {"fullscreen", w.fullscreen, false},
      {"focus", w.focus, true},
      {"focusable", w.focusable, true},
      {"transparent", w.transparent, false},
      {"maximized", w.maximized, false},
      {"visible", w.visible, true},
      {"decorations", w.decorations, true},
      {"alwaysOnBottom", w.always_on_bottom, false},
      {"alwaysOnTop", w.always_on_top, false},
      {"visibleOnAllWorkspaces", w.visible_on_all_workspaces, false},
      {"contentProtected", w.content_protected, false},
      {"skipTaskbar", w.skip_taskbar, false},
      {"hiddenTitle", w.hidden_title, false},
      {"acceptFirstMouse", w.accept_first_mouse, false},
      {"shadow", w.shadow, true},
      {"incognito", w.incognito, false},
      {"zoomHotkeysEnabled", w.zoom_hotkeys_enabled, false},
      {"browserExtensionsEnabled", w.browser_extensions_enabled, false},
      {"useHttpsScheme", w.use_https_scheme, false},
      {"javascriptDisabled", w.javascript_disabled, false},
      {"allowLinkPreview", w.allow_link_preview, true},
      {"disableInputAccessoryView", w.disable_input_accessory_view, false},
      {"generalAutofillEnabled", w.general_autofill_enabled, true},
  };
  for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.key;
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::kVisible);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::kDefault);
  EXPECT_FALSE(w.theme || w.prevent_overflow || w.traffic_light_position || w.window_effects ||
               w.devtools || w.background_color || w.background_throttling ||
               w.data_store_identifier || w.user_agent || w.window_classname ||
               w.tabbing_identifier || w.additional_browser_args || w.parent || w.proxy_url ||
               w.data_directory || w.activity_name || w.created_by_activity_name ||
               w.requested_by_scene_identifier);
}

TEST(WindowDefinitionJson, AnEmptyObjectGivesTheDefaults) {
  Result<WindowDefinition> w = window_definition_from_json(json::object());
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(*w, WindowDefinition{});
}

// Every key set away from its default, once under the camelCase names and
// once under the aliases; both must give the same record.
WindowDefinition every_key_changed() {
  WindowDefinition w;
  w.label = "second-window";
  w.create = false;
  w.url = {WebAddress::Kind::kExternal, "https://example.com/start"};
  w.user_agent = "UA";
  w.drag_drop_enabled = false;
  w.center = true;
  w.x = 10;
  w.y = 20.5;
  w.width = 1000;
  w.height = 700;
  w.min_width = 300;
  w.min_height = 200;
  w.max_width = 3000;
  w.max_height = 2000;
  w.prevent_overflow = PreventOverflowMargin{16, 8};
  w.resizable = w.maximizable = w.minimizable = w.closable = false;
  w.title = "Other";
  w.fullscreen = true;
  w.focus = w.focusable = false;
  w.transparent = w.maximized = true;
  w.visible = w.decorations = false;
  w.always_on_bottom = w.always_on_top = w.visible_on_all_workspaces = true;
  w.content_protected = w.skip_taskbar = true;
  w.window_classname = "kv-class";
  w.theme = Theme::kDark;
  w.title_bar_style = TitleBarStyle::kOverlay;
  w.traffic_light_position = LogicalPosition{12, 18};
  w.hidden_title = w.accept_first_mouse = true;
  w.tabbing_identifier = "tabs";
  w.additional_browser_args = "--flag";
  w.shadow = false;
  w.window_effects = WindowEffects{{"sidebar"}, "active", 4.0, Color{1, 2, 3, 4}};
  w.incognito = true;
  w.parent = "main";
  w.proxy_url = "http://proxy.example:8080/";
  w.zoom_hotkeys_enabled = w.browser_extensions_enabled = w.use_https_scheme = true;
  w.devtools = false;
  w.background_color = Color{0x12, 0x34, 0x56, 0xff};
  w.background_throttling = BackgroundThrottling::kSuspend;
  w.javascript_disabled = true;
  w.allow_link_preview = false;
  w.disable_input_accessory_view = true;
  w.data_directory = "/tmp/kv";
  w.data_store_identifier =
      std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  w.scroll_bar_style = ScrollBarStyle::kFluentOverlay;
  w.activity_name = "activity";
  w.created_by_activity_name = "creator";
  w.requested_by_scene_identifier = "scene";
  w.general_autofill_enabled = false;
  return w;
}

json every_key_json(bool aliases) {
  auto key = [&](const char* camel, const char* alias) { return aliases ? alias : camel; };
  return json{
      {"label", "second-window"},
      {"create", false},
      {"url", "https://example.com/start"},
      {key("userAgent", "user-agent"), "UA"},
      {key("dragDropEnabled", "drag-drop-enabled"), false},
      {"center", true},
      {"x", 10},
      {"y", 20.5},
      {"width", 1000},
      {"height", 700},
      {key("minWidth", "min-width"), 300},
      {key("minHeight", "min-height"), 200},
      {key("maxWidth", "max-width"), 3000},
      {key("maxHeight", "max-height"), 2000},
      {key("preventOverflow", "prevent-overflow"), {{"width", 16}, {"height", 8}}},
      {"resizable", false},
      {"maximizable", false},
      {"minimizable", false},
      {"closable", false},
      {"title", "Other"},
      {"fullscreen", true},
      {"focus", false},
      {"focusable", false},
      {"transparent", true},
      {"maximized", true},
      {"visible", false},
      {"decorations", false},
      {key("alwaysOnBottom", "always-on-bottom"), true},
      {key("alwaysOnTop", "always-on-top"), true},
      {key("visibleOnAllWorkspaces", "visible-on-all-workspaces"), true},
      {key("contentProtected", "content-protected"), true},
      {key("skipTaskbar", "skip-taskbar"), true},
      {"windowClassname", "kv-class"},
      {"theme", "dark"},
      {key("titleBarStyle", "title-bar-style"), "overlay"},
      {key("trafficLightPosition", "traffic-light-position"), {{"x", 12}, {"y", 18}}},
      {key("hiddenTitle", "hidden-title"), true},
      {key("acceptFirstMouse", "accept-first-mouse"), true},
      {key("tabbingIdentifier", "tabbing-identifier"), "tabs"},
      {key("additionalBrowserArgs", "additional-browser-args"), "--flag"},
      {"shadow", false},
      {key("windowEffects", "window-effects"),
       {{"effects", {"sidebar"}}, {"state", "active"}, {"radius", 4}, {"color", {1, 2, 3, 4}}}},
      {"incognito", true},
      {"parent", "main"},
      {key("proxyUrl", "proxy-url"), "http://PROXY.example:8080"},
      {key("zoomHotkeysEnabled", "zoom-hotkeys-enabled"), true},
      {key("browserExtensionsEnabled", "browser-extensions-enabled"), true},
      {key("useHttpsScheme", "use-https-scheme"), true},
      {"devtools", false},
      {key("backgroundColor", "background-color"), "#123456"},
      {key("backgroundThrottling", "background-throttling"), "suspend"},
      {key("javascriptDisabled", "javascript-disabled"), true},
      {key("allowLinkPreview", "allow-link-preview"), false},
      {key("disableInputAccessoryView", "disable-input-accessory-view"), true},
      {key("dataDirectory", "data-directory"), "/tmp/kv"},
      {key("dataStoreIdentifier", "data-store-identifier"),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {key("scrollBarStyle", "scroll-bar-style"), "fluentOverlay"},
      {key("activityName", "activity-name"), "activity"},
      {key("createdByActivityName", "created-by-activity-name"), "creator"},
      {key("requestedBySceneIdentifier", "requested-by-scene-identifier"), "scene"},
      {key("generalAutofillEnabled", "general-autofill-enabled"), false},
  };
}

TEST(WindowDefinitionJson, ReadsEveryKeyUnderItsNameAndItsAliases) {
  for (bool aliases : {false, true}) {
    SCOPED_TRACE(aliases ? "aliases" : "names");
    Result<WindowDefinition> w = window_definition_from_json(every_key_json(aliases));
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(*w, every_key_changed());
  }
  // The one key with a second alias.
  Result<WindowDefinition> w =
      window_definition_from_json({{"disable_input_accessory_view", true}});
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_TRUE(w->disable_input_accessory_view);
}

TEST(WindowDefinitionJson, ReadsTheOtherFormsOfAValue) {
  Result<WindowDefinition> w = window_definition_from_json({
      {"url", "settings/profile"},
      {"preventOverflow", true},
      {"backgroundColor", "#0a0B0c80"},
      {"minWidth", nullptr},
      {"theme", "light"},
  });
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->url, (WebAddress{WebAddress::Kind::kApp, "settings/profile"}));
  EXPECT_EQ(w->prevent_overflow, PreventOverflow{true});
  EXPECT_EQ(w->background_color, (Color{0x0a, 0x0b, 0x0c, 0x80}));
  EXPECT_EQ(w->min_width, std::nullopt);
  EXPECT_EQ(w->theme, Theme::kLight);

  // Parsed text holds unsigned numbers where literals in code hold signed ones.
  w = window_definition_from_json(
      json::parse(R"({"background-color": [1, 2, 3], "prevent-overflow": {"height": 4}})"));
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->background_color, (Color{1, 2, 3, 255}));
  EXPECT_EQ(w->prevent_overflow, (PreventOverflow{PreventOverflowMargin{0, 4}}));
}

TEST(WindowDefinitionJson, RejectsWhatItCannotRead) {
  const struct {
    const char* why;
    json input;
    const char* message_part;
  } cases[] = {
      {"not an object", json::array(), "JSON object"},
      {"unknown key", {{"colour", "red"}}, "unknown window key \"colour\""},
      {"snake_case is no alias", {{"min_width", 5}}, "unknown window key"},
      {"flag as text", {{"center", "yes"}}, "expected a flag"},
      {"number as text", {{"width", "800"}}, "expected a number"},
      {"name and alias", {{"minWidth", 1}, {"min-width", 2}}, "given twice"},
      {"empty label", {{"label", ""}}, "label"},
      {"label with space", {{"label", "a b"}}, "label"},
      {"unknown theme", {{"theme", "blue"}}, "\"light\", \"dark\""},
      {"short colour", {{"backgroundColor", "#123"}}, "colour"},
      {"colour byte", {{"backgroundColor", {1, 2, 256}}}, "colour"},
      {"negative margin", {{"preventOverflow", {{"width", -1}, {"height", 0}}}}, "whole number"},
      {"fractional margin", {{"preventOverflow", {{"width", 1.5}}}}, "whole number"},
      {"margin typo", {{"preventOverflow", {{"widht", 1}}}}, "unknown key \"widht\""},
      {"15 bytes",
       {{"dataStoreIdentifier", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})}},
       "16 bytes"},
      {"relative proxy", {{"proxyUrl", "proxy.example/path"}}, "absolute URL"},
      {"effects not a list", {{"windowEffects", {{"effects", "blur"}}}}, "expected an array"},
  };
  for (const auto& c : cases) {
    Result<WindowDefinition> w = window_definition_from_json(c.input);
    ASSERT_FALSE(w) << c.why;
    EXPECT_NE(w.error().message.find(c.message_part), std::string::npos)
        << c.why << ": " << w.error().message;
  }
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
  config.plugins.emplace("deep-link", json{{"desktop", {{"schemes", {"kestrovane"}}}}});
  ASSERT_NE(config.plugin_config("deep-link"), nullptr);
  EXPECT_EQ(*config.plugin_config("deep-link"), config.plugins.at("deep-link"));
  EXPECT_EQ(config.plugin_config("opener"), nullptr);
  EXPECT_EQ(config.plugin_config(""), nullptr);
}

}  // namespace
}  // namespace kv
