#include "platform/gtk/launch/launch_queue.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kv {

struct OpenerQueue::State {
  std::size_t limit;
  Start start;
  Report report;
  std::mutex mutex;
  // Held from taking a queued address until it has started, so that queued
  // addresses start in the order they came even when several places free up
  // at once.
  std::mutex start_mutex;
  std::deque<std::string> pending;
  std::size_t running = 0;
};

// Each place that is taken has exactly one owner: the submitting call until
// its process has started, then one waiting thread, which hands the place to
// the next queued address when its process ends, or gives it back when
// nothing is queued.
void OpenerQueue::carry_on(const std::shared_ptr<State>& state, Wait wait) {
  for (;;) {
    if (wait) wait();
    std::lock_guard in_order(state->start_mutex);
    std::string next;
    {
      std::lock_guard lock(state->mutex);
      if (state->pending.empty()) {
        --state->running;
        return;
      }
      next = std::move(state->pending.front());
      state->pending.pop_front();
    }
    auto started = state->start(next);
    if (!started && state->report) state->report(next, started.error());
    wait = started ? std::move(*started) : Wait{};
  }
}

void OpenerQueue::hand_to_waiter(const std::shared_ptr<State>& state, Wait wait) {
  try {
    std::thread([state, wait]() mutable { carry_on(state, std::move(wait)); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: wait here rather than lose the queued addresses.
    carry_on(state, std::move(wait));
  }
}

OpenerQueue::OpenerQueue(std::size_t limit, Start start, Report report)
    : state_(std::make_shared<State>()) {
  state_->limit = limit == 0 ? 1 : limit;
  state_->start = std::move(start);
  state_->report = std::move(report);
}

Result<void> OpenerQueue::submit(std::string address) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running >= state_->limit) {
      state_->pending.push_back(std::move(address));
      return success();
    }
    ++state_->running;
  }
  auto started = state_->start(address);
  if (!started) {
    // The place passes on to whatever was queued while this one started.
    std::unique_lock lock(state_->mutex);
    if (state_->pending.empty()) {
      --state_->running;
    } else {
      lock.unlock();
      hand_to_waiter(state_, Wait{});
    }
    return started.error();
  }
  hand_to_waiter(state_, std::move(*started));
  return success();
}

}  // namespace kv
