// Image file formats for the packaging icons.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv::icongen {

// An 8-bit RGBA PNG of size × size pixels.
std::vector<uint8_t> encode_png(uint32_t size, std::span<const uint8_t> rgba);

// A Windows icon whose images are PNG files (one per size, at most 256).
struct IcoImage {
  uint32_t size;
  std::vector<uint8_t> png;
};
std::vector<uint8_t> encode_ico(std::span<const IcoImage> images);

// A macOS icon family whose entries are PNG files under their four-letter
// element types ("ic07" for 128 × 128 and so on).
struct IcnsEntry {
  char type[4];
  std::vector<uint8_t> png;
};
std::vector<uint8_t> encode_icns(std::span<const IcnsEntry> entries);

}  // namespace kv::icongen
