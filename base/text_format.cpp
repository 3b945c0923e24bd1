/*
 * Scans the format once, copying plain characters and replacing conversions. Inserted values are
 * not scanned again, so a "%s" inside a value stays text.
 */
#include "base/text_format.h"

#include "base/ascii.h"

namespace kv {

std::string format_text(std::string_view format, std::span<const std::string> values) {
  std::string out;
  out.reserve(format.size());
  size_t next = 0;  // the value the next conversion without a position takes
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      ++i;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // An optional position, "N$".
    size_t j = i + 1;
    size_t position = 0;
    // The bound keeps position at 9999 or less, so it cannot overflow; "%12345$s" then has "5"
    // where "$" is needed and stays as written.
    while (j < format.size() && ascii::is_digit(format[j]) && position < 1000) {
      position = position * 10 + static_cast<size_t>(format[j] - '0');
      ++j;
    }
    const bool positional = j > i + 1 && j < format.size() && format[j] == '$' && position > 0;
    if (positional) {
      ++j;
    } else {
      j = i + 1;
    }
    if (j < format.size() && (format[j] == 's' || format[j] == 'u' || format[j] == 'd')) {
      // Positional conversions leave next alone: with the values a and b, "%2$s %s" gives "b a".
      const size_t index = positional ? position - 1 : next++;
      if (index < values.size()) {
        out += values[index];
        i = j + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace kv
