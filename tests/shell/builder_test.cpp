/*
 * Drives the application builder from registration to the running loop with a fake backend in
 * place of a real window system. A test hands the backend a script, the builder's run call enters
 * the loop, and the script then fires loop callbacks such as ready or open_urls by hand. Recording
 * plugins and the setup hook append to one shared string log while the backend keeps its own, so
 * order is checked by comparing whole vectors. Failures before the loop come back as error
 * results, whereas setup failures inside it end the process and need death tests.
 */
#include "shell/builder.h"

#include <gtest/gtest.h>

#include "shell/commands/channel.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

using testing::FakeBackend;

class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>* log, std::string script = "")
      : name_(std::move(name)), log_(log), script_(std::move(script)) {}
  std::string_view name() const override { return name_; }
  // The entry is logged before the failure check, so a failing plugin still leaves its init line.
  // A plugin without a configuration entry gets a null config and logs just "init opener";
  // otherwise the JSON dump follows the name.
  Result<void> initialize(AppHandle& app, const nlohmann::json* config) override {
    log_->push_back("init " + name_ + (config ? " " + config->dump() : ""));
    // The shell's own groups come after the program's plugins in the list,
    // so none of their state may exist yet.
    if (app.try_state<ChannelQueue>()) log_->push_back("shell groups initialised first");
    if (fail_init) return make_error("broken");
    return success();
  }
  // An empty script yields an empty list, not a list holding one empty string, so such a plugin
  // adds nothing to the backend's script count.
  std::vector<std::string> page_scripts() const override {
    if (script_.empty()) return {};
    return {script_};
  }
  void on_event(AppHandle&, const RunEvent& event) override {
    if (event.kind == RunEvent::Kind::kReady) log_->push_back("ready " + name_);
    if (event.kind == RunEvent::Kind::kOpenedUrls) {
      log_->push_back("urls " + name_ + " " + std::to_string(event.urls.size()));
    }
  }
  // Set through the test's own shared_ptr before run, since it is read during initialize.
  bool fail_init = false;

 private:
  std::string name_;
  // Not owned: the vector must outlive the plugin. Several plugins point to the same one, which is
  // what makes their relative order visible.
  std::vector<std::string>* log_;
  std::string script_;
};

Context test_context() {
  Context context;
  context.config.identifier = "com.example.test";
  context.config.windows.push_back(WindowDefinition{});
  // The key has to equal the plugin's name for the configuration to reach it. The nested braces
  // build {"desktop":{"schemes":["kestrovane"]}}, the text the start-up test expects in the log.
  context.config.plugins["deep-link"] = {{"desktop", {{"schemes", {"kestrovane"}}}}};
  context.package.name = "Kestrovane";
  return context;
}

// Copies each string_view into an owning string, so the result stays valid after the plugins are
// gone.
std::vector<std::string> names(const std::vector<std::shared_ptr<Plugin>>& plugins) {
  std::vector<std::string> result;
  for (const auto& p : plugins) result.emplace_back(p->name());
  return result;
}

TEST(PluginList, RegisteringANameAgainMovesItToTheEnd) {
  std::vector<std::string> log;
  Builder builder;
  builder.plugin(std::make_shared<RecordingPlugin>("opener", &log))
      .plugin(std::make_shared<RecordingPlugin>("deep-link", &log))
      .plugin(std::make_shared<RecordingPlugin>("opener", &log));
  EXPECT_EQ(names(builder.plugins()), (std::vector<std::string>{"deep-link", "opener"}));
}

TEST(BuilderRun, FollowsTheStartUpOrder) {
  std::vector<std::string> log;
  FakeBackend backend;
  AppHandle* seen_app = nullptr;
  std::vector<std::string> plugin_names_at_setup;
  bool shell_groups_at_setup = false;
  backend.script = [&](LoopCallbacks& loop) {
    // Both plugins are initialised by now, but the setup hook has not run: the expected log has
    // the "urls" lines after "init" and before "setup".
    loop.open_urls({"kestrovane://auth?token=x"});  // before ready: must still be set up first
    loop.ready();
  };
  Builder builder;
  builder.plugin(std::make_shared<RecordingPlugin>("opener", &log, "opener-script"))
      .plugin(std::make_shared<RecordingPlugin>("deep-link", &log))
      .setup([&](AppHandle& app) {
        log.push_back("setup");
        seen_app = &app;
        // Sampled inside the hook because the test is about what already exists at that moment,
        // not after run returns.
        plugin_names_at_setup = names(app.plugins());
        shell_groups_at_setup = app.try_state<ChannelQueue>() != nullptr;
        EXPECT_TRUE(app.has_webview("main"));
        return success();
      });
  auto status = builder.run(test_context(), backend, 0, nullptr);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 0);
  EXPECT_NE(seen_app, nullptr);
  EXPECT_EQ(plugin_names_at_setup,
            (std::vector<std::string>{"opener", "deep-link", "path", "event", "window", "webview",
                                      "app", "resources", "image", "menu", "__kv-channel"}));
  // The default menu is installed before the loop, plugins are initialised
  // once each, in list order, with their configuration, and the window
  // exists before the hook.
  EXPECT_EQ(backend.log, (std::vector<std::string>{"create_event_loop com.example.test",
                                                   "set_menu 6", "run", "create_window main"}));
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "init opener", R"(init deep-link {"desktop":{"schemes":["kestrovane"]}})",
                "urls opener 1", "urls deep-link 1", "setup", "ready opener", "ready deep-link"}));
  EXPECT_TRUE(shell_groups_at_setup);
  // The bridge's five scripts come first, then the plugins' in list order:
  // the opener's, then the path, event, window and webview groups'.
  ASSERT_EQ(backend.scripts.size(), 10u);
  // Index 5 is the first slot after the bridge's scripts 0 to 4. The total is 5 + 1 + 4 = 10, as
  // deep-link was given no script.
  EXPECT_EQ(backend.scripts[5], "opener-script");
  EXPECT_NE(backend.scripts[4].find("__KV_DISPATCH__"), std::string::npos);
}

TEST(BuilderRun, FailuresBeforeTheLoopAreErrors) {
  {
    FakeBackend backend;
    backend.fail_event_loop = true;
    auto status = Builder().run(test_context(), backend, 0, nullptr);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::kCreateEventLoop);
    EXPECT_EQ(debug_form(status.error()), R"(Runtime(CreateEventLoop("no display")))");
  }
  {
    std::vector<std::string> log;
    auto broken = std::make_shared<RecordingPlugin>("deep-link", &log);
    broken->fail_init = true;
    FakeBackend backend;
    auto status = Builder().plugin(broken).run(test_context(), backend, 0, nullptr);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::kPluginInitialization);
    EXPECT_EQ(debug_form(status.error()), R"(PluginInitialization("deep-link", "broken"))");
    // Plugin initialisation precedes the loop, so its failure must leave no "run" entry in the
    // backend's log.
    EXPECT_EQ(std::count(backend.log.begin(), backend.log.end(), "run"), 0);
  }
}

TEST(BuilderRunDeathTest, SetupFailuresEndTheProcessWith101) {
  // EXPECT_EXIT runs the block in a child process and matches the pattern against its stderr, so
  // everything the block needs is built inside it.
  EXPECT_EXIT(
      {
        FakeBackend backend;
        backend.script = [](LoopCallbacks& loop) { loop.ready(); };
        (void)Builder()
            .setup([](AppHandle&) -> Result<void> { return make_error("hook said no"); })
            .run(test_context(), backend, 0, nullptr);
      },
      ::testing::ExitedWithCode(101), "Failed to setup app: hook said no");
  // A window that cannot be created on ready is reported with the same prefix and exit code as a
  // failing hook.
  EXPECT_EXIT(
      {
        FakeBackend backend;
        backend.fail_window = true;
        backend.script = [](LoopCallbacks& loop) { loop.ready(); };
        (void)Builder().run(test_context(), backend, 0, nullptr);
      },
      ::testing::ExitedWithCode(101), "Failed to setup app: window failed");
}

struct DeepLinkState {};

TEST(ManagedStateDeathTest, StateBeforeManageNamesTheType) {
  ManagedState state;
  // The exit happens in the child process only, so the parent's state object is still empty and
  // usable for the checks below.
  EXPECT_EXIT(
      state.state<DeepLinkState>(), ::testing::ExitedWithCode(101),
      "state\\(\\) called before manage\\(\\) for kv::\\(anonymous namespace\\)::DeepLinkState");
  state.manage(std::make_shared<DeepLinkState>());
  EXPECT_NE(state.state<DeepLinkState>(), nullptr);
  // A second object of an already managed type is refused with false.
  EXPECT_FALSE(state.manage(std::make_shared<DeepLinkState>()));
}

TEST(AppHandle, NavigatesOnlyExistingWebViews) {
  FakeBackend backend;
  // Empty until the hook copies the handle into it, which lets the test navigate after run has
  // returned.
  std::optional<AppHandle> handle;
  backend.script = [&](LoopCallbacks& loop) { loop.ready(); };
  ASSERT_TRUE(Builder()
                  .setup([&](AppHandle& app) {
                    handle = app;
                    return success();
                  })
                  .run(test_context(), backend, 0, nullptr)
                  .ok());
  auto url = Url::parse("http://127.0.0.1:47613/app/desktop-auth?token=a");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(handle->navigate("main", *url).ok());
  EXPECT_FALSE(handle->navigate("other", *url).ok());
  // Once the window is reported destroyed, its label counts as unknown, so the call that succeeded
  // above now fails.
  backend.callbacks.window_destroyed("main");
  EXPECT_FALSE(handle->navigate("main", *url).ok());
  // One entry for three calls: the two refused navigations never reached the backend.
  EXPECT_EQ(backend.navigations,
            (std::vector<std::string>{"main http://127.0.0.1:47613/app/desktop-auth?token=a"}));
}

}  // namespace
}  // namespace kv
