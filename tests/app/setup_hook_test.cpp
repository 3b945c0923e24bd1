#include "app/setup_hook.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/config.h"
#include "plugins/deep_link/deep_link.h"
#include "plugins/opener/opener.h"
#include "shell/builder.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

using testing::FakeBackend;

Context program_context() {
  Context context;
  context.config = std::move(build_compiled_config()).value();
  context.package = std::move(build_package_details()).value();
  context.policy = std::move(build_command_policy()).value();
  return context;
}

std::string signed_in(std::string_view encoded_token) {
  return "main " + std::string(desktop_auth_url()) + "?token=" + std::string(encoded_token);
}

TEST(ProgramPlugins, OpenerWithItsLinkClickScriptThenTheReceiver) {
  const auto plugins = program_plugins();
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins[0]->name(), "opener");
  EXPECT_EQ(plugins[0]->page_scripts(),
            std::vector<std::string>{std::string(scripts::link_click_js)});
  EXPECT_EQ(plugins[1]->name(), "deep-link");
}

TEST(ProgramSetupHook, SubscribesTheDispatcherForTheWholeRun) {
  FakeBackend backend;
  std::optional<AppHandle> app;
  backend.script = [&](LoopCallbacks& loop) {
    // Before set-up nobody is subscribed: kept as the current list only.
    loop.open_urls({"kestrovane://auth?token=early"});
    loop.ready();
    loop.open_urls({"kestrovane://auth?token=a b", "not a url",
                    "kestrovane://open?url=file%3A%2F%2F%2Fetc%2Fpasswd"});
    // A notification published from another thread (as a page's command
    // would) is handled the same way, on that thread; its navigation waits
    // for the main thread's loop.
    std::thread page([&] {
      (void)app->events().emit("deep-link://new-url", R"(["kestrovane://auth?token=%2Bx"])");
    });
    page.join();
    EXPECT_EQ(backend.run_main_tasks(), 1u);
  };
  Builder builder;
  for (auto& plugin : program_plugins()) builder.plugin(std::move(plugin));
  builder.setup([&](AppHandle& handle) {
    app = handle;
    return program_setup_hook(handle);
  });
  ASSERT_TRUE(builder.run(program_context(), backend, 0, nullptr).ok());
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(backend.navigations, (std::vector<std::string>{signed_in("a+b"), signed_in("%2Bx")}));
  EXPECT_EQ(app->state<DeepLinkState>()->current().value().size(), 2u);

  // The subscription ends with the run (it holds the application that owns
  // the bus): nothing is handled any more.
  (void)app->events().emit("deep-link://new-url", R"(["kestrovane://auth?token=late"])");
  EXPECT_EQ(backend.navigations.size(), 2u);
}

TEST(ProgramSetupHookDeathTest, PanicsWithoutTheReceiversState) {
  EXPECT_EXIT(
      {
        FakeBackend backend;
        backend.script = [](LoopCallbacks& loop) { loop.ready(); };
        (void)Builder()
            .plugin(program_plugins().front())
            .setup(program_setup_hook)
            .run(program_context(), backend, 0, nullptr);
      },
      ::testing::ExitedWithCode(101),
      "state\\(\\) called before manage\\(\\) for kv::DeepLinkState");
}

}  // namespace
}  // namespace kv
