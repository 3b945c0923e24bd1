#include "shell/bridge/json.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Both record kinds are written the same way: compact, non-ASCII escaped so
// the text can go into a script, and bytes that are not UTF-8 replaced
// instead of throwing.
TEST(JsonText, PlainAndOrderedRecordsAreWrittenAlike) {
  struct Case {
    const char* name;
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {"ascii", "a\"b", R"("a\"b")"},
      {"non-ascii is escaped", "\xC3\xA9\xE2\x80\xA8", R"("\u00e9\u2028")"},
      {"invalid UTF-8 is replaced",
       "a\xFF"
       "b",
       R"("a\ufffdb")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_text(nlohmann::json{{"k", c.value}, {"n", 1}}),
              R"({"k":)" + c.text + R"(,"n":1})");
    nlohmann::ordered_json ordered;
    ordered["n"] = 1;
    ordered["k"] = c.value;
    EXPECT_EQ(json_text(ordered), R"({"n":1,"k":)" + c.text + "}");
  }
}

}  // namespace
}  // namespace kv
