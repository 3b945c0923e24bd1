#include "shell/window/find_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kv::find {
namespace {

using Step = std::function<void(Progress&)>;

Step send(Request request) {
  return [=](Progress& p) { p.sent(request); };
}
Step found(unsigned count) {
  return [=](Progress& p) { p.found(count); };
}
Step not_found() {
  return [](Progress& p) { p.not_found(); };
}
Step counted(unsigned count) {
  return [=](Progress& p) { p.counted(count); };
}
Step restart() {
  return [](Progress& p) { p.restart(); };
}
Step abandon() {
  return [](Progress& p) { p.abandon(); };
}
Step engine_replaced() {
  return [](Progress& p) { p.engine_replaced(); };
}
// A step answered as the engine answers it: found (its count is 1, not the
// page's), then the count asked for with it.
Step stepped(Request request, unsigned total) {
  return [=](Progress& p) {
    p.sent(request);
    p.sent(Request::kCount);
    p.found(1);
    p.counted(total);
  };
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* label;
};

TEST(FindProgress, LabelsTheCurrentMatchAsTheEngineAnswers) {
  const Case cases[] = {
      {"nothing searched", {}, ""},
      {"a search not yet answered", {restart(), send(Request::kFirst)}, ""},
      {"first search", {restart(), send(Request::kFirst), found(2)}, "1 of 2"},
      {"one match", {restart(), send(Request::kFirst), found(1)}, "1 of 1"},
      {"no match", {restart(), send(Request::kFirst), not_found()}, "No matches"},
      {"next", {send(Request::kFirst), found(3), stepped(Request::kNext, 3)}, "2 of 3"},
      {"next wraps to the first",
       {send(Request::kFirst), found(2), stepped(Request::kNext, 2), stepped(Request::kNext, 2)},
       "1 of 2"},
      {"previous wraps to the last",
       {send(Request::kFirst), found(3), stepped(Request::kPrevious, 3)},
       "3 of 3"},
      {"back and forth",
       {send(Request::kFirst), found(5), stepped(Request::kNext, 5), stepped(Request::kNext, 5),
        stepped(Request::kPrevious, 5)},
       "2 of 5"},
      // Steps sent before the first search's answer came are counted from it.
      {"steps queued behind the search",
       {send(Request::kFirst), send(Request::kNext), send(Request::kNext), found(4), found(1),
        found(1)},
       "3 of 4"},
      {"the page grew", {send(Request::kFirst), found(2), stepped(Request::kNext, 6)}, "2 of 6"},
      // The current match cannot be placed among fewer matches than its index.
      {"the page lost matches",
       {send(Request::kFirst), found(4), stepped(Request::kNext, 4), stepped(Request::kNext, 2)},
       "2 matches"},
      {"the page lost all matches",
       {send(Request::kFirst), found(2), stepped(Request::kNext, 0)},
       "No matches"},
      {"more than the limit",
       {send(Request::kFirst), found(kMoreThanLimit)},
       "1 of more than 1000"},
      {"previous past the first of too many",
       {send(Request::kFirst), found(kMoreThanLimit), stepped(Request::kPrevious, kMoreThanLimit)},
       "More than 1000 matches"},
      // Answers to requests made for an earlier text are not this text's.
      {"a stale answer",
       {send(Request::kFirst), restart(), send(Request::kFirst), found(7), found(3)},
       "1 of 3"},
      {"a stale failure",
       {send(Request::kFirst), restart(), send(Request::kFirst), not_found(), found(2)},
       "1 of 2"},
      {"a stale count",
       {send(Request::kFirst), found(3), send(Request::kCount), restart(), counted(9)},
       ""},
      {"an answer nobody asked for", {found(3), counted(4)}, ""},
      // The bar closed, or a new page came in the same web process: the
      // engine still answers the earlier text's requests, before the new ones.
      {"closed with requests pending",
       {send(Request::kFirst), send(Request::kNext), send(Request::kCount), restart(),
        send(Request::kFirst), found(9), found(1), counted(9), found(5)},
       "1 of 5"},
      // The web process went away with a search, a step and a count pending:
      // none of them is answered, and the new page's search is the first
      // answer that comes.
      {"requests the engine lost",
       {send(Request::kFirst), send(Request::kNext), send(Request::kCount), abandon(),
        send(Request::kFirst), found(5), send(Request::kCount), counted(5)},
       "1 of 5"},
      {"lost in mid-search of the same text",
       {send(Request::kFirst), found(4), stepped(Request::kNext, 4), send(Request::kNext),
        send(Request::kCount), abandon(), send(Request::kFirst), found(3)},
       "1 of 3"},
      // The web process answers what it had, as not found, before it reports
      // that it is gone.
      {"answered as not found as the engine went",
       {send(Request::kFirst), found(4), send(Request::kNext), send(Request::kCount), not_found(),
        counted(0), abandon()},
       ""},
      {"lost with nothing pending", {send(Request::kFirst), found(4), abandon()}, ""},
      // A new page in another web process: the old process's answers are
      // awaited before anything is sent to the new one.
      {"the replaced engine answers late",
       {send(Request::kFirst), send(Request::kNext), send(Request::kCount), engine_replaced(),
        restart(), found(kMoreThanLimit), found(1), counted(kMoreThanLimit), send(Request::kFirst),
        found(5)},
       "1 of 5"},
      // The new web process went too: the old one still owes its answers.
      {"the new engine lost, the replaced one still owes",
       {send(Request::kFirst), send(Request::kCount), engine_replaced(), abandon(),
        found(kMoreThanLimit), counted(kMoreThanLimit), send(Request::kFirst), found(5)},
       "1 of 5"},
  };
  for (const auto& c : cases) {
    Progress progress;
    for (const auto& step : c.steps) step(progress);
    EXPECT_EQ(progress.label(), c.label) << c.name;
  }
}

TEST(FindProgress, TellsWhetherThereAreMatches) {
  Progress progress;
  EXPECT_FALSE(progress.has_matches());
  EXPECT_FALSE(progress.no_matches());
  progress.sent(Request::kFirst);
  progress.not_found();
  EXPECT_TRUE(progress.no_matches());
  progress.restart();
  EXPECT_FALSE(progress.no_matches());
  progress.sent(Request::kFirst);
  progress.found(2);
  EXPECT_TRUE(progress.has_matches());
  EXPECT_EQ(progress.index(), 1u);
}

// Nothing may be sent while a replaced engine owes answers: they could come
// after the new engine's.
TEST(FindProgress, WaitsForAReplacedEngineToAnswer) {
  Progress progress;
  EXPECT_TRUE(progress.may_send());
  progress.engine_replaced();
  EXPECT_TRUE(progress.may_send());  // nothing was owed

  progress.sent(Request::kFirst);
  progress.sent(Request::kNext);
  progress.sent(Request::kCount);
  progress.engine_replaced();
  progress.restart();
  EXPECT_FALSE(progress.may_send());
  progress.found(kMoreThanLimit);
  progress.counted(kMoreThanLimit);
  EXPECT_FALSE(progress.may_send());
  progress.not_found();  // its answers may be failures: still answers
  EXPECT_TRUE(progress.may_send());
  EXPECT_EQ(progress.label(), "");

  // The new engine's process went away while the old one owed answers: what
  // it owes is still awaited.
  progress.sent(Request::kFirst);
  progress.sent(Request::kCount);
  progress.engine_replaced();
  progress.abandon();
  EXPECT_FALSE(progress.may_send());
  progress.found(3);
  progress.counted(3);
  EXPECT_TRUE(progress.may_send());
  EXPECT_EQ(progress.label(), "");

  // Lost by the engine that was asked: nothing is awaited.
  progress.sent(Request::kFirst);
  progress.abandon();
  EXPECT_TRUE(progress.may_send());
  progress.sent(Request::kFirst);
  progress.found(2);
  EXPECT_EQ(progress.label(), "1 of 2");
}

// The label comes from the catalogue it is handed: the plural form by the
// count, positions the translation may swap.
TEST(FindProgress, LabelsInTheLanguageItIsHanded) {
  Words words;
  words.text = [](std::string_view text) -> std::string {
    if (text == "%s of %s") return "%2$s中%1$s";
    if (text == "No matches") return "Keine Treffer";
    return std::string(text);
  };
  words.plural = [](std::string_view, std::string_view, unsigned long n) -> std::string {
    return n == 1 ? "%s Treffer (eins)" : "%s Treffer";
  };
  Progress progress;
  progress.sent(Request::kFirst);
  progress.found(7);
  EXPECT_EQ(progress.label(words), "7中1");
  progress.restart();
  progress.sent(Request::kFirst);
  progress.not_found();
  EXPECT_EQ(progress.label(words), "Keine Treffer");
  progress.restart();
  progress.sent(Request::kCount);
  progress.counted(1);
  EXPECT_EQ(progress.label(words), "1 Treffer (eins)");
  progress.restart();
  progress.sent(Request::kCount);
  progress.counted(4);
  EXPECT_EQ(progress.label(words), "4 Treffer");
  EXPECT_EQ(progress.label(), "4 matches");
}

}  // namespace
}  // namespace kv::find
