#include "platform/gtk/gobject_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace kv::gtk {
namespace {

std::vector<int*> freed;
void record_free(int* value) {
  freed.push_back(value);
}
using Owned = GLibPtr<int, record_free>;

class GLibPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { freed.clear(); }
  int a_ = 1, b_ = 2;
};

TEST_F(GLibPtrTest, EachValueIsFreedExactlyOnceWhateverItsPath) {
  {
    auto first = Owned::adopt(&a_);
    Owned moved(std::move(first));
    EXPECT_FALSE(first);
    auto second = Owned::adopt(&b_);
    second = std::move(moved);  // drops b, takes a
    EXPECT_EQ(freed, std::vector<int*>{&b_});
    EXPECT_EQ(second.get(), &a_);
    Owned& alias = second;
    second = std::move(alias);  // a self-move keeps the value
    EXPECT_EQ(second.get(), &a_);
  }
  EXPECT_EQ(freed, (std::vector<int*>{&b_, &a_}));
}

TEST_F(GLibPtrTest, OutFreesTheOldValueBeforeTheCalleeFillsIt) {
  auto owned = Owned::adopt(&a_);
  int** slot = owned.out();
  EXPECT_EQ(freed, std::vector<int*>{&a_});
  EXPECT_EQ(*slot, nullptr);
  *slot = &b_;
  owned.reset();
  EXPECT_EQ(freed, (std::vector<int*>{&a_, &b_}));
  owned.reset();  // nothing held: nothing freed
  EXPECT_EQ(freed.size(), 2u);
}

TEST(GObjectPtrTest, CountsItsReferencesAndHandsThemOn) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  auto owner = GObjectPtr<GObject>::adopt(object);
  {
    auto retained = GObjectPtr<GObject>::retain(object);
    GObjectPtr<GObject> copy = retained;
    EXPECT_EQ(object->ref_count, 3u);
  }
  EXPECT_EQ(object->ref_count, 1u);
  GObject* handed = GObjectPtr<GObject>::retain(object).release();
  EXPECT_EQ(object->ref_count, 2u);
  g_object_unref(handed);  // the receiving C code's release
  gpointer watch = object;
  g_object_add_weak_pointer(object, &watch);
  owner.reset();
  EXPECT_EQ(watch, nullptr);
}

// Runs the default main context until `done` or about a second has passed.
template <class Done>
void spin_until(Done done) {
  const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

struct Fires {
  SourceId source;
  int count = 0;
  static gboolean fire(gpointer data) {
    auto* self = static_cast<Fires*>(data);
    self->source.fired();
    ++self->count;
    return G_SOURCE_REMOVE;
  }
};

TEST(SourceIdTest, StoppedOrReplacedSourcesNeverFire) {
  // Removing an id that is no longer there is a GLib critical: fatal here.
  const GLogLevelFlags was =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  Fires stopped;
  stopped.source.start_timeout(std::chrono::milliseconds(1), &Fires::fire, &stopped);
  stopped.source.stop();
  Fires replaced;
  replaced.source.start_idle(&Fires::fire, &replaced);
  replaced.source.start_timeout(std::chrono::milliseconds(20), &Fires::fire, &replaced);
  EXPECT_TRUE(replaced.source.pending());
  spin_until([&] { return replaced.count > 0; });
  g_usleep(30 * 1000);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(stopped.count, 0);
  EXPECT_EQ(replaced.count, 1);
  EXPECT_FALSE(replaced.source.pending());
  {
    Fires dropped;
    dropped.source.start_idle(&Fires::fire, &dropped);
  }  // removed with its owner: the idle must not run on a dead object
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_log_set_always_fatal(was);
}

void count_activation(GSimpleAction*, GVariant*, gpointer data) {
  ++*static_cast<int*>(data);
}

constexpr Signal<void (*)(GSimpleAction*, GVariant*, gpointer)> kActivate{"activate"};

TEST(SignalConnectionTest, DisconnectsOnceWhereverItWasMovedAndSurvivesItsInstance) {
  int calls = 0;
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("a", nullptr));
  {
    SignalConnection moved;
    {
      SignalConnection first = connect(action.get(), kActivate, &count_activation, &calls);
      g_action_activate(G_ACTION(action.get()), nullptr);
      moved = std::move(first);
    }  // the moved-from one disconnects nothing
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(calls, 2);
  }
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(calls, 2);

  // An instance that goes first leaves the connection nothing to do.
  SignalConnection outlived = connect(action.get(), kActivate, &count_activation, &calls);
  action.reset();
  outlived.disconnect();
}

void count_change(GObject*, GParamSpec*, gpointer calls) {
  ++*static_cast<int*>(calls);
}

// A handler of another type than its signal's is refused at compile time,
// and a signal named by a bare string does not compile at all.
template <class Handler>
concept ConnectsToNotify = requires(Handler handler) {
  connect(nullptr, Signal<void (*)(GObject*, GParamSpec*, gpointer)>{"notify"}, handler, nullptr);
};
static_assert(ConnectsToNotify<void (*)(GObject*, GParamSpec*, gpointer)>);
static_assert(!ConnectsToNotify<void (*)(GObject*, gpointer)>);
static_assert(!ConnectsToNotify<gboolean (*)(GObject*, GParamSpec*, gpointer)>);
template <class Name>
concept ConnectsByName = requires(Name name) {
  // A bare string names no handler type that could be checked.
  connect(nullptr, name, &count_change, nullptr);
};
static_assert(!ConnectsByName<const char*>);

TEST(SignalConnectionTest, ATypedConnectionWithADetailHearsOnlyThatDetail) {
  int calls = 0;
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("a", nullptr));
  const Signal<void (*)(GObject*, GParamSpec*, gpointer)> notify{"notify"};
  SignalConnection enabled = connect(action.get(), notify, &count_change, &calls, "enabled");
  g_simple_action_set_enabled(action.get(), FALSE);
  g_object_notify(G_OBJECT(action.get()), "name");  // another property
  EXPECT_EQ(calls, 1);
  enabled.disconnect();
  g_simple_action_set_enabled(action.get(), TRUE);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kv::gtk
