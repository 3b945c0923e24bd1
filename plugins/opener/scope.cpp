/*
 * Turns policy scope values into typed entries and decides whether an address or a path may be
 * opened with a given program. A scope value goes through opener_scope_entry, and the resulting
 * lists are what scope_admits walks, deny before allow. For addresses, scope_admits first asks
 * address_safe_to_open, which is true exactly when address_to_open can produce a string for the
 * handler. Check and encoding therefore share one function and cannot drift apart. Nothing here
 * keeps state between calls.
 */
#include "plugins/opener/scope.h"

#include "base/ascii.h"
#include "base/form_urlencoded.h"
#include "base/url.h"
#include "base/wildcard.h"

namespace kv {

// A named rule compares byte for byte, so a rule for "viewer" admits neither "Viewer" nor a call
// that names no program.
bool ProgramRule::admits(std::optional<std::string_view> with) const {
  switch (kind) {
    case Kind::kUnnamed:
      return !with;
    case Kind::kAny:
      return true;
    case Kind::kNone:
      return false;
    case Kind::kNamed:
      return with && *with == program;
  }
  // Reached only when `kind` holds none of the enumerators; such a rule admits nothing.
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
  // Presence alone counts here, so a map holding both keys is an error whatever their values are.
  if (url != value.end() && path != value.end()) {
    return make_error("a scope entry has either `url` or `path`, not both");
  }
  if (url != value.end()) {
    if (!url->is_string()) return make_error("`url` must be a string");
    entry.kind = OpenerScopeEntry::Kind::kUrl;
    entry.pattern = url->get<std::string>();
  } else if (path != value.end()) {
    if (!path->is_string()) return make_error("`path` must be a string");
    entry.kind = OpenerScopeEntry::Kind::kPath;
    entry.pattern = path->get<std::string>();
  } else {
    return make_error("a scope entry needs a `url` or a `path`");
  }
  // Without `app` the rule keeps its initial kUnnamed. With `app` false the rule is kNone, and the
  // entry then matches no call, whether it stands in the allow or the deny list.
  if (const auto app = value.find("app"); app != value.end()) {
    if (app->is_boolean()) {
      entry.program.kind = app->get<bool>() ? ProgramRule::Kind::kAny : ProgramRule::Kind::kNone;
    } else if (app->is_string()) {
      entry.program.kind = ProgramRule::Kind::kNamed;
      entry.program.program = app->get<std::string>();
    } else {
      return make_error("`app` must be a boolean or a program name");
    }
  }
  return entry;
}

namespace {

// The program test applies to deny entries as well: one without `app` refuses only calls that name
// no program, and `app` true is what makes it cover every program.
bool matches(const OpenerScopeEntry& entry, OpenerScopeEntry::Kind kind, std::string_view target,
             std::optional<std::string_view> program) {
  return entry.kind == kind && wildcard_match(entry.pattern, target) &&
         entry.program.admits(program);
}

// Field names are compared as a mail client reads them: percent-decoded and
// in any case. Everything after the first "?" counts, a "#" included, since
// mail clients differ on whether it ends the fields.
bool mailto_asks_to_attach(std::string_view address) {
  constexpr std::string_view kMailto = "mailto:";
  if (address.size() < kMailto.size() ||
      !ascii::equal_ignoring_case(address.substr(0, kMailto.size()), kMailto)) {
    return false;
  }
  const auto question = address.find('?');
  if (question == std::string_view::npos) return false;
  // In "mailto:a?subject=x&ATTACH=f" the second field name equals "attach" once case is ignored,
  // so the address is reported.
  for (const auto& field : form_urlencoded::parse(address.substr(question + 1))) {
    if (ascii::equal_ignoring_case(field.first, "attach") ||
        ascii::equal_ignoring_case(field.first, "attachment"))
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> address_to_open(std::string_view address) {
  for (const char c : address) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, count as
    // below 0x20 and get non-ASCII addresses refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  if (mailto_asks_to_attach(address)) return std::nullopt;
  auto url = Url::parse(address);
  if (!url) return std::nullopt;
  std::string opened;
  opened.reserve(url->href().size());
  for (const char c : url->href()) {
    if (c == ' ') {
      opened += "%20";
    } else {
      opened += c;
    }
  }
  return opened;
}

bool address_safe_to_open(std::string_view address) {
  return address_to_open(address).has_value();
}

bool scope_admits(const OpenerScope& scope, OpenerScopeEntry::Kind kind, std::string_view target,
                  std::optional<std::string_view> program) {
  // Paths skip this test, since they are not addresses and need not parse as one.
  if (kind == OpenerScopeEntry::Kind::kUrl && !address_safe_to_open(target)) return false;
  for (const auto& entry : scope.deny) {
    if (matches(entry, kind, target, program)) return false;
  }
  for (const auto& entry : scope.allow) {
    if (matches(entry, kind, target, program)) return true;
  }
  // No match means refusal, so an empty scope admits nothing.
  return false;
}

std::string scope_refusal(OpenerScopeEntry::Kind kind, std::string_view target,
                          std::optional<std::string_view> program) {
  std::string message = kind == OpenerScopeEntry::Kind::kUrl ? "Not allowed to open url "
                                                             : "Not allowed to open path ";
  message.append(target);
  if (program) message.append(" with ").append(*program);
  return message;
}

}  // namespace kv
