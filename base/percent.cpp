/*
 * Copies the input in one left-to-right pass, decoding as it goes; a decoded byte is never scanned
 * again, so "%2541" becomes "%41" and not "A".
 */
#include "base/percent.h"

#include "base/ascii.h"

namespace kv {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      int hi = ascii::hex_value(input[i + 1]);
      int lo = ascii::hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace kv
