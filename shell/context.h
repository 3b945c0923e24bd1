// What start-up builds once and hands to the shell's run.
#pragma once

#include <string>
#include <vector>

#include "policy/policy.h"
#include "shell/assets.h"
#include "shell/config.h"

namespace kv {

struct Context {
  CompiledConfig config;
  PackageDetails package;
  CommandPolicy policy;
  Assets assets;
  Icon default_icon;
  std::vector<std::string> plugin_scripts;  // extra page scripts of plugins
};

}  // namespace kv
