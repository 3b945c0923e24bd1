/*
 * Wraps the generated, compiled-in data in the shell's types without decompressing the pages.
 */
#include "app/resources.h"

#include <cstdint>
#include <string_view>

namespace kv::generated {
extern const std::string_view index_html_br;  // web/index.html, Brotli-compressed
extern const std::string_view error_html_br;  // web/error.html, Brotli-compressed
extern const uint32_t default_window_icon_size;
extern const uint8_t default_window_icon_rgba[];  // size × size × 4 bytes
}  // namespace kv::generated

namespace kv {

Assets build_assets() {
  Assets assets;
  assets.files.emplace("/index.html", generated::index_html_br);
  assets.load_error_page = generated::error_html_br;
  return assets;
}

Icon default_window_icon() {
  const uint32_t side = generated::default_window_icon_size;
  // The side is widened to size_t before multiplying, so the product is not computed in 32 bits. A
  // side of 32 gives 32 × 32 × 4 = 4096 bytes.
  return Icon{side, side, {generated::default_window_icon_rgba, size_t{side} * side * 4}};
}

}  // namespace kv
