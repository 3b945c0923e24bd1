/*
 * Finds the grants that let a command run for a given window, webview and page origin.
 * check_access looks the key up among the refused grants, then among the granted ones, and
 * grant_matches filters both. The caller receives either nothing or a non-empty list of copied
 * grants, whose scope references later select the scopes of the call.
 */
#include <string>
#include <string_view>

#include "base/wildcard.h"
#include "policy/policy.h"

namespace kv {

namespace {

constexpr std::string_view kCorePrefix = "core:";

// An empty pattern list matches no label.
bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (wildcard_match(pattern, label)) return true;
  }
  return false;
}

// The origin must fit first; after that one matching label is enough. With the window pattern
// "main" and no webview patterns, every webview inside window "main" qualifies.
bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const CallerOrigin& origin) {
  switch (grant.context.kind) {
    case GrantContext::Kind::kLocal:
      if (origin.kind != CallerOrigin::Kind::kLocal) return false;
      break;
    case GrantContext::Kind::kRemote:
      if (origin.kind != CallerOrigin::Kind::kRemote ||
          !wildcard_match(grant.context.url_pattern, origin.url)) {
        return false;
      }
      break;
  }
  return any_pattern_matches(grant.webview_patterns, webview_label) ||
         any_pattern_matches(grant.window_patterns, window_label);
}

}  // namespace

// Only the leading "core:" goes: "core:window" becomes "window", while "opener" and a bare "core"
// stay as they are.
std::string plugin_name_of_group(std::string_view group) {
  if (group.starts_with(kCorePrefix)) group.remove_prefix(kCorePrefix.size());
  return std::string(group);
}

std::string command_key(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  key.append(plugin).append("|").append(command);
  return key;
}

std::optional<std::vector<CommandGrant>> check_access(const CommandPolicy& policy,
                                                      std::string_view key,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const CallerOrigin& origin) {
  // One matching refusal outweighs any number of grants. A refusal for another window or origin
  // does not count, and the lookup goes on.
  if (auto refused = policy.refused.find(key); refused != policy.refused.end()) {
    for (const auto& grant : refused->second) {
      if (grant_matches(grant, window_label, webview_label, origin)) return std::nullopt;
    }
  }
  const auto granted = policy.granted.find(key);
  if (granted == policy.granted.end()) return std::nullopt;
  std::vector<CommandGrant> kept;
  for (const auto& grant : granted->second) {
    if (grant_matches(grant, window_label, webview_label, origin)) kept.push_back(grant);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace kv
