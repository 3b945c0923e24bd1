#include "app/config.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

CompiledConfig compiled() {
  Result<CompiledConfig> config = build_compiled_config();
  EXPECT_TRUE(config) << config.error().message;
  return config ? *config : CompiledConfig{};
}

TEST(AppConfig, ServiceAddressesHangOffTheConfiguredOrigin) {
  const std::string origin(service_origin());
  EXPECT_EQ(start_url(), origin + "/app?client=desktop");
  EXPECT_EQ(desktop_auth_url(), origin + "/app/desktop-auth");
  EXPECT_TRUE(origin.starts_with("https://") || origin.starts_with("http://")) << origin;
  EXPECT_FALSE(origin.ends_with("/"));
}

TEST(AppConfig, MainWindowDiffersFromTheDefaultsOnlyInTheSixKeysTheProgramSets) {
  const CompiledConfig config = compiled();
  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowDefinition& main = config.app.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, (WebAddress{WebAddress::Kind::kExternal, std::string(start_url())}));
  EXPECT_EQ(main.width, 1440.0);
  EXPECT_EQ(main.height, 900.0);
  EXPECT_EQ(main.min_width, 1024.0);
  EXPECT_EQ(main.min_height, 700.0);
  EXPECT_EQ(main.title, "Kestrovane");
  EXPECT_EQ(main.max_width, std::nullopt);
  EXPECT_EQ(main.max_height, std::nullopt);

  // Putting the six keys back to their defaults must leave nothing else.
  WindowDefinition reset = main;
  const WindowDefinition defaults;
  reset.url = defaults.url;
  reset.width = defaults.width;
  reset.height = defaults.height;
  reset.min_width = defaults.min_width;
  reset.min_height = defaults.min_height;
  reset.title = defaults.title;
  EXPECT_EQ(reset, defaults);
}

TEST(AppConfig, IdentityFrontEndAndPackaging) {
  const CompiledConfig config = compiled();
  EXPECT_EQ(config.product_name, "Kestrovane");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, app_identifier());
  EXPECT_FALSE(config.identifier.empty());
  EXPECT_EQ(config.main_binary_name, std::nullopt);
  EXPECT_EQ(config.schema, std::nullopt);

  EXPECT_EQ(config.app.security, SecuritySettings{});
  EXPECT_EQ(config.app.security.content_security_policy, std::nullopt);
  EXPECT_EQ(config.app.tray_icon, std::nullopt);
  EXPECT_FALSE(config.app.expose_global_api || config.app.use_private_platform_api ||
               config.app.use_identifier_as_app_id);

  EXPECT_EQ(config.frontend_source, (FrontendSource{FrontendSource::Kind::kDirectory, "web", {}}));
  EXPECT_EQ(config.build, BuildSettings{});
  EXPECT_EQ(config.build.dev_url, std::nullopt);

  const std::vector<std::string> icons{"icons/32x32.png", "icons/128x128.png",
                                       "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(config.bundle.icons, icons);
  EXPECT_EQ(config.bundle.author, std::nullopt);
  EXPECT_EQ(config.bundle.copyright, std::nullopt);
}

TEST(AppConfig, OnlyTheDeepLinkPluginHasSettings) {
  const CompiledConfig config = compiled();
  EXPECT_EQ(config.plugins.size(), 1u);
  EXPECT_EQ(config.plugin_config("opener"), nullptr);
  EXPECT_EQ(config.plugin_config("deep-link/"), nullptr);
  const nlohmann::json* deep_link = config.plugin_config("deep-link");
  ASSERT_NE(deep_link, nullptr);
  EXPECT_EQ(deep_link->dump(), R"({"desktop":{"schemes":["kestrovane"]}})");
}

TEST(AppConfig, PackageDetails) {
  Result<PackageDetails> details = build_package_details();
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_EQ(details->name, "Kestrovane");
  EXPECT_EQ(details->version, (Version{0, 1, 0, {}, {}}));
  EXPECT_TRUE(details->version.pre_release.empty());
  EXPECT_TRUE(details->version.build.empty());
  EXPECT_EQ(details->version.to_string(), "0.1.0");
  EXPECT_EQ(details->authors, "");
  EXPECT_EQ(details->description, "Kestrovane desktop");
  EXPECT_EQ(details->internal_name, "kestrovane");
}

}  // namespace
}  // namespace kv
