/*
 * Exercises the shell's concurrency pieces. The tests cover a thread pool that keeps growing past
 * blocked work, a cap held under throwing work, and a main loop that runs posted work in order and
 * stops on quit or restart. Managed state keeps the first value per type, and tokens are fresh
 * fixed-size hex compared in full.
 */
#include "platform/tasks.hpp"

#include "platform/state.hpp"
#include "platform/token.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <vector>

namespace tobrek::platform {
namespace {

TEST(ThreadPool, WaitingWorkNeverStarvesNewWork) {
  // The cap of 64 is well above the 20 blocked items, so only the idle-versus-queued rule decides
  // whether new threads start.
  ThreadPool pool("blocking", 64);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> waiting{0};
  for (int i = 0; i < 20; ++i)
    pool.post([&, released] {
      ++waiting;
      released.wait();
    });
  // Twenty calls are blocked; one more still runs at once.
  std::promise<void> ran;
  // The pool has no idle worker here, so this item runs only if post starts a 21st thread.
  pool.post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(testdata::patience), std::future_status::ready);
  release.set_value();
  // Release comes first: shutdown joins the workers, and they are still waiting on the future
  // until then.
  pool.shutdown();
  EXPECT_EQ(waiting.load(), 20);
  EXPECT_FALSE(pool.post([] {}));
}

TEST(ThreadPool, StaysWithinItsMaximumAndSurvivesThrowingWork) {
  ThreadPool pool("workers", 2);
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i)
    pool.post([&, i] {
      if (i % 10 == 0)
        throw std::runtime_error("task failed");
      ++done;
    });
  pool.shutdown(); // runs what was queued
  EXPECT_EQ(done.load(), 45);
  EXPECT_LE(pool.thread_count(), 2u);
}

TEST(MainLoop, RunsWorkInOrderUntilQuit) {
  MainLoop loop;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      loop.post([&order, i] { order.push_back(i); });
    // A failing item in the middle must not stop the loop from reaching the quit posted after it.
    loop.post([] { throw std::runtime_error("an inline command failed"); });
    loop.post([&] {
      EXPECT_TRUE(loop.on_main_thread());
      // quit is called from inside the loop's own work, and run() returns this code once the item
      // finishes.
      loop.quit(7);
    });
  });
  EXPECT_EQ(loop.run(), 7);
  poster.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(order[i], i);
  // Once the loop has ended it refuses work instead of queueing it.
  EXPECT_FALSE(loop.post([] {}));
  EXPECT_FALSE(loop.restart_requested());
}

TEST(MainLoop, RestartEndsTheLoopWithItsFlag) {
  MainLoop loop;
  // A restart counts as an end with code 0 and leaves its flag readable after run() returns.
  loop.post([&] { loop.request_restart(); });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(loop.restart_requested());
}

struct PrintReadySlot {
  int value = 0;
};
struct NeverRegistered {};

TEST(ManagedState, OneValuePerTypeAndAClearErrorWhenMissing) {
  ManagedState state;
  EXPECT_TRUE(state.manage(PrintReadySlot{1}));
  // The second registration is refused, and the first value stays.
  EXPECT_FALSE(state.manage(PrintReadySlot{2})); // the first one stays
  auto slot = state.get<PrintReadySlot>();
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ((*slot)->value, 1);
  auto missing = state.get<NeverRegistered>();
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("NeverRegistered"), std::string::npos);
  EXPECT_TRUE(state.has<PrintReadySlot>());
  EXPECT_FALSE(state.has<NeverRegistered>());
}

TEST(Token, IsFreshHexAndComparedWhole) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto t = make_token();
    ASSERT_TRUE(t.has_value());
    // 64 lowercase hex characters. Fifty draws must all differ.
    EXPECT_EQ(t->size(), 64u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  // Strings of different length never match, even when one is a prefix of the other.
  EXPECT_FALSE(same_secret("abc", "ab"));
  EXPECT_FALSE(same_secret("", "a"));
}

} // namespace
} // namespace tobrek::platform
