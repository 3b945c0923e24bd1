// Just enough of zlib (RFC 1950/1951) and CRC-32 to write PNG files
// without an image library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv::icongen {

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t adler32(std::span<const uint8_t> bytes);

// A zlib stream: one final deflate block with the fixed Huffman codes over
// greedy LZ77 matches. Icons are large flat areas, so this is close to
// what a full encoder achieves on them.
std::vector<uint8_t> zlib_compress(std::span<const uint8_t> bytes);

}  // namespace kv::icongen
