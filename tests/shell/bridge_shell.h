// A running application core for bridge and command tests: the real
// permission policy, the shell's command groups, and a fake backend whose
// main-thread tasks the test runs itself.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/semver.h"
#include "policy/policy.h"
#include "shell/app.h"
#include "shell/commands/core_plugins.h"
#include "tests/support/fake_backend.h"

namespace kv::testing {

inline Context bridge_context() {
  Context context;
  auto policy = build_command_policy();
  if (!policy)
    ADD_FAILURE() << policy.error().message;
  else
    context.policy = std::move(policy).value();
  context.config.identifier = "com.kestrovane.desktop";
  context.package.name = "Kestrovane";
  context.package.version = parse_version("0.1.0").value();
  return context;
}

struct BridgeShell {
  FakeBackend backend;
  std::shared_ptr<AppCore> core;
  AppHandle app;

  BridgeShell() : core(core_over(backend)), app(core) {
    backend.windows = {"main", "side"};
    backend.queue_main_tasks = true;
    core->plugins = make_core_plugins();
    for (const auto& plugin : core->plugins) {
      EXPECT_TRUE(plugin->initialize(app, nullptr).ok());
    }
  }

  void replace_plugin(std::shared_ptr<Plugin> plugin) {
    std::erase_if(core->plugins, [&](const auto& p) { return p->name() == plugin->name(); });
    core->plugins.push_back(std::move(plugin));
  }

  const std::string& key() const { return core->bridge.invoke_key(); }

 private:
  static std::shared_ptr<AppCore> core_over(FakeBackend& backend) {
    return std::make_shared<AppCore>(bridge_context(), backend);
  }
};

}  // namespace kv::testing
