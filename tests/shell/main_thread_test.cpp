#include "shell/main_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/url.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

using testing::FakeBackend;

// The fake backend plays the main thread on the test's own: a main-thread
// entry point called from elsewhere ends the process, naming the entry.
TEST(MainThreadDeathTest, AnEntryPointCalledFromAnotherThreadPanics) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeBackend backend;
        std::thread([&] { (void)backend.navigate("main", "https://example.com/"); }).join();
      },
      ::testing::ExitedWithCode(kPanicExitStatus),
      "FakeBackend::navigate called off the main thread");
  EXPECT_EXIT(
      {
        const MainThreadCheck check;
        std::thread([&] { check.require("create_window"); }).join();
      },
      ::testing::ExitedWithCode(kPanicExitStatus), "create_window called off the main thread");
}

// What the shell does from a worker reaches the backend through the main
// thread's queue, and only when the test runs it.
TEST(MainThread, WorkFromAWorkerWaitsForTheTestsLoop) {
  FakeBackend backend;
  const AppHandle app(testing::make_core(backend));
  app.core().webviews.insert("main");
  std::thread([&] {
    EXPECT_TRUE(app.navigate("main", Url::parse("https://example.com/").value()).ok());
  }).join();
  EXPECT_TRUE(backend.navigations.empty());
  EXPECT_EQ(backend.run_main_tasks(), 1u);
  EXPECT_EQ(backend.navigations, (std::vector<std::string>{"main https://example.com/"}));
}

}  // namespace
}  // namespace kv
