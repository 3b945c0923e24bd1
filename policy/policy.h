// The command permission policy: which page may call which native command.
//
// The policy is compiled-in data, built once at start-up and never changed.
// It keeps the catalogue of permissions alongside the resolved tables that
// every call consults (granted, refused, scopes); the access check reads only
// the resolved tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kv {

// A scope value as a command reads it: any JSON value (objects keep their
// keys ordered).
using ScopeValue = nlohmann::json;

struct ScopeLists {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;

  bool operator==(const ScopeLists&) const = default;
};

struct PermissionSetDef {
  std::string identifier;
  std::string description;
  // Local ("allow-open-url") or qualified ("core:path:default") names.
  std::vector<std::string> members;

  bool operator==(const PermissionSetDef&) const = default;
};

struct PermissionDef {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<ScopeLists> scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<uint64_t> version;
  std::optional<std::string> description;

  bool operator==(const PermissionDef&) const = default;
};

// Keys compare as byte strings; std::less<> lets lookups take string_views.
template <class T>
using OrderedMap = std::map<std::string, T, std::less<>>;

struct PermissionGroup {
  std::optional<PermissionSetDef> default_set;
  OrderedMap<PermissionDef> permissions;
  OrderedMap<PermissionSetDef> sets;
  std::optional<nlohmann::json> scope_schema;
};

// Whether a grant is for pages of local origin, or for remote pages whose
// URL matches a pattern. The pattern is a shell-style wildcard matched
// against the whole serialised URL ("https://example.com/*").
struct GrantContext {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kLocal;
  std::string url_pattern;  // remote only

  static GrantContext local() { return {}; }
  static GrantContext remote(std::string pattern) { return {Kind::kRemote, std::move(pattern)}; }
  bool operator==(const GrantContext&) const = default;
};

struct CommandGrant {
  GrantContext context;
  std::vector<std::string> window_patterns;   // globs over whole window labels
  std::vector<std::string> webview_patterns;  // globs over whole web view labels
  std::optional<uint64_t> scope_ref;          // key into command_scopes

  bool operator==(const CommandGrant&) const = default;
};

// The classification of a calling page: local, or remote with its full URL.
struct CallerOrigin {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kLocal;
  std::string url;  // serialised URL; remote only

  static CallerOrigin local() { return {}; }
  static CallerOrigin remote(std::string href) { return {Kind::kRemote, std::move(href)}; }
  bool is_local() const { return kind == Kind::kLocal; }
  bool operator==(const CallerOrigin&) const = default;
};

struct CommandPolicy {
  OrderedMap<PermissionGroup> catalogue;
  OrderedMap<std::vector<CommandGrant>> granted;
  OrderedMap<std::vector<CommandGrant>> refused;
  std::map<uint64_t, ScopeLists> command_scopes;
  OrderedMap<ScopeLists> plugin_scopes;
  bool has_app_group = false;
};

// "core:window" -> "window"; plugin groups keep their name.
std::string plugin_name_of_group(std::string_view group);

// "plugin:" + plugin + "|" + command.
std::string command_key(std::string_view plugin, std::string_view command);

// The grants of `key` that permit a call from the given labels and origin, or
// nothing when the call is not permitted.
//
// A refused grant that matches the call (context and labels, as for granted
// ones) denies it outright, whatever `granted` holds: an explicit refusal is
// meant to win over any allowance that reaches the same command.
std::optional<std::vector<CommandGrant>> check_access(const CommandPolicy& policy,
                                                      std::string_view key,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const CallerOrigin& origin);

// The program's compiled-in policy. It fails only if the compiled-in tables
// contradict themselves (a set naming an unknown permission), which start-up
// treats as fatal.
Result<CommandPolicy> build_command_policy();

}  // namespace kv
