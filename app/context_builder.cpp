/*
 * Gathers the parts of the application context in a fixed order: configuration, package details,
 * then command policy. The first one that fails returns its error, so a partly filled context
 * never leaves here.
 */
#include "app/context_builder.h"

#include "app/config.h"
#include "app/resources.h"

namespace kv {

Result<Context> build_application_context() {
  auto config = build_compiled_config();
  if (!config) return config.error();
  auto package = build_package_details();
  if (!package) return package.error();
  auto policy = build_command_policy();
  if (!policy) return policy.error();
  return Context{std::move(config).value(), std::move(package).value(),
                 std::move(policy).value(), build_assets(),
                 default_window_icon(),     {}};
}

}  // namespace kv
