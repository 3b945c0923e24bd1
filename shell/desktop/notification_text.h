// A page's notification title or body as the desktop gets it: valid UTF-8
// of bounded size, whatever the page handed over. The bound applies before
// any escaping, which can make the text up to six times longer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// `text` in at most `max_bytes` bytes. Longer text is cut at a character
// boundary and ends in "…" (within the bound); each broken piece of UTF-8
// becomes one U+FFFD (base/utf8.h). Text that is valid and fits comes back
// unchanged.
std::string notification_text(std::string_view text, std::size_t max_bytes);

}  // namespace kv
