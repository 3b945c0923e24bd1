// The application's icon, drawn from one description at any size.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::icongen {

// size × size pixels of 8-bit RGBA, rows top to bottom.
std::vector<uint8_t> draw_icon(uint32_t size);

}  // namespace kv::icongen
