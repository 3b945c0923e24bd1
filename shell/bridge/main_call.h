// Running a piece of work on the main thread from a command's worker and
// waiting for its result: windows and web views may be touched only there.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/backend.h"

namespace kv {

// The result of `work` run on the main thread; nullopt when the main thread
// dropped the task without running it (the event loop has ended). Called on
// the main thread itself, `work` runs at once.
template <class T>
std::optional<T> call_on_main(Backend& backend, std::function<T()> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<T> value;
    bool done = false;
  };
  // Marks the slot done when the queued task goes, whether it ran or not.
  struct Finish {
    explicit Finish(std::shared_ptr<Slot> s) : slot(std::move(s)) {}
    Finish(const Finish&) = delete;
    Finish& operator=(const Finish&) = delete;
    std::shared_ptr<Slot> slot;
    ~Finish() {
      {
        std::lock_guard lock(slot->mutex);
        slot->done = true;
      }
      slot->done_cv.notify_all();
    }
  };
  auto slot = std::make_shared<Slot>();
  auto finish = std::make_shared<Finish>(slot);
  backend.run_on_main([finish = std::move(finish), work = std::move(work)]() mutable {
    T value = work();
    std::lock_guard lock(finish->slot->mutex);
    finish->slot->value = std::move(value);
  });
  std::unique_lock lock(slot->mutex);
  slot->done_cv.wait(lock, [&] { return slot->done; });
  return std::move(slot->value);
}

}  // namespace kv
