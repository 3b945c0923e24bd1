// Percent-decoding, shared by the URL parser and the form-urlencoded parser.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Replaces every "%XX" (two hex digits) by its byte; any other "%" stays as is.
std::string percent_decode(std::string_view input);

}  // namespace kv
