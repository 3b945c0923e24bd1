// Callback ids as the page's bridge draws them: unsigned 32-bit numbers. The
// scheme carries them as decimal header text, the message channel as JSON
// numbers; both are read here, so that the two agree on what an id is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kv {

// Decimal digits only (no sign, no space), within 32 bits.
std::optional<uint32_t> callback_id_from_text(std::string_view text);
// An unsigned JSON integer within 32 bits.
std::optional<uint32_t> callback_id_from_number(uint64_t value);
std::optional<uint32_t> callback_id_from_json(const nlohmann::json& value);

}  // namespace kv
