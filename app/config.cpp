#include "app/config.h"

#include "base/semver.h"
#include "plugins/deep_link/deep_link.h"

namespace kv {
namespace {

constexpr std::string_view kProductName = "Kestrovane";
constexpr std::string_view kVersion = KV_BUILD_VERSION;

}  // namespace

Result<CompiledConfig> build_compiled_config() {
  CompiledConfig config;
  config.identifier = std::string(app_identifier());

  // The main window: the program sets six keys, the rest keep the defaults.
  // A text that is not an absolute URL would be taken for a path among the
  // embedded assets; the service is reached over http or https.
  WebAddress start = parse_web_address(start_url());
  if (start.kind != WebAddress::Kind::kExternal) {
    return make_error("the start address " + std::string(start_url()) +
                      " is not an absolute http or https URL");
  }
  WindowDefinition main_window;
  main_window.url = std::move(start);
  main_window.width = 1440.0;
  main_window.height = 900.0;
  main_window.min_width = 1024.0;
  main_window.min_height = 700.0;
  main_window.title = std::string(kProductName);
  config.windows.push_back(std::move(main_window));

  // The embedded assets stand for the front-end directory, so no address of
  // the service counts as the application's own. No author or copyright.
  config.frontend_source = FrontendSource{FrontendSource::Kind::kDirectory, "web"};

  // The program's URL scheme, as the deep-link receiver's settings. The
  // receiver keeps them without acting on them: the desktop learns the
  // scheme from the installed desktop entry's MimeType line
  // (packaging/linux/kestrovane.desktop.in), which names the same one.
  nlohmann::json schemes = nlohmann::json::array({"kestrovane"});
  nlohmann::json desktop = nlohmann::json::object({{"schemes", std::move(schemes)}});
  nlohmann::json deep_link = nlohmann::json::object({{"desktop", std::move(desktop)}});
  config.plugins.emplace(kDeepLinkPluginName, std::move(deep_link));
  return config;
}

Result<PackageDetails> build_package_details() {
  Result<Version> version = parse_version(kVersion);
  if (!version) {
    return make_error("the version " + std::string(kVersion) +
                      " is not a semantic version: " + version.error().message);
  }
  return PackageDetails{
      .name = std::string(kProductName),
      .version = std::move(version).value(),
  };
}

FileHeaders program_file_headers() {
  return {.notification_decisions = "kestrovane-notification-decisions 1",
          .spelling_choice = "kestrovane-spelling 1"};
}

}  // namespace kv
