/*
 * Decides whether a url or path may be opened, and with which program. opener_scope_entry turns
 * one scope value into a typed entry, or returns an error when it is malformed. scope_admits then
 * tests a request against such entries, where kind, wildcard pattern and program rule must all
 * agree for a match. scope_refusal only words the message and checks nothing itself.
 */
#include "shell/opener_scope.h"

#include "base/wildcard.h"

namespace kv {

bool ProgramRule::admits(std::optional<std::string_view> with) const {
  switch (kind) {
    case Kind::unnamed:
      return !with;
    case Kind::any:
      return true;
    case Kind::none:
      return false;
    case Kind::named:
      // The name must be equal to the last character and in case; a request that names no program
      // fails here.
      return with && *with == program;
  }
  return false;
}

Result<OpenerScopeEntry> opener_scope_entry(const ScopeValue& value) {
  if (!value.is_object()) {
    return make_error("expected a map with a `url` or a `path` string, found " +
                      std::string(value.type_name()));
  }
  OpenerScopeEntry entry;
  const auto url = value.find("url");
  const auto path = value.find("path");
  if (url != value.end() && path != value.end()) {
    return make_error("a scope entry has either `url` or `path`, not both");
  }
  if (url != value.end()) {
    if (!url->is_string()) return make_error("`url` must be a string");
    entry.kind = OpenerScopeEntry::Kind::url;
    entry.pattern = url->get<std::string>();
  } else if (path != value.end()) {
    if (!path->is_string()) return make_error("`path` must be a string");
    entry.kind = OpenerScopeEntry::Kind::path;
    entry.pattern = path->get<std::string>();
  } else {
    return make_error("a scope entry needs a `url` or a `path`");
  }
  // Without `app` the entry keeps ProgramRule's default kind. True admits every request, with or
  // without a program; false admits none.
  if (const auto app = value.find("app"); app != value.end()) {
    if (app->is_boolean()) {
      entry.program.kind = app->get<bool>() ? ProgramRule::Kind::any : ProgramRule::Kind::none;
    } else if (app->is_string()) {
      entry.program.kind = ProgramRule::Kind::named;
      entry.program.program = app->get<std::string>();
    } else {
      return make_error("`app` must be a boolean or a program name");
    }
  }
  return entry;
}

namespace {

bool matches(const OpenerScopeEntry& entry, OpenerScopeEntry::Kind kind, std::string_view target,
             std::optional<std::string_view> program) {
  return entry.kind == kind && wildcard_match(entry.pattern, target) &&
         entry.program.admits(program);
}

}  // namespace

bool scope_admits(const OpenerScope& scope, OpenerScopeEntry::Kind kind, std::string_view target,
                  std::optional<std::string_view> program) {
  // Deny entries are tested first, so one match there outweighs all allow entries, whatever their
  // order. A target that matches neither list is refused, so an empty scope admits nothing.
  for (const auto& entry : scope.deny) {
    if (matches(entry, kind, target, program)) return false;
  }
  for (const auto& entry : scope.allow) {
    if (matches(entry, kind, target, program)) return true;
  }
  return false;
}

std::string scope_refusal(OpenerScopeEntry::Kind kind, std::string_view target,
                          std::optional<std::string_view> program) {
  std::string message = kind == OpenerScopeEntry::Kind::url ? "Not allowed to open url "
                                                            : "Not allowed to open path ";
  message.append(target);
  if (program) message.append(" with ").append(*program);
  return message;
}

}  // namespace kv
