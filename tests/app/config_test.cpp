#include "app/config.h"

#include <gtest/gtest.h>

#include "shell/desktop/notification_decisions.h"
#include "shell/desktop/spelling_choice.h"

namespace kv {
namespace {

CompiledConfig compiled() {
  Result<CompiledConfig> config = build_compiled_config();
  EXPECT_TRUE(config) << config.error().message;
  return config ? *config : CompiledConfig{};
}

// Files on users' disks carry these lines: a file an earlier version wrote
// reads as it did, and what is written now starts as it did.
TEST(AppConfig, StoredFilesStartWithTheLinesUsersDisksCarry) {
  const FileHeaders headers = program_file_headers();
  EXPECT_EQ(headers.notification_decisions, "kestrovane-notification-decisions 1");
  EXPECT_EQ(headers.spelling_choice, "kestrovane-spelling 1");
  const std::string decisions = "kestrovane-notification-decisions 1\nallow https://a.example\n";
  const auto read = parse_notification_decisions(decisions, headers.notification_decisions);
  ASSERT_TRUE(read);
  EXPECT_EQ(serialize_notification_decisions(*read, headers.notification_decisions), decisions);
  const std::string spelling = "kestrovane-spelling 1\ncheck on\nlanguage en_US\n";
  const auto choice = parse_spelling_choice(spelling, headers.spelling_choice);
  ASSERT_TRUE(choice);
  EXPECT_EQ(serialize_spelling_choice(*choice, headers.spelling_choice), spelling);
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
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowDefinition& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, (WebAddress{WebAddress::Kind::kExternal, std::string(start_url())}));
  EXPECT_EQ(main.width, 1440.0);
  EXPECT_EQ(main.height, 900.0);
  EXPECT_EQ(main.min_width, 1024.0);
  EXPECT_EQ(main.min_height, 700.0);
  EXPECT_EQ(main.title, "Kestrovane");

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

TEST(AppConfig, IdentityFrontEndAndAbout) {
  const CompiledConfig config = compiled();
  EXPECT_EQ(config.identifier, app_identifier());
  EXPECT_FALSE(config.identifier.empty());
  // A directory, not an address: no page of the service counts as the
  // application's own.
  EXPECT_EQ(config.frontend_source, (FrontendSource{FrontendSource::Kind::kDirectory, "web"}));
  EXPECT_EQ(config.bundle, BundleConfig{});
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
}

}  // namespace
}  // namespace kv
