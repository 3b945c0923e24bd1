// A backend without a toolkit: run() plays the event loop's notifications
// that a test asks for and records what the shell asked of it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/semver.h"
#include "policy/policy.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/commands/core_plugins.h"

namespace kv::testing {

// Tests set the failure flags, the state and the script beforehand, then read the recorded
// vectors. Only the task queue is guarded by a mutex; the other records are plain members.
class FakeBackend : public Backend {
 public:
  Result<void> create_event_loop(const AppIdentity& identity) override {
    // Logged before the failure check, so a refused attempt also shows up in the log.
    log.push_back("create_event_loop " + identity.identifier);
    if (fail_event_loop) return make_error("no display");
    return success();
  }
  Result<void> set_menu(const menu::Menu& menu) override {
    log.push_back("set_menu " + std::to_string(menu.submenus.size()));
    return success();
  }
  int run(int, char**, LoopCallbacks callbacks) override {
    log.push_back("run");
    // The callbacks are kept in a member, so a test can still call them after run() has returned.
    // The script gets a reference to that stored copy.
    this->callbacks = std::move(callbacks);
    if (script) script(this->callbacks);
    return exit_status;
  }
  Result<void> create_window(const WindowDefinition& definition,
                             const WebViewSetup& setup) override {
    log.push_back("create_window " + definition.label);
    // A failed window is logged but not added to `windows`, so has_webview() stays false for it.
    if (fail_window) return make_error("window failed");
    windows.push_back(definition.label);
    // Replaced by each new window, so only the last one's scripts can be inspected.
    scripts = setup.page_scripts;
    return success();
  }
  bool has_webview(const std::string& label) const override {
    for (const auto& w : windows) {
      if (w == label) return true;
    }
    return false;
  }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    navigations.push_back(label + " " + url);
    return success();
  }
  void evaluate_script(const std::string& label, const std::string& script) override {
    evaluated.push_back(label + " " + script);
  }
  void run_on_main(std::function<void()> task) override {
    // With queueing off the task runs at once on the calling thread, whichever that is.
    if (!queue_main_tasks) return task();
    {
      std::lock_guard lock(main_mutex);
      main_tasks.push_back(std::move(task));
    }
    main_cv.notify_all();
  }

  // With queue_main_tasks on, tasks for the main thread wait until the test
  // (playing the main thread) runs them. Runs what is queued; returns how many.
  size_t run_main_tasks() {
    size_t ran = 0;
    for (;;) {
      // The task is taken out under the lock but run after it is released, since run_on_main()
      // takes the same mutex and a task may queue another. Such later tasks are run and counted in
      // this same call.
      std::function<void()> task;
      {
        std::lock_guard lock(main_mutex);
        if (main_tasks.empty()) return ran;
        task = std::move(main_tasks.front());
        main_tasks.pop_front();
      }
      task();
      ++ran;
    }
  }
  // Plays the main thread until `done` holds or `limit` passes; whether it held.
  bool run_main_until(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // The condition is tested after each batch of tasks, and once more when the deadline passes
      // with nothing queued.
      run_main_tasks();
      if (done()) return true;
      std::unique_lock lock(main_mutex);
      if (!main_cv.wait_until(lock, deadline, [&] { return !main_tasks.empty(); })) {
        // Released first, so that `done` may call back into the backend without blocking on the
        // mutex.
        lock.unlock();
        return done();
      }
    }
  }
  std::optional<WindowState> window_state(const std::string& label) const override {
    // Every known label shares the one `state`; an unknown label gives no state, which is how a
    // missing window is played.
    if (!has_webview(label)) return std::nullopt;
    return state;
  }
  void toggle_maximize(const std::string& label) override {
    log.push_back("toggle_maximize " + label);
  }
  Result<void> reveal_items(const std::vector<std::string>& paths) override {
    revealed = paths;
    return success();
  }

  Result<void> open_address(std::string_view address,
                            std::optional<std::string_view> program) override {
    // Both views are copied into strings, because the text they point to may be gone when the test
    // looks.
    opened.emplace_back(std::string(address),
                        program ? std::optional<std::string>(*program) : std::nullopt);
    return success();
  }

  WindowState state;
  std::vector<std::string> revealed;
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;

  bool queue_main_tasks = false;
  std::mutex main_mutex;
  std::condition_variable main_cv;
  std::deque<std::function<void()>> main_tasks;

  // Runs inside run() in place of an event loop; when it is empty, run() returns exit_status
  // straight away.
  std::function<void(LoopCallbacks&)> script;
  LoopCallbacks callbacks;
  bool fail_event_loop = false;
  bool fail_window = false;
  int exit_status = 0;
  std::vector<std::string> log, windows, navigations, evaluated, scripts;
};

// A running application core for bridge and command tests: the real
// permission policy, the shell's command groups, and a fake backend whose
// main-thread tasks the test runs itself.
inline Context bridge_context() {
  Context context;
  auto policy = build_command_policy();
  // ADD_FAILURE is used because the ASSERT macros cannot return from a function with a result. The
  // test is marked as failed, yet a context without a policy is still returned.
  if (!policy)
    ADD_FAILURE() << policy.error().message;
  else
    context.policy = std::move(policy).value();
  context.config.identifier = "com.kestrovane.desktop";
  context.package.name = "Kestrovane";
  context.package.version = parse_version("0.1.0").value();
  return context;
}

// The order of the members matters: the core is built on a reference to the backend, and the
// handle on the core. Members are destroyed in reverse, so the backend outlives what this struct
// itself holds.
struct BridgeShell {
  FakeBackend backend;
  std::shared_ptr<AppCore> core;
  AppHandle app;

  BridgeShell() : core(make_core(backend)), app(core) {
    backend.windows = {"main", "side"};
    // On by default here, so a test must run the main-thread tasks itself or switch this off.
    backend.queue_main_tasks = true;
    // All groups are in the core's list before the first is initialized. Each gets a null
    // configuration.
    core->plugins = make_core_plugins();
    for (const auto& plugin : core->plugins) {
      EXPECT_TRUE(plugin->initialize(app, nullptr).ok());
    }
  }

  // Removes any plugin with the same name and appends the new one, which therefore moves to the
  // end of the order. It is not initialized here; a test that needs that must do it itself.
  void replace_plugin(std::shared_ptr<Plugin> plugin) {
    std::erase_if(core->plugins, [&](const auto& p) { return p->name() == plugin->name(); });
    core->plugins.push_back(std::move(plugin));
  }

  const std::string& key() const { return core->bridge.invoke_key(); }

 private:
  // Static because it runs while the members are still being built, so the backend is passed in
  // explicitly.
  static std::shared_ptr<AppCore> make_core(FakeBackend& backend) {
    return std::make_shared<AppCore>(bridge_context(), backend);
  }
};

}  // namespace kv::testing
