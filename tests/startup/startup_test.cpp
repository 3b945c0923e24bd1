/*
 * Checks that build_context_on_thread runs its builder on a thread of its own and hands back the
 * result, and that a builder which fails ends the process.
 */
#include "src/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace kv {
namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::string name;
  // Filled in by the builder on the other thread. Reading them afterwards is sound because the
  // call returns only once the builder has delivered its context.
  size_t stack = 0;
  auto context = build_context_on_thread([&]() -> Result<Context> {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    // Reads the attributes of the running thread itself, so the size is what the thread really
    // got.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    Context c;
    c.config.identifier = "built";
    return c;
  });
  EXPECT_EQ(context.config.identifier, "built");
  EXPECT_EQ(name, "gen-app-context");
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ContextThreadDeathTest, AFailingBuilderEndsTheProcessWith101) {
  EXPECT_EXIT(build_context_on_thread(
                  []() -> Result<Context> { throw std::runtime_error("asset table is corrupt"); }),
              ::testing::ExitedWithCode(101),
              "asset table is corrupt\nthe generated application context panicked during creation");
  // An error that is returned must end the same way as one that is thrown: its message first, then
  // the panic line, then status 101.
  EXPECT_EXIT(build_context_on_thread(
                  []() -> Result<Context> { return make_error("version text does not parse"); }),
              ::testing::ExitedWithCode(101),
              "version text does not parse\nthe generated application context panicked");
}

}  // namespace
}  // namespace kv
