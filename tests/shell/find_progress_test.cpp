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

}  // namespace
}  // namespace kv::find
