// Domain to ASCII for the URL host parser: UTS #46 processing as browsers
// apply it to the host of a special URL.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

// `domain` is valid UTF-8 (already percent-decoded). Returns the lower-case
// ASCII form, with non-ASCII labels in Punycode, or an error when UTS #46
// rejects the domain or maps it to nothing.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace kv
