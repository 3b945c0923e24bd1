#include "base/utf8.h"

namespace kv {

Utf8Unit next_utf8_unit(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {1, lead, true};
  std::size_t need = 0;
  std::uint32_t scalar = 0;
  // The range the second byte must fall in: narrower after the lead bytes
  // whose sequences would otherwise be overlong (E0, F0), surrogates (ED)
  // or past U+10FFFF (F4).
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {1, 0, false};
  }
  // The bytes that still fit belong to the broken unit; the first that does
  // not starts the next one.
  std::size_t length = 1;
  for (; length <= need && length < bytes.size(); ++length) {
    const auto b = static_cast<std::uint8_t>(bytes[length]);
    if (b < lower || b > upper) return {length, 0, false};
    lower = 0x80;
    upper = 0xBF;
    scalar = (scalar << 6) | (b & 0x3F);
  }
  if (length <= need) return {length, 0, false};  // cut short by the end
  return {length, scalar, true};
}

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Unit unit = next_utf8_unit(bytes);
    if (unit.valid) {
      out.append(bytes.substr(0, unit.length));
    } else {
      out += kReplacementCharacter;
    }
    bytes.remove_prefix(unit.length);
  }
  return out;
}

}  // namespace kv
