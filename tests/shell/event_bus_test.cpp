/*
 * Exercises the event bus from subscription to delivery, using callbacks that record what reaches
 * them. Page listeners are kept by webview, event and id and are reached through a single delivery
 * function, while native subscribers are called directly. The tests cover the order of the two,
 * calls back into the bus from a subscriber, removal, rejected names, targeted events and emitting
 * from several threads.
 */
#include "shell/event_bus.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv {
namespace {

TEST(EventBus, PagesFirstThenNativeSubscribersOfThatEventOnly) {
  EventBus bus;
  std::vector<std::string> order;
  bus.set_page_delivery(
      [&](const std::string& webview, const Event& event, const std::vector<uint32_t>& ids) {
        // The number of ids is recorded because both listeners of one webview, 7 and 9, arrive in
        // a single delivery. That is why the expected entry ends in 2.
        order.push_back("page " + webview + " " + event.name + " " + std::to_string(ids.size()));
      });
  bus.listen_page("main", "deep-link://new-url", 7);
  bus.listen_page("main", "deep-link://new-url", 9);
  bus.listen_page("other", "kv://resize", 1);
  bus.listen("deep-link://new-url",
             [&](const Event& e) { order.push_back("native " + e.payload); });
  bus.listen("kv://resize", [&](const Event&) { order.push_back("wrong event"); });

  ASSERT_TRUE(bus.emit("deep-link://new-url", R"(["kestrovane://auth"])").ok());
  EXPECT_EQ(order, (std::vector<std::string>{"page main deep-link://new-url 2",
                                             R"(native ["kestrovane://auth"])"}));
}

// The outer subscriber adds a listener and emits again while its own call is still running. The
// inner count is already 1 when the outer emit returns, so delivery is not put off.
TEST(EventBus, SubscribersMayUseTheBusWhileBeingCalled) {
  EventBus bus;
  bus.set_page_delivery([](const std::string&, const Event&, const std::vector<uint32_t>&) {});
  int inner = 0;
  bus.listen("outer", [&](const Event&) {
    // Would deadlock if a lock were held around the subscribers.
    bus.listen_page("main", "inner", 1);
    ASSERT_TRUE(bus.emit("inner", "null").ok());
  });
  bus.listen("inner", [&](const Event&) { ++inner; });
  ASSERT_TRUE(bus.emit("outer", "null").ok());
  EXPECT_EQ(inner, 1);
}

TEST(EventBus, UnlistenAndInvalidNames) {
  EventBus bus;
  int calls = 0;
  const uint32_t id = bus.listen("a", [&](const Event&) { ++calls; });
  ASSERT_TRUE(bus.emit("a", "1").ok());
  bus.unlisten(id);
  ASSERT_TRUE(bus.emit("a", "2").ok());
  EXPECT_EQ(calls, 1);

  // An empty name, or one with a space, a quote or a line break, makes emit return an error.
  for (const char* bad : {"", "has space", "quote\"", "new\nline"}) {
    EXPECT_FALSE(bus.emit(bad, "null").ok()) << bad;
  }
  bus.listen_page("main", "x", 1);
  EXPECT_TRUE(bus.page_listens("main", "x"));
  bus.unlisten_page("main", "x", 1);
  EXPECT_FALSE(bus.page_listens("main", "x"));
}

TEST(EventBus, EmitToReachesOneWebViewsPages) {
  EventBus bus;
  std::vector<std::string> reached;
  bus.set_page_delivery([&](const std::string& webview, const Event&,
                            const std::vector<uint32_t>&) { reached.push_back(webview); });
  // Both webviews use id 1 for the same event, so only the label passed to emit_to can tell them
  // apart.
  bus.listen_page("main", "e", 1);
  bus.listen_page("second", "e", 1);
  ASSERT_TRUE(bus.emit_to("second", "e", "null").ok());
  EXPECT_EQ(reached, (std::vector<std::string>{"second"}));
}

TEST(EventBus, ConcurrentEmittersAllArrive) {
  EventBus bus;
  // The counter is atomic because subscribers run on the emitting threads, four of them at once.
  std::atomic<int> count{0};
  bus.listen("tick", [&](const Event&) { ++count; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) (void)bus.emit("tick", "null");
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads with 250 events each make 1000, and the count is read only after all of them have
  // been joined.
  EXPECT_EQ(count.load(), 1000);
}

}  // namespace
}  // namespace kv
