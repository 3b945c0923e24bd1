// How long to wait before trying again, for everything the program retries
// by itself: a page load that failed for a network reason, and the reload
// after the web content's process ended. Pure: the platform layer keeps the
// clock and the timers.
#pragma once

#include <chrono>
#include <optional>

namespace kv {

// Waits that start at `first` and double with each attempt up to `longest`.
struct Backoff {
  std::chrono::milliseconds first;
  std::chrono::milliseconds longest;

  // The wait before try number `attempt` (1 for the first retry; 0 counts as
  // 1). Never overflows, however large the count.
  std::chrono::milliseconds delay(unsigned attempt) const;
};

// A failed page load: one second, doubling up to a minute.
inline constexpr Backoff kLoadRetryBackoff{std::chrono::seconds(1), std::chrono::minutes(1)};
// A web process that ends again soon after its reload: half a second,
// doubling up to half a minute.
inline constexpr Backoff kCrashReloadBackoff{std::chrono::milliseconds(500),
                                             std::chrono::seconds(30)};
// A process that ends within this long of its reload counts as a quick
// repeat; an end after a longer run reloads at once and starts afresh.
inline constexpr std::chrono::seconds kQuickCrashRepeat{5};

// The reloads after the web content's process ended. A crash long after the
// last reload (or the first ever) reloads at once; each quick repeat waits
// one step longer, so that a page that kills its process keeps nothing
// spinning.
class CrashReloadPacing {
 public:
  using Clock = std::chrono::steady_clock;

  // The process ended at `now`: the wait before reloading.
  std::chrono::milliseconds delay_after_crash(Clock::time_point now);
  // The reload was made at `now`.
  void reloaded(Clock::time_point now) { last_reload_ = now; }

 private:
  std::optional<Clock::time_point> last_reload_;
  unsigned quick_repeats_ = 0;
};

}  // namespace kv
