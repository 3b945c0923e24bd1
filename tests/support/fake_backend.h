// A backend without a toolkit, shared by the unit tests and the fuzz targets:
// run() plays the event loop's notifications that a test asks for, and every
// request of the shell is recorded for the test to check.
//
// The thread that creates it plays the main thread, as with a real backend:
// work that another thread sends to the main thread waits in a queue until
// the test runs it (run_main_tasks, run_main_until), and a main-thread entry
// point called from another thread panics, as in a development build of the
// program. A test that does not play the loop turns queue_main_tasks off:
// tasks then run at once on whichever thread asks, and nothing is checked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "policy/policy.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/main_thread.h"

namespace kv::testing {

class FakeBackend : public Backend {
 public:
  Result<void> create_event_loop(const AppIdentity& identity) override {
    on_main("create_event_loop");
    record(log, "create_event_loop " + identity.identifier);
    if (fail_event_loop) return make_error("no display");
    return success();
  }
  Result<void> set_menu(const menu::Menu& menu) override {
    on_main("set_menu");
    record(log, "set_menu " + std::to_string(menu.submenus.size()));
    return success();
  }
  int run(int, char**, LoopCallbacks callbacks) override {
    on_main("run");
    record(log, "run");
    this->callbacks = std::move(callbacks);
    if (script) script(this->callbacks);
    return exit_status;
  }
  Result<void> create_window(const WindowDefinition& definition,
                             const WebViewSetup& setup) override {
    on_main("create_window");
    record(log, "create_window " + definition.label);
    if (fail_window) return make_error("window failed");
    std::lock_guard lock(record_mutex);
    windows.push_back(definition.label);
    scripts = setup.page_scripts;
    return success();
  }
  bool has_webview(const std::string& label) const override {
    on_main("has_webview");
    std::lock_guard lock(record_mutex);
    for (const auto& w : windows) {
      if (w == label) return true;
    }
    return false;
  }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    on_main("navigate");
    record(navigations, label + " " + url);
    return success();
  }
  void evaluate_script(const std::string& label, const std::string& script) override {
    on_main("evaluate_script");
    record(evaluated, label + " " + script);
  }
  // Like the real backend: at once on the main thread; from another thread
  // kept until the test (playing the main thread) runs it. With
  // queue_main_tasks off, at once on whichever thread calls.
  void run_on_main(std::function<void()> task) override {
    if (!queue_main_tasks || main_thread.here()) return task();
    {
      std::lock_guard lock(main_mutex);
      main_tasks.push_back(std::move(task));
    }
    main_cv.notify_all();
  }

  // Runs what is queued for the main thread; returns how many tasks ran.
  size_t run_main_tasks() {
    size_t ran = 0;
    for (;;) {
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
      run_main_tasks();
      if (done()) return true;
      std::unique_lock lock(main_mutex);
      if (!main_cv.wait_until(lock, deadline, [&] { return !main_tasks.empty(); })) {
        lock.unlock();
        return done();
      }
    }
  }
  std::optional<WindowState> window_state(const std::string& label) const override {
    on_main("window_state");
    if (!has_webview(label)) return std::nullopt;
    return state;
  }
  void toggle_maximize(const std::string& label) override {
    on_main("toggle_maximize");
    record(log, "toggle_maximize " + label);
  }
  Result<void> reveal_items(const std::vector<std::string>& paths) override {
    std::lock_guard lock(record_mutex);
    revealed = paths;
    return success();
  }

  Result<void> open_address(std::string_view address,
                            std::optional<std::string_view> program) override {
    std::lock_guard lock(record_mutex);
    opened.emplace_back(std::string(address),
                        program ? std::optional<std::string>(*program) : std::nullopt);
    return success();
  }

  // Drops what has been recorded so far, for a long-lived backend (a fuzz
  // target's) that would otherwise grow with every input.
  void clear_records() {
    std::lock_guard lock(record_mutex);
    log.clear();
    navigations.clear();
    evaluated.clear();
    revealed.clear();
    opened.clear();
  }

  WindowState state;
  std::vector<std::string> revealed;
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;

  bool queue_main_tasks = true;
  std::mutex main_mutex;
  std::condition_variable main_cv;
  std::deque<std::function<void()>> main_tasks;

  std::function<void(LoopCallbacks&)> script;
  LoopCallbacks callbacks;
  bool fail_event_loop = false;
  bool fail_window = false;
  int exit_status = 0;
  // Commands run on worker threads, and without queue_main_tasks their
  // main-thread work runs there too: the records are written under a lock.
  // The check of main-thread calls holds only while the loop is played.
  // Tests read them once the work they wait for is done.
  mutable std::mutex record_mutex;
  const MainThreadCheck main_thread;
  std::vector<std::string> log, windows, navigations, evaluated, scripts;

 private:
  void on_main(std::string_view entry) const {
    if (queue_main_tasks) main_thread.require("FakeBackend::" + std::string(entry));
  }
  void record(std::vector<std::string>& into, std::string entry) {
    std::lock_guard lock(record_mutex);
    into.push_back(std::move(entry));
  }
};

// An application core over `backend` with the compiled-in permission policy,
// as the program builds it; nothing else of the context is set.
inline std::shared_ptr<AppCore> make_core(Backend& backend) {
  Context context;
  context.policy = std::move(build_command_policy()).value();
  return std::make_shared<AppCore>(std::move(context), backend);
}

}  // namespace kv::testing
