#include "base/error.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace kv {
namespace {

// The start-up failure prints these forms word for word; scripts and people
// read them, so a change here is a change of the program's output.
TEST(ErrorDebugForm, EachKindWrapsItsMessage) {
  const struct {
    Error error;
    const char* form;
  } cases[] = {
      {make_error("window failed"), "window failed"},
      {make_error(ErrorKind::kCreateEventLoop, "no display"),
       R"(Runtime(CreateEventLoop("no display")))"},
      {make_error(ErrorKind::kMenu, "bad accelerator"), R"(Runtime(Menu("bad accelerator")))"},
      {make_error(ErrorKind::kPluginInitialization, "broken", "deep-link"),
       R"(PluginInitialization("deep-link", "broken"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_form(c.error), c.form);
}

TEST(ErrorDebugForm, ResultsKeepTheKind) {
  const Result<int> failed = make_error(ErrorKind::kMenu, "no bar");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::kMenu);
  EXPECT_EQ(failed.error().message, "no bar");
  const Result<void> plain = Error{"plain"};
  EXPECT_EQ(plain.error().kind, ErrorKind::kOther);
}

}  // namespace
}  // namespace kv
