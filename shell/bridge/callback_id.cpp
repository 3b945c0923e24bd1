/*
 * Turns text, integers or JSON values into 32-bit ids, giving nullopt rather than a truncated or
 * partly read number.
 */
#include "shell/bridge/callback_id.h"

#include <charconv>
#include <limits>

namespace kv {

std::optional<uint32_t> callback_id_from_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // "4294967295" passes; "4294967296" is all digits too, but from_chars reports it out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<uint32_t> callback_id_from_number(uint64_t value) {
  if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> callback_id_from_json(const nlohmann::json& value) {
  // Negative integers and floats such as 1.0 stop here, before get could convert them.
  if (!value.is_number_unsigned()) return std::nullopt;
  return callback_id_from_number(value.get<uint64_t>());
}

}  // namespace kv
