#include "shell/desktop/rate_window.h"

namespace kv {

bool RateWindow::admit(Clock::time_point now) {
  while (!admitted_.empty() && now - admitted_.front() >= window_) admitted_.pop_front();
  if (admitted_.size() >= limit_) return false;
  admitted_.push_back(now);
  return true;
}

}  // namespace kv
