/*
 * Checks what hand_over delivers and reports when the application's name on the session bus
 * belongs to an instance that answers, one that stays silent, one that has quit, an owner without
 * the interface, or nobody. The suite runs one private bus, and HandoverTest gives each test a
 * fresh client connection. FakeInstance plays the other process: calls travel over the bus to
 * on_call on its own thread, which records the arguments before it replies, so a test can read
 * them once hand_over returns. The tests share one name, so its owner must leave the bus before
 * the next test starts.
 */
#include "platform/gtk/launch/instance_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kv::gtk {
namespace {

constexpr const char* kId = "com.kestrovane.handovertest";

// GDBus checks incoming calls against these signatures before on_call runs, so on_call can unpack
// the parameters without testing their types.
constexpr const char* kInterfaceXml =
    "<node><interface name='org.gtk.Application'>"
    "<method name='Activate'><arg type='a{sv}' direction='in'/></method>"
    "<method name='Open'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method>"
    "</interface></node>";

// A new connection to the session bus (the suite's private one).
GDBusConnection* connect_to_bus() {
  // Not the process-wide shared connection: client and fake instance must be separate peers on the
  // bus, and closing one must not cut off the other. The caller owns the result, which is null on
  // failure.
  return g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A private session bus for the whole suite.
class HandoverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Puts the private bus's address into DBUS_SESSION_BUS_ADDRESS, which connect_to_bus reads, so
    // this has to come before the first connection.
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  void SetUp() override { client_ = connect_to_bus(); }
  void TearDown() override { g_object_unref(client_); }

  static GTestDBus* bus_;
  GDBusConnection* client_ = nullptr;
};

GTestDBus* HandoverTest::bus_ = nullptr;

// Another process's instance, on a thread and a connection of its own: it
// owns the name and exports the application's interface. A silent one
// receives calls and never answers them.
class FakeInstance {
 public:
  explicit FakeInstance(bool answers) : answers_(answers) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered. Without this push they would go to the test thread's default context, which
    // nobody runs while hand_over blocks.
    g_main_context_push_thread_default(context_);
    connection_ = connect_to_bus();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, application_object_path(kId).c_str(),
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is requested only after the object is registered, so a caller that finds an owner
    // also finds the interface.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kId, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 reply = 0;
    if (owned) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
    // Reply 1 means this connection became the primary owner. A failed call leaves reply at 0, so
    // owns_ stays false.
    owns_ = reply == 1;
    // The context can belong to only one thread at a time, so it is given up here before the new
    // thread takes it over.
    g_main_context_pop_thread_default(context_);
    thread_ = g_thread_new("fake-instance", run, this);
  }

  ~FakeInstance() {
    quit();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Leaves the bus, as an instance that quits does.
  void quit() {
    // Null once joined, so the destructor after an explicit quit neither joins again nor releases
    // the connection twice.
    if (!thread_) return;
    // Through the loop's own context: a quit before the thread has started
    // the loop would be lost, and the join would wait for good.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    // held_ has no lock: the loop's thread fills it, and only after this join may it be touched
    // here.
    g_thread_join(thread_);
    thread_ = nullptr;
    for (GDBusMethodInvocation* held : held_) {
      g_dbus_method_invocation_return_dbus_error(held, "org.example.Gone", "gone");
    }
    held_.clear();
    // Closing, not just dropping the reference, is what makes the bus release the name.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  bool owns() const { return owns_; }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::string hint() {
    std::lock_guard lock(mutex_);
    return hint_;
  }
  bool had_cwd() const { return had_cwd_; }
  int activations() const { return activations_; }
  int calls() const { return calls_; }

 private:
  static gpointer run(gpointer data) {
    auto* self = static_cast<FakeInstance*>(data);
    g_main_context_push_thread_default(self->context_);
    g_main_loop_run(self->loop_);
    g_main_context_pop_thread_default(self->context_);
    return nullptr;
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeInstance*>(data);
    // Counted before the silent case branches off, so a test can see that an unanswered call did
    // arrive.
    ++self->calls_;
    if (!self->answers_) {
      self->held_.push_back(invocation);  // never answered while running
      return;
    }
    GVariant* platform = nullptr;
    if (std::string(method) == "Open") {
      GVariantIter* uris = nullptr;
      const char* hint = nullptr;
      // The iterator and the dictionary are owned here and released below; the hint and the URIs
      // point into parameters and are copied while the invocation still keeps it alive.
      g_variant_get(parameters, "(as&s@a{sv})", &uris, &hint, &platform);
      std::lock_guard lock(self->mutex_);
      const char* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) self->opened_.emplace_back(uri);
      g_variant_iter_free(uris);
      self->hint_ = hint;
    } else {
      g_variant_get(parameters, "(@a{sv})", &platform);
      ++self->activations_;
    }
    GVariantDict dict;
    g_variant_dict_init(&dict, platform);
    self->had_cwd_ = g_variant_dict_contains(&dict, "cwd");
    g_variant_dict_clear(&dict);
    g_variant_unref(platform);
    // The reply comes last: it unblocks the caller, which may read the records at once. It also
    // gives up the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  bool answers_;
  bool owns_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GThread* thread_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<GDBusMethodInvocation*> held_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::string hint_;
  std::atomic<bool> had_cwd_ = false;
  std::atomic<int> activations_ = 0;
  std::atomic<int> calls_ = 0;
};

TEST(ApplicationObjectPath, FollowsGApplication) {
  EXPECT_EQ(application_object_path("com.kestrovane.desktop"), "/com/kestrovane/desktop");
  // A hyphen is not allowed in a D-Bus object path, so it becomes an underscore, while dots become
  // slashes.
  EXPECT_EQ(application_object_path("org.my-app.Main"), "/org/my_app/Main");
}

TEST_F(HandoverTest, AnInstanceThatAnswersTakesTheLinksAsTheyAre) {
  FakeInstance instance(true);
  ASSERT_TRUE(instance.owns());
  // The plus sign, percent escape, ampersand and space would each show up any decoding or
  // re-encoding on the way.
  const std::vector<std::string> links = {"kestrovane://auth?token=a+b%2F", "https://x.test/?q=1&r",
                                          "kestrovane://open?url=x y"};
  EXPECT_EQ(hand_over(client_, kId, links), Handover::kTaken);
  EXPECT_EQ(instance.opened(), links);
  EXPECT_EQ(instance.hint(), "");
  EXPECT_TRUE(instance.had_cwd());
  // Without links the start is an activation.
  EXPECT_EQ(hand_over(client_, kId, {}), Handover::kTaken);
  EXPECT_EQ(instance.activations(), 1);
}

TEST_F(HandoverTest, AnInvalidByteReachesTheInstanceAsTheReplacementCharacter) {
  FakeInstance instance(true);
  EXPECT_EQ(hand_over(client_, kId, {"kestrovane://auth?token=\xff"}), Handover::kTaken);
  // The byte 0xff never occurs in UTF-8, which D-Bus strings must be; it arrives as U+FFFD, three
  // bytes, with the rest of the link intact.
  EXPECT_EQ(instance.opened(), std::vector<std::string>{"kestrovane://auth?token=\xef\xbf\xbd"});
}

TEST_F(HandoverTest, WithNobodyOwningTheNameNoInstanceTakesThem) {
  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(hand_over(client_, kId, {"kestrovane://auth?token=t"}), Handover::kNoInstance);
  EXPECT_EQ(hand_over(client_, kId, {}), Handover::kNoInstance);
  // Answered by the bus at once, not after the time limit.
  EXPECT_LT(g_get_monotonic_time() - start, kHandoverTimeoutMs * 1000 / 2);
}

TEST_F(HandoverTest, AnInstanceThatQuitBeforeTheSendTakesNothing) {
  FakeInstance instance(true);
  ASSERT_TRUE(instance.owns());
  instance.quit();
  EXPECT_EQ(hand_over(client_, kId, {"kestrovane://auth?token=t"}), Handover::kNoInstance);
  EXPECT_TRUE(instance.opened().empty());
}

TEST_F(HandoverTest, AnInstanceThatNeverAnswersIsGivenUpAfterTheTimeLimit) {
  FakeInstance instance(false);
  ASSERT_TRUE(instance.owns());
  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(hand_over(client_, kId, {"kestrovane://auth?token=t"}, 300), Handover::kNoAnswer);
  const gint64 waited_ms = (g_get_monotonic_time() - start) / 1000;
  // A little under the 300 ms limit, to allow for timer slack; the upper bound is generous for
  // slow machines.
  EXPECT_GE(waited_ms, 250);
  EXPECT_LT(waited_ms, 2000);
  // Exactly one call: the links are not sent again after the time limit.
  EXPECT_EQ(instance.calls(), 1);
}

TEST_F(HandoverTest, AnOwnerThatIsNoApplicationTakesNothing) {
  // Owns the name but exports nothing: its connection answers with an error.
  GDBusConnection* owner = connect_to_bus();
  GVariant* owned = g_dbus_connection_call_sync(
      owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kId, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);
  // The name has an owner, so the outcome is kNoAnswer and not kNoInstance, although no call was
  // accepted.
  EXPECT_EQ(hand_over(client_, kId, {"kestrovane://auth?token=t"}, 2000), Handover::kNoAnswer);
  g_dbus_connection_close_sync(owner, nullptr, nullptr);
  g_object_unref(owner);
}

}  // namespace
}  // namespace kv::gtk
