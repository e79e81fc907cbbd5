#include "platform/printing.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tobrek::platform {
namespace {

using Outcome = ReadySignal::Waiter::Outcome;
constexpr auto no_wait = std::chrono::milliseconds(0);

TEST(ReadySignal, BindsEachSignalToItsWindowAndCountsOnlyTheFirst) {
  ReadySignal ready;
  auto waiter = ready.expect("print-0");
  ready.signal("print-7", std::nullopt);  // another window: ignored
  ready.signal("main", "forged failure"); // ignored too
  EXPECT_EQ(waiter->wait(no_wait).outcome, Outcome::no_signal);

  // A signal sent before the wait is kept for it; a second one is a no-op.
  ready.signal("print-0", "pack missing or malformed");
  ready.signal("print-0", std::nullopt);
  const auto r = waiter->wait(no_wait);
  EXPECT_EQ(r.outcome, Outcome::page_error);
  EXPECT_EQ(r.text, "pack missing or malformed");
}

TEST(ReadySignal, ReplacedOrAbandonedWaitersStopWaitingAtOnce) {
  ReadySignal ready;
  auto first = ready.expect("print-0");
  auto second = ready.expect("print-1");
  EXPECT_EQ(first->wait(std::chrono::minutes(5)).outcome, Outcome::no_signal);
  ready.abandon("print-0", "the browser ended"); // not the installed one
  std::thread later([&] { ready.abandon("print-1", "the browser ended"); });
  const auto r = second->wait(std::chrono::minutes(5));
  later.join();
  EXPECT_EQ(r.outcome, Outcome::no_signal);
  EXPECT_EQ(r.text, "the browser ended");
  // Nothing is installed any more: a late signal reaches nobody.
  ready.signal("print-1", std::nullopt);
  EXPECT_EQ(second->wait(no_wait).outcome, Outcome::no_signal);
}

TEST(ReadySignal, ReadyWithoutText) {
  ReadySignal ready;
  auto waiter = ready.expect("print-3");
  std::thread page([&] { ready.signal("print-3", std::nullopt); });
  EXPECT_EQ(waiter->wait(std::chrono::minutes(5)).outcome, Outcome::ready);
  page.join();
}

} // namespace
} // namespace tobrek::platform
