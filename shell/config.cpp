/*
 * Looks up a plugin's settings, lending a pointer into the plugins map.
 */
#include "shell/config.h"

namespace kv {

const nlohmann::json* CompiledConfig::plugin_config(std::string_view name) const {
  auto it = plugins.find(name);
  return it == plugins.end() ? nullptr : &it->second;
}

}  // namespace kv
