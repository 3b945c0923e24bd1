// JSON text for pages and for scripts evaluated in them.
#pragma once

#include <concepts>
#include <string>

#include <nlohmann/json.hpp>

namespace kv {

// Never throws: text that is not valid UTF-8 (a page can send any bytes)
// is written with U+FFFD in its place. Non-ASCII is escaped, so the text is
// also safe to paste into a script.
std::string json_text(const nlohmann::json& value);
// The same for a record whose keys keep their insertion order. A template
// only so that a plain value (a string, a number) still picks the overload
// above instead of being ambiguous between the two.
template <std::same_as<nlohmann::ordered_json> Json>
std::string json_text(const Json& value);

}  // namespace kv
