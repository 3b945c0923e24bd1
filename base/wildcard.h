// Unix shell-style wildcard matching of a whole string.
#pragma once

#include <string_view>

namespace kv {

// "*" matches any run of characters ("/" included), "?" any one character,
// "[...]" one character of a set (ranges, "!" negation). Case-sensitive.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace kv
