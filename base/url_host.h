// The URL host parser: a domain (through domain to ASCII), an IPv4 address,
// an IPv6 address in brackets, or the opaque host of a non-special URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::url_detail {

// Parses the host text of a URL's authority and returns the host already
// serialised ("example.com", "192.0.2.1", "[2001:db8::1]"), or nullopt when
// it is no valid host. `is_opaque` is set for a URL whose scheme is not
// special: its host is kept as written, only percent-encoded.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace kv::url_detail
