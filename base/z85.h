// Z85 (ZeroMQ Base-85) encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace kv {

// Encodes bytes whose count is a multiple of 4 (an error otherwise); four
// bytes become five characters.
Result<std::string> z85_encode(std::span<const uint8_t> bytes);

}  // namespace kv
