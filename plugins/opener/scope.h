// The external opener's scope: which addresses and paths a call may open,
// and with which program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "policy/call_gate.h"
#include "policy/policy.h"

namespace kv {

// Which "with" values an entry admits.
struct ProgramRule {
  enum class Kind {
    kUnnamed,  // "app" not given: only calls that name no program
    kAny,      // true
    kNone,     // false
    kNamed,    // a program name: only calls that name exactly it
  };
  Kind kind = Kind::kUnnamed;
  std::string program;  // named only

  bool admits(std::optional<std::string_view> program) const;
};

struct OpenerScopeEntry {
  enum class Kind { kUrl, kPath };
  Kind kind = Kind::kUrl;
  std::string pattern;  // shell-style wildcard over the whole address or path
  ProgramRule program;
};

using OpenerScope = ScopeEntries<OpenerScopeEntry>;

// One policy scope value: a map with "url" or "path" (a string) and an
// optional "app" (a boolean or a program name).
Result<OpenerScopeEntry> opener_scope_entry(const ScopeValue& value);

// The form in which an address goes to a handler: the URL parser's
// serialisation, so that spaces and other bytes at which handlers split or
// misread an address arrive percent-encoded (a space that the parser keeps,
// in an opaque path such as "tel:+1 555 0100", is encoded as well). nullopt
// for an address that never leaves: one with a control character or DEL
// (the parser would drop some of them silently), a mailto: address whose
// "attach" or "attachment" field asks a mail client to attach a local file,
// and one that does not parse.
std::optional<std::string> address_to_open(std::string_view address);

// Whether an address may leave the program at all, whatever the scope says.
bool address_safe_to_open(std::string_view address);

// An address that is not safe to open is refused first. Then deny entries:
// any match refuses. Then any allow entry admits. An entry of the other kind
// never matches.
bool scope_admits(const OpenerScope& scope, OpenerScopeEntry::Kind kind, std::string_view target,
                  std::optional<std::string_view> program);

// "Not allowed to open url X" / "Not allowed to open path X", with
// " with PROGRAM" when a program was named.
std::string scope_refusal(OpenerScopeEntry::Kind kind, std::string_view target,
                          std::optional<std::string_view> program);

}  // namespace kv
