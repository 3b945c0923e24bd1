// application/x-www-form-urlencoded parsing and serialising.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::form_urlencoded {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Bytes to ordered name/value pairs; names and values come out as valid UTF-8.
Pairs parse(std::string_view bytes);

// The byte serializer: "*-._", digits and ASCII letters stay, space becomes
// "+", every other byte becomes "%XX" in upper case.
std::string serialize_bytes(std::string_view bytes);

// name=value pairs joined with "&", each side through serialize_bytes.
std::string serialize(const Pairs& pairs);

}  // namespace kv::form_urlencoded
