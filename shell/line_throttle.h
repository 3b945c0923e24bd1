// Keeps a line that anyone can provoke (a page sending calls with a wrong
// invoke key) from filling standard error: a burst of lines is shown, then
// one per interval, and the next shown line says how many were left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace kv {

class LineThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  LineThrottle(std::size_t burst, Clock::duration interval);

  // The text to print for `line` at `now`, or nullopt when it is left out.
  // Safe to call from any thread.
  std::optional<std::string> admit(std::string line, Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::size_t burst_;
  Clock::duration interval_;
  std::size_t tokens_;
  std::optional<Clock::time_point> last_refill_;
  std::size_t left_out_ = 0;
};

}  // namespace kv
