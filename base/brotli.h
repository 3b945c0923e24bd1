// Brotli (RFC 7932) decompression with the reference decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace kv {

// A corrupt or truncated stream is an error value.
Result<std::string> brotli_decompress(std::span<const uint8_t> compressed);

}  // namespace kv
