// At most `limit` events in any span of `window`: what a page may show on
// the desktop, so that a script in a loop cannot bury it in notifications.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kv {

class RateWindow {
 public:
  using Clock = std::chrono::steady_clock;

  RateWindow(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // Whether an event at `now` fits; a refused event does not count.
  // Main thread only.
  bool admit(Clock::time_point now = Clock::now());

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> admitted_;
};

}  // namespace kv
