#include "base/child_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv {
namespace {

std::vector<std::string> named(const std::vector<std::string>& entries, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.starts_with(name + "=")) out.push_back(e);
  }
  return out;
}

TEST(ChildEnvironment, ChildrenGetTheUsersValuesBack) {
  setenv("KV_TEST_USER_SET", "user", 1);
  unsetenv("KV_TEST_USER_UNSET");
  setenv("KV_TEST_UNTOUCHED", "kept", 1);

  set_for_this_process("KV_TEST_USER_SET", "ours");
  set_for_this_process("KV_TEST_USER_UNSET", "ours");
  // A second change keeps the first remembered value: the user's.
  set_for_this_process("KV_TEST_USER_SET", "ours again");

  EXPECT_STREQ(std::getenv("KV_TEST_USER_SET"), "ours again");
  EXPECT_STREQ(std::getenv("KV_TEST_USER_UNSET"), "ours");

  auto env = environment_for_children();
  EXPECT_EQ(named(env, "KV_TEST_USER_SET"), std::vector<std::string>{"KV_TEST_USER_SET=user"});
  EXPECT_TRUE(named(env, "KV_TEST_USER_UNSET").empty());
  EXPECT_EQ(named(env, "KV_TEST_UNTOUCHED"), std::vector<std::string>{"KV_TEST_UNTOUCHED=kept"});
  EXPECT_NE(std::find_if(env.begin(), env.end(),
                         [](const std::string& e) { return e.starts_with("PATH="); }),
            env.end());

  auto pointers = exec_environment(env);
  ASSERT_EQ(pointers.size(), env.size() + 1);
  EXPECT_EQ(pointers.back(), nullptr);
  EXPECT_EQ(pointers.front(), env.front().data());
}

}  // namespace
}  // namespace kv
