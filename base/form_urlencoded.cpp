/*
 * Converts between form-encoded bytes and ordered pairs. Parsing splits on the raw "&" and "="
 * first and decodes each side afterwards, so an encoded "%26" or "%3D" stays part of its name or
 * value. Serialising escapes both sides before joining them, which keeps the separators
 * unambiguous.
 */
#include "base/form_urlencoded.h"

#include <cstdint>

#include "base/ascii.h"
#include "base/percent.h"
#include "base/utf8.h"

namespace kv::form_urlencoded {
namespace {

// Percent-decodes one name or value after turning "+" into a space; the
// decoded bytes may be any bytes, so they are made valid UTF-8 last.
std::string decode_component(std::string_view raw) {
  // "+" must be replaced before percent-decoding, or an encoded plus would turn into a space too:
  // "a+b%2Bc" becomes "a b+c".
  std::string plus_replaced(raw);
  for (char& c : plus_replaced) {
    if (c == '+') c = ' ';
  }
  return utf8_decode_lossy(percent_decode(plus_replaced));
}

bool stays_as_is(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' ||
         b == '-' || b == '.' || b == '_';
}

}  // namespace

Pairs parse(std::string_view bytes) {
  Pairs pairs;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty input gives one empty piece
  // and no pairs.
  while (start <= bytes.size()) {
    size_t end = bytes.find('&', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view piece = bytes.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(decode_component(piece), std::string());
    } else {
      pairs.emplace_back(decode_component(piece.substr(0, eq)),
                         decode_component(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

std::string serialize_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (stays_as_is(b)) {
      out.push_back(c);
    } else if (b == ' ') {
      out.push_back('+');
    } else {
      ascii::append_percent_encoded(out, b);
    }
  }
  return out;
}

std::string serialize(const Pairs& pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [name, value] = pairs[i];
    if (i > 0) out.push_back('&');
    out += serialize_bytes(name);
    out.push_back('=');
    out += serialize_bytes(value);
  }
  return out;
}

}  // namespace kv::form_urlencoded
