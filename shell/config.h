// The shell's configuration records. The application fills them once at
// start-up; the shell and its plugins only read them afterwards.
//
// Every member holds the shell's default when default-constructed, so a
// program sets only what it wants to differ.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/semver.h"
#include "shell/web_address.h"

namespace kv {

// The title of a window whose definition names none: every window of this
// program belongs to it, so the task switcher shows the product's name.
inline constexpr std::string_view kDefaultWindowTitle = "Kestrovane";

struct Color {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Color&) const = default;
};

struct LogicalPosition {
  double x = 0, y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Keeps a window inside the work area, optionally leaving a margin.
struct PreventOverflowMargin {
  uint32_t width = 0, height = 0;
  bool operator==(const PreventOverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

enum class Theme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

// One window and its web view. Member names are the JSON keys in snake_case.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  WebAddress url{WebAddress::Kind::kApp, "index.html"};
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title{kDefaultWindowTitle};
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  // none: follow the system appearance
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;     // a window label
  std::optional<std::string> proxy_url;  // an absolute URL's serialisation
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowDefinition&) const = default;
};

// Reads a window definition from a JSON object keyed by the camelCase names
// (or their kebab-case aliases). Absent keys keep their defaults; an unknown
// key or a value of the wrong type is an error, so a typo cannot silently
// fall back to a default.
Result<WindowDefinition> window_definition_from_json(const nlohmann::json& object);

// A Content-Security-Policy: one policy text, or directive name → sources.
using CspDirectives = std::map<std::string, std::vector<std::string>>;
using ContentSecurityPolicy = std::variant<std::string, CspDirectives>;

struct AssetProtocolSettings {
  bool enabled = false;
  std::vector<std::string> scope;  // file-system paths that may be served
  bool operator==(const AssetProtocolSettings&) const = default;
};

struct SecurityPattern {
  enum class Kind { kBrownfield, kIsolation };
  Kind kind = Kind::kBrownfield;
  std::string isolation_dir;  // kIsolation only
  bool operator==(const SecurityPattern&) const = default;
};

// Extra headers added to every asset response.
struct ResponseHeaders {
  std::optional<std::string> access_control_allow_credentials;
  std::optional<std::string> access_control_allow_headers;
  std::optional<std::string> access_control_allow_methods;
  std::optional<std::string> access_control_expose_headers;
  std::optional<std::string> access_control_max_age;
  std::optional<std::string> cross_origin_embedder_policy;
  std::optional<std::string> cross_origin_opener_policy;
  std::optional<std::string> cross_origin_resource_policy;
  std::optional<std::string> permissions_policy;
  std::optional<std::string> referrer_policy;
  std::optional<std::string> service_worker_allowed;
  std::optional<std::string> timing_allow_origin;
  std::optional<std::string> x_content_type_options;
  bool operator==(const ResponseHeaders&) const = default;
};

// A capability named by its identifier, or given inline as JSON.
using CapabilityEntry = std::variant<std::string, nlohmann::json>;

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> content_security_policy;
  std::optional<ContentSecurityPolicy> dev_content_security_policy;
  bool freeze_prototype = false;
  // false: every directive may be rewritten; a list: those directives may not.
  std::variant<bool, std::vector<std::string>> csp_rewrite_exempt = false;
  AssetProtocolSettings asset_protocol;
  SecurityPattern pattern;
  std::vector<CapabilityEntry> enabled_capabilities;
  std::optional<ResponseHeaders> response_headers;
  bool operator==(const SecuritySettings&) const = default;
};

struct TrayIconDefinition {
  std::optional<std::string> id;
  std::string icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool operator==(const TrayIconDefinition&) const = default;
};

struct AppConfig {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<TrayIconDefinition> tray_icon;
  bool expose_global_api = false;         // the bridge object under a global name
  bool use_private_platform_api = false;  // private window APIs (transparency)
  bool use_identifier_as_app_id = false;  // toolkit application id from `identifier`
  bool operator==(const AppConfig&) const = default;
};

// Where the shell's own origin takes its pages from.
struct FrontendSource {
  enum class Kind { kAddress, kDirectory, kFiles };
  Kind kind = Kind::kDirectory;
  std::string location;            // the address or the directory
  std::vector<std::string> files;  // kFiles only
  bool operator==(const FrontendSource&) const = default;
};

// Read by the build tooling only, never at run time.
struct BuildSettings {
  std::optional<std::string> dev_url;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::vector<std::string> features;
  std::vector<std::string> additional_watch_folders;
  bool remove_unused_commands = false;
  bool operator==(const BuildSettings&) const = default;
};

struct FileAssociation {
  std::vector<std::string> extensions;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
  bool operator==(const FileAssociation&) const = default;
};

struct LinuxBundleSettings {
  std::vector<std::string> depends;
  std::optional<std::string> desktop_template;
  bool operator==(const LinuxBundleSettings&) const = default;
};

struct MacOsBundleSettings {
  std::string minimum_system_version = "10.13";
  std::vector<std::string> frameworks;
  std::optional<std::string> signing_identity;
  std::optional<std::string> entitlements;
  bool hardened_runtime = true;
  bool operator==(const MacOsBundleSettings&) const = default;
};

struct WindowsBundleSettings {
  std::optional<std::string> certificate_thumbprint;
  std::string digest_algorithm = "sha256";
  std::optional<std::string> timestamp_url;
  bool operator==(const WindowsBundleSettings&) const = default;
};

// Packaging data. Only `author` and `copyright` are read at run time (the
// About dialog); the rest is for the packaging step.
struct BundleConfig {
  bool active = false;
  std::vector<std::string> icons;
  std::optional<std::string> author;
  std::optional<std::string> copyright;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> category;
  std::optional<std::string> license;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::vector<std::string>> resources;
  std::optional<std::vector<std::string>> external_binaries;
  std::optional<std::vector<FileAssociation>> file_associations;
  LinuxBundleSettings linux_settings;
  MacOsBundleSettings macos_settings;
  WindowsBundleSettings windows_settings;
  bool operator==(const BundleConfig&) const = default;
};

struct CompiledConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // reverse-DNS
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
  AppConfig app;
  FrontendSource frontend_source;
  BuildSettings build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json, std::less<>> plugins;

  // The settings stored for a plugin, or null when it has none.
  const nlohmann::json* plugin_config(std::string_view name) const;
};

struct PackageDetails {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string internal_name;
};

}  // namespace kv
