/*
 * Both overloads share one compact dump, so plain and ordered values are escaped alike.
 */
#include "shell/bridge/json.h"

namespace kv {
namespace {

template <class Json>
std::string dump_for_pages(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  return dump_for_pages(value);
}

template <std::same_as<nlohmann::ordered_json> Json>
std::string json_text(const Json& value) {
  return dump_for_pages(value);
}
// The template's body is only here, so other files link against this instantiation.
template std::string json_text(const nlohmann::ordered_json& value);

}  // namespace kv
