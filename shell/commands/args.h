// Reading a command's arguments. A missing or wrongly typed argument is an
// error value whose message names the key and the command, in the form that
// pages already expect:
//   invalid args `url` for command `open_url`: command open_url missing required key url
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/plugin.h"

namespace kv {

// "invalid args `KEY` for command `CMD`: DETAIL".
Error invalid_args(const CommandRequest& call, std::string_view key, std::string_view detail);

// The argument's value, whatever its type; missing when the arguments are
// not an object or lack the key.
Result<nlohmann::json> required_value(const CommandRequest& call, std::string_view key);

Result<std::string> required_string(const CommandRequest& call, std::string_view key);
Result<uint32_t> required_u32(const CommandRequest& call, std::string_view key);
Result<std::vector<std::string>> required_string_list(const CommandRequest& call,
                                                      std::string_view key);

// Absent or null is nullopt; any other non-string is an error.
Result<std::optional<std::string>> optional_string(const CommandRequest& call,
                                                   std::string_view key);

}  // namespace kv
