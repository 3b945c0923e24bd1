// The program's compiled-in configuration: the records handed to the shell
// and the service addresses derived from the settings of the build.
#pragma once

#include <string_view>

#include "app/build_settings.h"
#include "base/result.h"
#include "shell/config.h"
#include "shell/desktop/file_headers.h"

namespace kv {

// The HTTPS origin of the hosted service.
constexpr std::string_view service_origin() {
  return KV_BUILD_SERVICE_ORIGIN;
}
// The reverse-DNS application identifier.
constexpr std::string_view app_identifier() {
  return KV_BUILD_IDENTIFIER;
}
// Where the main window starts: the service's web application.
constexpr std::string_view start_url() {
  return KV_BUILD_SERVICE_ORIGIN "/app?client=desktop";
}
// The service's page that completes a sign-in begun in the browser.
constexpr std::string_view desktop_auth_url() {
  return KV_BUILD_SERVICE_ORIGIN "/app/desktop-auth";
}

// Fails only if the fixed start address is not an absolute http(s) URL.
Result<CompiledConfig> build_compiled_config();

// Fails only if the fixed version text does not parse.
Result<PackageDetails> build_package_details();

// The first lines of the files the program keeps in its data folder. Files
// on users' disks carry them: they never change.
FileHeaders program_file_headers();

}  // namespace kv
