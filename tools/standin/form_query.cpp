/*
 * Looks up a key in a form query by cutting off one pair at a time and decoding only after the
 * cut, so an escaped %26 or %3D stays part of its name or value.
 */
#include "tools/standin/form_query.h"

#include "base/ascii.h"

namespace kv::standin {

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && ascii::hex_value(text[i + 1]) >= 0 &&
               ascii::hex_value(text[i + 2]) >= 0) {
      // Output is not scanned again, so %2541 becomes %41 and not A.
      out += static_cast<char>(ascii::hex_value(text[i + 1]) * 16 + ascii::hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> first_form_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    // A name without '=' yields an empty string, which differs from the nullopt of an absent key.
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (percent_decode(name, true) == key) return percent_decode(value, true);
  }
  return std::nullopt;
}

}  // namespace kv::standin
