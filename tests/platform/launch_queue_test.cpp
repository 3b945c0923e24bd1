#include "platform/gtk/launch/launch_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

using namespace std::chrono_literals;

// Fake processes: each start is recorded and runs until the test ends it.
struct FakeProcesses {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> started;
  std::vector<std::string> failing;  // addresses whose start fails
  std::size_t running = 0;
  std::size_t most_running = 0;
  std::size_t ended = 0;  // how many the test has let end

  // The queue's threads use this object until their processes have ended.
  ~FakeProcesses() {
    end_all_started();
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return running == 0; });
  }

  OpenerQueue::Start start() {
    return [this](const std::string& address) -> Result<OpenerQueue::Wait> {
      std::lock_guard lock(mutex);
      started.push_back(address);
      cv.notify_all();
      for (const auto& f : failing) {
        if (f == address) return make_error("cannot start " + address);
      }
      most_running = std::max(most_running, ++running);
      const std::size_t ticket = started.size();
      return OpenerQueue::Wait([this, ticket] {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ended >= ticket; });
        --running;
        cv.notify_all();
      });
    };
  }

  // Lets every process started so far end, in start order.
  void end_all_started() {
    std::lock_guard lock(mutex);
    ended = started.size();
    cv.notify_all();
  }

  bool wait_started(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return started.size() >= n; });
  }
};

TEST(OpenerQueue, StartsAtMostTheLimitAndTheRestInOrderAsEarlierOnesEnd) {
  FakeProcesses processes;
  OpenerQueue queue(3, processes.start());
  std::vector<std::string> addresses;
  for (int i = 0; i < 20; ++i) addresses.push_back("https://example.com/" + std::to_string(i));
  for (const auto& address : addresses) EXPECT_TRUE(queue.submit(address).ok());
  {
    std::lock_guard lock(processes.mutex);
    EXPECT_EQ(processes.started,
              std::vector<std::string>(addresses.begin(), addresses.begin() + 3));
  }
  // Nothing more starts while the first three run.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(processes.mutex);
    EXPECT_EQ(processes.started.size(), 3u);
  }
  // Each release lets the queue move on; nothing is dropped or reordered.
  for (std::size_t n = 6; n <= addresses.size() + 3; n += 3) {
    processes.end_all_started();
    ASSERT_TRUE(processes.wait_started(std::min(n, addresses.size())));
  }
  processes.end_all_started();
  std::lock_guard lock(processes.mutex);
  EXPECT_EQ(processes.started, addresses);
  EXPECT_EQ(processes.most_running, 3u);
}

TEST(OpenerQueue, AStartFailureIsAnsweredOrReportedAndFreesItsPlace) {
  FakeProcesses processes;
  processes.failing = {"bad-now", "bad-queued"};
  std::mutex reported_mutex;
  std::vector<std::string> reported;
  OpenerQueue queue(1, processes.start(), [&](const std::string& address, const Error& error) {
    std::lock_guard lock(reported_mutex);
    reported.push_back(address + ": " + error.message);
  });
  const auto failed = queue.submit("bad-now");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "cannot start bad-now");
  // The place is free again: this starts at once, and the rest queue behind it.
  EXPECT_TRUE(queue.submit("first").ok());
  EXPECT_TRUE(queue.submit("bad-queued").ok());  // its failure has nobody to reach
  EXPECT_TRUE(queue.submit("last").ok());
  processes.end_all_started();
  ASSERT_TRUE(processes.wait_started(4));
  processes.end_all_started();
  {
    std::lock_guard lock(processes.mutex);
    EXPECT_EQ(processes.started,
              (std::vector<std::string>{"bad-now", "first", "bad-queued", "last"}));
    EXPECT_EQ(processes.most_running, 1u);
  }
  // Only the queued one is reported: the first failure went to its caller.
  std::lock_guard lock(reported_mutex);
  EXPECT_EQ(reported, std::vector<std::string>{"bad-queued: cannot start bad-queued"});
}

TEST(OpenerQueue, QueuedAddressesStillStartAfterTheQueueObjectIsGone) {
  FakeProcesses processes;
  {
    OpenerQueue queue(1, processes.start());
    EXPECT_TRUE(queue.submit("a").ok());
    EXPECT_TRUE(queue.submit("b").ok());
  }
  processes.end_all_started();
  ASSERT_TRUE(processes.wait_started(2));
}

}  // namespace
}  // namespace kv
