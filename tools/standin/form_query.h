// Reading values out of an application/x-www-form-urlencoded query string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::standin {

// The first value of `key` in `query`, decoded the way browsers decode forms:
// '+' is a space, valid %XX escapes become bytes, anything else stays as it is.
std::optional<std::string> first_form_value(std::string_view query, std::string_view key);

// Percent-decoding; `plus_is_space` selects the form rule for '+'.
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace kv::standin
