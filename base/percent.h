// Percent-decoding and lossy UTF-8 decoding, shared by the URL parser and
// the form-urlencoded parser.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Replaces every "%XX" (two hex digits) by its byte; any other "%" stays as is.
std::string percent_decode(std::string_view input);

// Returns valid UTF-8: every maximal ill-formed subsequence of `bytes`
// becomes U+FFFD, as the Encoding Standard's UTF-8 decoder does.
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace kv
