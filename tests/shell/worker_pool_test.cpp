#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace kv {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  bool wait_for_waiting(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

TEST(WorkerPool, RunsAsManyTasksAtOnceAsItHasThreadsAndStartsThemInOrder) {
  Gate gate;
  std::mutex order_mutex;
  std::vector<int> order;
  std::promise<void> last_done;
  {
    WorkerPool pool(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pool.post([&, i] {
        {
          std::lock_guard lock(order_mutex);
          order.push_back(i);
        }
        gate.wait();
      }));
    }
    ASSERT_TRUE(gate.wait_for_waiting(2));
    // Both threads are busy: a third task waits for one of them.
    ASSERT_TRUE(pool.post([&] {
      {
        std::lock_guard lock(order_mutex);
        order.push_back(2);
      }
      last_done.set_value();
    }));
    {
      std::lock_guard lock(order_mutex);
      EXPECT_EQ(order.size(), 2u);
    }
    gate.release();
    ASSERT_EQ(last_done.get_future().wait_for(10s), std::future_status::ready);
  }
  EXPECT_EQ(order.back(), 2);
}

TEST(WorkerPool, ShutdownWaitsForTheRunningTask) {
  Gate gate;
  std::atomic<bool> finished{false}, reset_returned{false}, returned_early{false};
  auto pool = std::make_unique<WorkerPool>(1);
  ASSERT_TRUE(pool->post([&] {
    gate.wait();
    returned_early = reset_returned.load();
    finished = true;
  }));
  ASSERT_TRUE(gate.wait_for_waiting(1));
  std::thread closer([&] {
    pool.reset();
    reset_returned = true;
  });
  gate.release();
  closer.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(returned_early);
}

TEST(WorkerPool, ShutdownDropsTasksThatHaveNotStarted) {
  // The only worker destroys the pool while a second task waits in the
  // queue: that task never runs, and what it captured is released.
  auto holder = std::make_shared<std::unique_ptr<WorkerPool>>(std::make_unique<WorkerPool>(1));
  Gate gate;
  std::promise<void> destroyed;
  std::atomic<bool> dropped_ran{false};
  auto capture = std::make_shared<int>(0);
  std::weak_ptr<int> watch = capture;
  WorkerPool* pool = holder->get();
  ASSERT_TRUE(pool->post([&, holder] {
    gate.wait();
    holder->reset();
    destroyed.set_value();
  }));
  ASSERT_TRUE(pool->post([&, capture = std::move(capture)] { dropped_ran = true; }));
  gate.release();
  ASSERT_EQ(destroyed.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(dropped_ran);
  EXPECT_TRUE(watch.expired());
}

TEST(WorkerPool, MayBeDestroyedByOneOfItsOwnTasks) {
  // A task holding the last reference to the pool's owner destroys the pool
  // on a worker thread; joining that thread from itself would abort.
  auto pool = std::make_shared<std::unique_ptr<WorkerPool>>(std::make_unique<WorkerPool>(2));
  std::promise<void> done;
  WorkerPool* raw = pool->get();
  ASSERT_TRUE(raw->post([owner = pool, &done]() mutable {
    owner->reset();
    done.set_value();
  }));
  pool.reset();
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace kv
