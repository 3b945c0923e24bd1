#include "shell/backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Backoff, LoadRetryDoublesFromOneSecondToOneMinute) {
  std::vector<long> waits;
  for (unsigned attempt = 1; attempt <= 9; ++attempt) {
    waits.push_back(static_cast<long>(kLoadRetryBackoff.delay(attempt).count() / 1000));
  }
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  // Far beyond the ceiling nothing overflows, and a zero count acts as the first.
  for (unsigned attempt : {31u, 32u, 33u, 64u, 4'000'000'000u}) {
    EXPECT_EQ(kLoadRetryBackoff.delay(attempt), milliseconds(60'000)) << attempt;
  }
  EXPECT_EQ(kLoadRetryBackoff.delay(0), milliseconds(1000));
}

// A crash long after the last reload reloads at once; crashes that follow
// their reload quickly wait 0.5 s, 1 s, 2 s … up to 30 s, and a calm spell
// starts the count afresh.
TEST(Backoff, CrashReloadsWaitLongerOnlyForQuickRepeats) {
  CrashReloadPacing pacing;
  auto now = CrashReloadPacing::Clock::time_point{} + seconds(1000);
  EXPECT_EQ(pacing.delay_after_crash(now), milliseconds(0));  // the first ever
  std::vector<long> waits;
  for (int i = 0; i < 9; ++i) {
    pacing.reloaded(now);
    now += seconds(1);
    const milliseconds wait = pacing.delay_after_crash(now);
    waits.push_back(static_cast<long>(wait.count()));
    now += wait;
  }
  EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  pacing.reloaded(now);
  now += kQuickCrashRepeat;  // lived as long as a quick repeat may: not one
  EXPECT_EQ(pacing.delay_after_crash(now), milliseconds(0));
  pacing.reloaded(now);
  EXPECT_EQ(pacing.delay_after_crash(now + seconds(4)), milliseconds(500));
}

}  // namespace
}  // namespace kv
