// The shell's configuration records. The application fills them once at
// start-up; the shell and its plugins only read them afterwards.
//
// Every member holds the shell's default when default-constructed, so a
// program sets only what it wants to differ. A setting is declared here only
// when the shell or its backend acts on it: a field that nothing reads would
// promise a behaviour the program does not have.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "shell/web_address.h"

namespace kv {

// One window and its web view.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;  // made when the event loop starts
  WebAddress url{WebAddress::Kind::kApp, "index.html"};

  // The window. Sizes are the page's, in logical pixels.
  // Empty: the program's name (AppIdentity::name), which the task switcher
  // then shows for every window of the program.
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool closable = true;
  bool decorations = true;  // title bar and frame
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focus = true;  // the web view takes the focus when the window is shown

  // The web view.
  std::optional<std::string> user_agent;  // none: the engine's own
  bool javascript_disabled = false;
  bool drag_drop_enabled = true;  // files dragged onto the window reach the page as events
  bool incognito = false;         // keep no cookies or site data beyond the window

  bool operator==(const WindowDefinition&) const = default;
};

// Where the shell's own origin takes its pages from. An address makes that
// origin's pages local to the permission check; a directory (the embedded
// assets) adds no origin of its own.
struct FrontendSource {
  enum class Kind { kAddress, kDirectory };
  Kind kind = Kind::kDirectory;
  std::string location;  // the address or the directory
  bool operator==(const FrontendSource&) const = default;
};

// What the About dialog and the toolkit's application record show beside
// the package's name and version.
struct BundleConfig {
  std::optional<std::string> author;
  std::optional<std::string> copyright;
  bool operator==(const BundleConfig&) const = default;
};

struct CompiledConfig {
  std::string identifier;  // reverse-DNS
  std::vector<WindowDefinition> windows;
  FrontendSource frontend_source;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json, std::less<>> plugins;

  // The settings stored for a plugin, or null when it has none.
  const nlohmann::json* plugin_config(std::string_view name) const;
};

struct PackageDetails {
  std::string name;
  Version version;
};

}  // namespace kv
