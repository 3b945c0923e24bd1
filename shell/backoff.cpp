/*
 * Computes retry waits by capped doubling, and counts quick crash repeats to choose the step.
 */
#include "shell/backoff.h"

namespace kv {

std::chrono::milliseconds Backoff::delay(unsigned attempt) const {
  std::chrono::milliseconds wait = first;
  // Stopping at `longest` bounds the doubling: from 1 s with a 60 s cap, attempt 7 reaches 64 s
  // and returns 60 s.
  for (unsigned step = 1; step < attempt && wait < longest; ++step) wait *= 2;
  return wait < longest ? wait : longest;
}

std::chrono::milliseconds CrashReloadPacing::delay_after_crash(Clock::time_point now) {
  const bool quick_repeat = last_reload_ && now - *last_reload_ < kQuickCrashRepeat;
  if (!quick_repeat) {
    quick_repeats_ = 0;
    return std::chrono::milliseconds(0);
  }
  return kCrashReloadBackoff.delay(++quick_repeats_);
}

}  // namespace kv
