/*
 * Works as a token bucket under one mutex: a shown line spends a token, and elapsed intervals earn
 * tokens back, up to the burst.
 */
#include "shell/line_throttle.h"

#include <algorithm>

namespace kv {

LineThrottle::LineThrottle(std::size_t burst, Clock::duration interval)
    : burst_(burst), interval_(interval), tokens_(burst) {}

std::optional<std::string> LineThrottle::admit(std::string line, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!last_refill_) last_refill_ = now;
  if (interval_.count() > 0 && now > *last_refill_) {
    // Only whole intervals earn tokens, and last_refill_ moves by just those: at 10 s each, 25 s
    // earn 2, and the other 5 s still count.
    const auto earned = static_cast<std::size_t>((now - *last_refill_) / interval_);
    if (earned > 0) {
      tokens_ = std::min(burst_, tokens_ + earned);
      *last_refill_ += interval_ * static_cast<Clock::rep>(earned);
    }
  }
  if (tokens_ == 0) {
    ++left_out_;
    return std::nullopt;
  }
  --tokens_;
  if (left_out_ > 0) {
    line += " (" + std::to_string(left_out_) + " similar line" + (left_out_ == 1 ? "" : "s") +
            " left out)";
    left_out_ = 0;
  }
  return line;
}

}  // namespace kv
