// Checking the invoke key that every call from a page must carry.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Compares in time that depends only on the lengths, so that a page cannot
// find the key one character at a time by timing rejected calls.
bool invoke_key_matches(std::string_view expected, std::string_view given);

// The one standard-error line reported for a call with a wrong key. It names
// neither key (the expected one is secret, and the given one may be the
// secret mistyped by the page); the command is escaped to one short line.
std::string invoke_key_mismatch_line(std::string_view command);

}  // namespace kv
