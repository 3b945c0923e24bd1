// JSON from pages, refused when it nests deeper than a limit: nlohmann's
// values copy, serialise and destroy themselves recursively, so a value a
// few hundred thousand levels deep would overflow the stack. The depth is
// checked while the text is scanned, before any value exists.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/limits.h"

namespace kv {

// How a scan of JSON text ended.
enum class JsonScan { kOk, kTooDeep, kInvalid };

// Scans `text` without building anything. kTooDeep as soon as an array or
// object opens below `max_depth` levels (the top value is level 1).
JsonScan scan_json(std::string_view text, std::size_t max_depth = limits::kMaxJsonDepth);

// The value of `text`; an error ("JSON nested deeper than 128 levels", or
// "invalid JSON") when the scan refuses it.
Result<nlohmann::json> parse_bounded_json(std::string_view text,
                                          std::size_t max_depth = limits::kMaxJsonDepth);

}  // namespace kv
