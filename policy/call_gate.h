// The call gate: what happens to a command call from a page, decided from the
// permission policy before any command runs, and the scope values that a
// permitted command reads.
//
// The gate is safe to share between threads: the policy never changes, and
// every access check and scope lookup takes the policy's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "policy/policy.h"

namespace kv {

struct GateReject {
  std::string message;
};

struct GatePluginCall {
  std::string plugin;
  std::string command;  // empty when the string had no "|"
  std::vector<CommandGrant> grants;
};

struct GateAppCall {
  std::string command;  // the whole command string
};

// One of the commands the gate was told never to check: it runs for pages of
// every origin, with no grant.
struct GateUnchecked {
  std::string plugin;
  std::string command;
};

using GateDecision = std::variant<GateReject, GatePluginCall, GateAppCall, GateUnchecked>;

// "Command {} not allowed by ACL", the command string verbatim.
std::string not_allowed_message(std::string_view command);
// "Command {} not found" for a plugin that does not handle the command:
// {} is the command name, the part after "|".
std::string plugin_command_not_found(std::string_view command_name);
// "Command {} not found" for an application command: {} is the whole string.
std::string app_command_not_found(std::string_view command);

// Scope values converted into a command's own entry type.
template <class Entry>
struct ScopeEntries {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
};

class CallGate {
 public:
  // `unchecked` names whole command strings ("plugin:NAME|COMMAND") that
  // pass without a look at the policy: the caller's own plumbing that
  // carries nothing a page could not already see.
  explicit CallGate(CommandPolicy policy, std::vector<std::string> unchecked = {})
      : policy_(std::move(policy)), unchecked_(std::move(unchecked)) {}
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  const CommandPolicy& policy() const { return policy_; }

  // The decision for one call whose invoke key has already been checked.
  // `origin` is the calling page's classification (classify_origin).
  GateDecision decide(std::string_view command, std::string_view window_label,
                      std::string_view webview_label, const CallerOrigin& origin) const;

  // The scope of a permitted call: the command scopes that `grants` refer
  // to, followed by the plugin-wide scope of `plugin`. `convert` turns one
  // ScopeValue into an Entry (returning Result<Entry>); the converted lists
  // are computed once per source and entry type and reused, so one entry
  // type must always be converted by the same rule. A failed conversion is
  // not kept: the next call converts again.
  template <class Entry, class Convert>
  Result<ScopeEntries<Entry>> command_scope(std::string_view plugin,
                                            const std::vector<CommandGrant>& grants,
                                            const Convert& convert) const;

  // The plugin-wide scope alone, for native callers that hold no grant.
  template <class Entry, class Convert>
  Result<ScopeEntries<Entry>> plugin_scope(std::string_view plugin, const Convert& convert) const;

 private:
  // One converted source: a plugin-wide scope by plugin name, or a command
  // scope by reference, each per entry type.
  struct CacheKey {
    bool plugin_wide = false;
    std::string plugin;
    uint64_t scope_ref = 0;
    std::type_index type;
    bool operator<(const CacheKey& o) const {
      return std::tie(plugin_wide, plugin, scope_ref, type) <
             std::tie(o.plugin_wide, o.plugin, o.scope_ref, o.type);
    }
  };

  template <class Entry, class Convert>
  Result<std::shared_ptr<const ScopeEntries<Entry>>> converted_locked(CacheKey key,
                                                                      const ScopeLists& lists,
                                                                      const Convert& convert) const;

  static Error scope_error(const Error& conversion);
  static const ScopeLists& empty_lists();

  CommandPolicy policy_;
  std::vector<std::string> unchecked_;
  mutable std::mutex mutex_;
  mutable std::map<CacheKey, std::shared_ptr<const void>> cache_;
};

template <class Entry, class Convert>
Result<std::shared_ptr<const ScopeEntries<Entry>>> CallGate::converted_locked(
    CacheKey key, const ScopeLists& lists, const Convert& convert) const {
  static_assert(std::is_invocable_r_v<Result<Entry>, const Convert&, const ScopeValue&>,
                "a scope converter takes a ScopeValue and returns Result<Entry>");
  if (auto hit = cache_.find(key); hit != cache_.end()) {
    return std::static_pointer_cast<const ScopeEntries<Entry>>(hit->second);
  }
  auto entries = std::make_shared<ScopeEntries<Entry>>();
  for (auto [from, to] :
       {std::pair{&lists.allow, &entries->allow}, std::pair{&lists.deny, &entries->deny}}) {
    to->reserve(from->size());
    for (const ScopeValue& value : *from) {
      Result<Entry> entry = convert(value);
      if (!entry) return scope_error(entry.error());
      to->push_back(std::move(entry).value());
    }
  }
  std::shared_ptr<const ScopeEntries<Entry>> stored = std::move(entries);
  cache_.emplace(std::move(key), stored);
  return stored;
}

template <class Entry, class Convert>
Result<ScopeEntries<Entry>> CallGate::command_scope(std::string_view plugin,
                                                    const std::vector<CommandGrant>& grants,
                                                    const Convert& convert) const {
  std::lock_guard lock(mutex_);
  ScopeEntries<Entry> out;
  auto append = [&out](const ScopeEntries<Entry>& part) {
    out.allow.insert(out.allow.end(), part.allow.begin(), part.allow.end());
    out.deny.insert(out.deny.end(), part.deny.begin(), part.deny.end());
  };
  for (const CommandGrant& grant : grants) {
    if (!grant.scope_ref) continue;
    const auto lists = policy_.command_scopes.find(*grant.scope_ref);
    if (lists == policy_.command_scopes.end()) continue;
    auto part = converted_locked<Entry>(CacheKey{false, {}, *grant.scope_ref, typeid(Entry)},
                                        lists->second, convert);
    if (!part) return part.error();
    append(**part);
  }
  const auto global = policy_.plugin_scopes.find(plugin);
  const ScopeLists& lists = global == policy_.plugin_scopes.end() ? empty_lists() : global->second;
  auto part = converted_locked<Entry>(CacheKey{true, std::string(plugin), 0, typeid(Entry)}, lists,
                                      convert);
  if (!part) return part.error();
  append(**part);
  return out;
}

template <class Entry, class Convert>
Result<ScopeEntries<Entry>> CallGate::plugin_scope(std::string_view plugin,
                                                   const Convert& convert) const {
  return command_scope<Entry>(plugin, {}, convert);
}

}  // namespace kv
