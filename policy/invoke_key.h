// The invoke key: the secret that the bridge writes into every page's
// transport script and that every call must carry back. Pages of other
// frames or injected content cannot read it, so a call without it did not
// come from the bridge.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// A fresh key: 16 bytes from the system's entropy source, Z85-encoded to 20
// characters. Without entropy there is no safe key, so failure ends the
// process.
std::string generate_invoke_key();

// The key of this process, made on first use and the same ever after. Never
// log it.
const std::string& process_invoke_key();

// Compares in time that depends only on the lengths, so that a page cannot
// find the key one character at a time by timing rejected calls.
bool invoke_key_matches(std::string_view expected, std::string_view given);

// The one standard-error line reported for a call with a wrong key. It names
// neither key (the expected one is secret, and the given one may be the
// secret mistyped by the page); the command is escaped to one short line.
std::string invoke_key_mismatch_line(std::string_view command);

}  // namespace kv
