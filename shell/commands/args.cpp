/*
 * Turns a command's JSON arguments into typed values, or into an error naming the key and the
 * command. The required readers build on required_value, which fails on a missing key, while
 * optional_string looks the key up itself and accepts absence. A value of another type goes
 * through wrong_type, and both kinds of failure get their final wording from invalid_args.
 */
#include "shell/commands/args.h"

#include "shell/bridge/json.h"

namespace kv {
namespace {

// How a value that has the wrong type is named in the message.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + json_text(value) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + json_text(value) + "`";
    case nlohmann::json::value_t::string:
      // No backticks here: the JSON text of a string already brings its own quotes.
      return "string " + json_text(value);
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unknown value";
}

Error wrong_type(const CommandRequest& call, std::string_view key, const nlohmann::json& value,
                 std::string_view expected) {
  return invalid_args(call, key,
                      "invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// Points into call.args, so the result is good only while the request lives unchanged. A null
// value is still found; nullptr means that the key is absent or the arguments are not an object.
const nlohmann::json* find_arg(const CommandRequest& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

}  // namespace

Error invalid_args(const CommandRequest& call, std::string_view key, std::string_view detail) {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(call.command).append("`: ").append(detail);
  return make_error(std::move(message));
}

Result<nlohmann::json> required_value(const CommandRequest& call, std::string_view key) {
  const nlohmann::json* value = find_arg(call, key);
  if (!value) {
    // For command `open` and key `path` the message reads: invalid args `path` for command `open`:
    // command open missing required key path.
    return invalid_args(call, key,
                        "command " + call.command + " missing required key " + std::string(key));
  }
  return *value;
}

Result<std::string> required_string(const CommandRequest& call, std::string_view key) {
  auto value = required_value(call, key);
  if (!value) return value.error();
  if (!value->is_string()) return wrong_type(call, key, *value, "a string");
  return value->get<std::string>();
}

Result<uint32_t> required_u32(const CommandRequest& call, std::string_view key) {
  auto value = required_value(call, key);
  if (!value) return value.error();
  if (value->is_number_unsigned() && value->get<uint64_t>() <= UINT32_MAX) {
    return static_cast<uint32_t>(value->get<uint64_t>());
  }
  // Takes non-negative values stored as signed, such as one built from a C++ int. An unsigned
  // 4294967296 also gets here, fails the range test again and is reported as the wrong type.
  // Floating-point numbers match neither test, so 1.0 is refused.
  if (value->is_number_integer() && value->get<int64_t>() >= 0 &&
      value->get<int64_t>() <= int64_t{UINT32_MAX}) {
    return static_cast<uint32_t>(value->get<int64_t>());
  }
  return wrong_type(call, key, *value, "u32");
}

Result<std::vector<std::string>> required_string_list(const CommandRequest& call,
                                                      std::string_view key) {
  auto value = required_value(call, key);
  if (!value) return value.error();
  if (!value->is_array()) return wrong_type(call, key, *value, "a sequence of strings");
  std::vector<std::string> list;
  list.reserve(value->size());
  for (const auto& item : *value) {
    // The first bad element fails the whole list, and the message describes that element, not the
    // array.
    if (!item.is_string()) return wrong_type(call, key, item, "a string");
    list.push_back(item.get<std::string>());
  }
  return list;
}

Result<std::optional<std::string>> optional_string(const CommandRequest& call,
                                                   std::string_view key) {
  const nlohmann::json* value = find_arg(call, key);
  // An explicit null counts as absent here, whereas required_string refuses it as the wrong type.
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(call, key, *value, "a string");
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace kv
