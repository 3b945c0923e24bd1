// A small, fixed set of threads that run page commands, so that a slow
// command holds up at most one worker and never the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kv {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Tasks that have not started are dropped; running ones are waited for.
  // Safe to run on one of the pool's own threads (a task may hold the last
  // reference to the pool's owner): that thread is left to finish alone.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; false once the pool is shutting down. Tasks start in the
  // order they were posted.
  bool post(std::function<void()> task);

  std::size_t size() const { return threads_.size(); }

 private:
  struct Shared;
  static void work(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace kv
