/*
 * Tests the cancel rules directly on an OptimizeRegistry, then the bridge against a
 * RunningWorkspace whose thread runs only after start(), so requests can be queued and the
 * registry inspected first. Covers which earlier flags each request kind sets and where it keeps
 * its own flag, and that cancels finding no run are no-ops. It also checks that answers arrive in
 * queue order, that a dropped receiver answers every request "workspace stopped", and that
 * thousands of pending callbacks add no thread.
 */
#include "shell/bridge.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::shell {
namespace {

using core::CancelFlag;
using core::make_cancel_flag;
using workspace::CutCancel;
using workspace::GetRounding;
using workspace::OptimizeRegistry;
using workspace::RequestKind;
using workspace::SetRounding;
using workspace::WorkspaceResult;
using workspace::testing::error_text;
using workspace::testing::RunningWorkspace;

// A null flag counts as not set, so an empty registry slot reads as false.
bool is_set(const CancelFlag &flag) { return flag && flag->load(); }

// One row of the cancel table: the registry before (an open, a rounding, a
// validation and optimisations of projects 1 and 2 all running), the
// request, and what must hold after.
TEST(CancelRules, EachCommandSupersedesWhatItsRowSays) {
  // One request and the expected state of the five earlier flags after its rule runs.
  struct Case {
    RequestKind kind;
    std::optional<std::int64_t> project;
    // Which of the earlier flags end up set: open, rounding, validate, p1, p2.
    bool open, rounding, validate, p1, p2;
  };
  // For example, the ws_set_rounding row expects open and rounding set and the rest untouched.
  // ws_get_rounding and ws_cut_view have no rule, so every flag stays clear.
  const Case cases[] = {
      {RequestKind::ws_open_project, {}, true, false, false, false, false},
      {RequestKind::ws_set_rounding, {}, true, true, false, false, false},
      {RequestKind::ws_cut_optimize, 1, false, false, false, true, false},
      {RequestKind::ws_cut_cancel, 2, false, false, false, false, true},
      {RequestKind::catalogue_validate, {}, false, false, true, false, false},
      {RequestKind::ws_get_rounding, {}, false, false, false, false, false},
      {RequestKind::ws_cut_view, 1, false, false, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(core::enum_name(c.kind));
    OptimizeRegistry registry;
    const CancelFlag open = make_cancel_flag(), rounding = make_cancel_flag(),
                     validate = make_cancel_flag(), p1 = make_cancel_flag(),
                     p2 = make_cancel_flag();
    registry.open_flag = open;
    registry.rounding_flag = rounding;
    registry.validate_flag = validate;
    registry.optimize_flags = {{1, p1}, {2, p2}};
    // The new flag must never be set by its own rule, because a rule only cancels what it
    // replaces.
    const CancelFlag fresh = make_cancel_flag();
    apply_cancel_rule(registry, c.kind, c.project, fresh);

    EXPECT_EQ(is_set(open), c.open);
    EXPECT_EQ(is_set(rounding), c.rounding);
    EXPECT_EQ(is_set(validate), c.validate);
    EXPECT_EQ(is_set(p1), c.p1);
    EXPECT_EQ(is_set(p2), c.p2);
    EXPECT_FALSE(is_set(fresh));
    // Where the new flag is kept, and what the registry let go of.
    EXPECT_EQ(registry.open_flag, c.kind == RequestKind::ws_open_project   ? fresh
                                  : c.kind == RequestKind::ws_set_rounding ? nullptr
                                                                           : open);
    // Only a rounding change replaces the rounding slot; every other row leaves the original flag
    // in place.
    EXPECT_EQ(registry.rounding_flag, c.kind == RequestKind::ws_set_rounding ? fresh : rounding);
    EXPECT_EQ(registry.validate_flag, c.kind == RequestKind::catalogue_validate ? fresh : validate);
    // Only a cut cancel removes an entry, here project 2's. Project 1 always stays and holds fresh
    // only after an optimisation of project 1.
    EXPECT_EQ(registry.optimize_flags.contains(2), c.kind != RequestKind::ws_cut_cancel);
    EXPECT_EQ(registry.optimize_flags.at(1), c.kind == RequestKind::ws_cut_optimize ? fresh : p1);
  }
}

TEST(CancelRules, EmptySlotsAndOtherProjectsAreLeftAlone) {
  OptimizeRegistry registry;
  const CancelFlag running = make_cancel_flag();
  registry.optimize_flags[2] = running;
  // The cancel of project 3 finds no entry and leaves none behind, and the open fills an empty
  // slot, cancelling nothing.
  apply_cancel_rule(registry, RequestKind::ws_cut_cancel, 3, make_cancel_flag());
  apply_cancel_rule(registry, RequestKind::ws_open_project, {}, make_cancel_flag());
  const CancelFlag first = make_cancel_flag();
  apply_cancel_rule(registry, RequestKind::ws_cut_optimize, 1, first);
  EXPECT_FALSE(is_set(running));
  EXPECT_FALSE(is_set(first));
  // Two entries remain: project 2's running flag and project 1's first.
  EXPECT_EQ(registry.optimize_flags.size(), 2u);

  // An optimisation that ends removes its own entry only.
  const CancelFlag second = make_cancel_flag();
  apply_cancel_rule(registry, RequestKind::ws_cut_optimize, 1, second);
  EXPECT_TRUE(is_set(first));
  // Unregistering with a flag that is no longer current leaves the entry, now second, in place;
  // only the matching flag removes it.
  workspace::unregister_running_job(registry, 1, first);
  EXPECT_EQ(registry.optimize_flags.at(1), second);
  workspace::unregister_running_job(registry, 1, second);
  EXPECT_FALSE(registry.optimize_flags.contains(1));
}

// A cancel that finds no run of its project stops nothing, then or later:
// the server keeps a window's calls in order, so no cancel comes before the
// run it was sent after.
TEST(CancelRules, ACancelThatFindsNoRunLeavesTheNextOptimisationAlone) {
  OptimizeRegistry registry;
  // With nothing registered, the cancel leaves no marker behind, so the next optimisation starts
  // with its flag clear.
  apply_cancel_rule(registry, RequestKind::ws_cut_cancel, 1, make_cancel_flag());
  const CancelFlag next = make_cancel_flag();
  apply_cancel_rule(registry, RequestKind::ws_cut_optimize, 1, next);
  EXPECT_FALSE(is_set(next));
  EXPECT_EQ(registry.optimize_flags.at(1), next);
  // Its own cancel still stops it.
  apply_cancel_rule(registry, RequestKind::ws_cut_cancel, 1, make_cancel_flag());
  EXPECT_TRUE(is_set(next));
  EXPECT_FALSE(registry.optimize_flags.contains(1));
}

TEST(Bridge, ARoundingChangeCancelsARunningOpenBeforeItIsQueued) {
  RunningWorkspace ws;
  const CancelFlag opening = make_cancel_flag();
  ws.handle().registry->open_flag = opening;
  // Queued before start(), so the rule's effects are checked while no thread is reading: the open
  // flag is set and its slot nulled.
  auto reply = send_workspace_request(ws.handle(), SetRounding{});
  EXPECT_TRUE(is_set(opening));
  EXPECT_EQ(ws.handle().registry->open_flag, nullptr);
  ws.start();
  EXPECT_TRUE(wait_workspace_reply(std::move(reply)).has_value());
}

TEST(Bridge, ACutCancelSetsTheRunsFlagAndIsAnsweredDoneAfterWhatWasQueuedBefore) {
  RunningWorkspace ws;
  const CancelFlag run = make_cancel_flag();
  // A run of project 3 is registered by hand. The cancel of 3 sets it and the cancel of 4 finds
  // nothing, yet both are queued and answered.
  ws.handle().registry->optimize_flags[3] = run;
  std::mutex mutex;
  std::vector<std::string> order;
  std::condition_variable all_in;
  // Each callback appends its name, with " failed" on an error, so the vector records both order
  // and outcome.
  const auto record = [&](std::string name) {
    return [&, name](WorkspaceResult result) {
      std::lock_guard lock(mutex);
      order.push_back(name + (result ? "" : " failed"));
      all_in.notify_all();
    };
  };
  call_workspace(ws.handle(), SetRounding{}, record("set"));
  call_workspace(ws.handle(), CutCancel{3}, record("cancel 3"));
  call_workspace(ws.handle(), CutCancel{4}, record("cancel 4"));
  // The flag is already set before start(), since the rule runs in send_workspace_request, not on
  // the workspace thread.
  EXPECT_TRUE(is_set(run));
  EXPECT_FALSE(ws.handle().registry->optimize_flags.contains(3));
  ws.start();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(all_in.wait_for(lock, std::chrono::seconds(60), [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"set", "cancel 3", "cancel 4"}));
}

TEST(Bridge, WithoutItsThreadEveryRequestAnswersWorkspaceStopped) {
  // Handle and receiver are taken apart with no thread started, so destroying the receiver stands
  // for the thread ending.
  auto [handle, receiver] = make_workspace_handle();
  // Queued, then the thread's end of the channel goes away.
  auto queued = send_workspace_request(handle, GetRounding{});
  std::optional<WorkspaceResult> by_callback;
  call_workspace(handle, CutCancel{1}, [&](WorkspaceResult r) { by_callback = std::move(r); });
  // The callback has not run: the message is still waiting in the channel.
  EXPECT_FALSE(by_callback.has_value());
  { auto gone = std::move(receiver); }
  // Dropping the receiver closes each queued reply channel, which runs the pending callback on
  // this thread.
  ASSERT_TRUE(by_callback.has_value());
  EXPECT_EQ(error_text(*by_callback), "workspace stopped");
  EXPECT_EQ(error_text(wait_workspace_reply(std::move(queued))), "workspace stopped");
  // Sent once it is gone.
  EXPECT_EQ(error_text(wait_workspace_reply(send_workspace_request(handle, GetRounding{}))),
            "workspace stopped");
  // Once the receiver is gone the send is refused, so the callback runs before call_workspace
  // returns.
  std::optional<WorkspaceResult> late;
  call_workspace(handle, GetRounding{}, [&](WorkspaceResult r) { late = std::move(r); });
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(error_text(*late), "workspace stopped");
}

// Counts the entries of /proc/self/task, one per thread of this process, which ties the test to
// Linux.
std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator()));
}

TEST(Bridge, WaitingCallsHoldNoThread) {
  RunningWorkspace ws;
  constexpr std::size_t calls = 2000;
  std::mutex mutex;
  std::condition_variable done;
  std::size_t answered = 0, failed = 0;
  const std::size_t threads_before = thread_count();
  for (std::size_t i = 0; i < calls; ++i) {
    call_workspace(ws.handle(), GetRounding{}, [&](WorkspaceResult result) {
      std::lock_guard lock(mutex);
      ++answered;
      failed += result ? 0 : 1;
      done.notify_all();
    });
  }
  // Two thousand pending calls must not change the count: sending only queues, and no call waits
  // on a thread.
  EXPECT_EQ(thread_count(), threads_before);
  ws.start();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return answered == calls; }));
  EXPECT_EQ(failed, 0u);
}

} // namespace
} // namespace tobrek::app::shell
