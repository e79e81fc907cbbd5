// The optimisation run through the real workspace thread and its "optimize"
// threads: the draft stored and answered, cancels at every stage, refusals
// and failures of the optimiser, the bound on running optimisers and the
// end of the program while one runs.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

#include <gtest/gtest.h>

#include "numbers/quantity.hpp"
#include "opt/optimize.hpp"
#include "platform/failure.hpp"
#include "platform/testdata/wait.hpp"
#include "workspace/reply.hpp"
#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::workspace {
namespace {

using namespace std::chrono_literals;
using platform::testdata::thread_named;
using testing::issue_of;
using testing::RunningWorkspace;
using OptResult = std::expected<opt::Plan, std::vector<opt::OptIssue>>;

// Lengths are counted in millionths of a millimetre, the unit of the `length_nm` column of offcuts
// (400 mm is 400000000).
constexpr std::int64_t mm = 1'000'000;

// 10,000 angled pieces in one group: a job the search cannot finish soon.
opt::Job hard_job() {
  // A fixed seed builds the same job every time.
  std::mt19937_64 rng(4096);
  const char *angles[] = {"90", "45", "60", "30", "67.5"};
  opt::Job job;
  job.id = "hard";
  job.settings = opt::JobSettings{4 * mm, 10 * mm, 10 * mm, 500 * mm};
  const opt::GroupKey key{"P", "white"};
  // The job has as many pieces as a job may hold, each with random start and end angles from the
  // list.
  for (std::size_t i = 0; i < opt::max_demands; ++i) {
    const auto start = *core::numbers::parse_value(angles[rng() % 5]);
    const auto end = *core::numbers::parse_value(angles[rng() % 5]);
    // Piece lengths range from 200 mm to 2799 mm.
    const std::int64_t length = (200 + static_cast<std::int64_t>(rng() % 2600)) * mm;
    job.demands.push_back(opt::Demand{key, start, end, "D" + std::to_string(i),
                                      opt::LengthRatio{length, 1}, i < 1808 ? 3u : 2u,
                                      opt::CutConvention::long_point});
  }
  // Three bar lengths are in stock: 6000, 6500 and 7000 mm.
  for (const std::int64_t bar : {6000, 6500, 7000})
    job.stock[key].bar_lengths.push_back(opt::LengthRatio{bar * mm, 1});
  return job;
}

// What the test makes the optimiser do, chosen per run.
enum class Mode { real, hard, findings, no_findings, throws, hold };

// The fixture drives a real workspace thread and replaces its optimiser with one whose behaviour
// each test picks through `mode`.
class OptimizeThread : public ::testing::Test {
protected:
  void SetUp() override {
    // Project 1 has a complete row A and an incomplete row B. Project 2 has only an incomplete
    // row, so nothing is ready to cut. Projects 3 and 4 have one complete row each. Every cutting
    // setting and rounding rule the job needs is present.
    ws.exec("INSERT INTO customers (id, name) VALUES (1, 'Client');"
            "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Villa', 1), "
            "(2, 'Sketch', 1), (3, 'Shop', 1), (4, 'Barn', 1);"
            "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
            "system_id, typology_id, inputs) VALUES "
            "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}'),"
            "(2, 1, 1, 'B', 2, 'example_system', 'casement_1', '{\"W\":\"800mm\"}'),"
            "(3, 2, 0, 'C', 1, 'example_system', 'casement_1', '{\"W\":\"800mm\"}'),"
            "(4, 3, 0, 'D', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1m\"}'),"
            "(5, 4, 0, 'E', 1, 'example_system', 'fixed_window', '{\"H\":\"2m\",\"W\":\"1m\"}');"
            "INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
            "('start_trim', '10mm'), ('end_trim', '0mm'), ('min_offcut', '300mm');"
            "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
            "('cut_length', 'half_even', '1mm'), ('gasket_length', 'half_even', '1mm')");
    // The replacement is installed before `start()`. It counts every run that reaches the
    // optimiser, but not a run cancelled while it waits for a slot.
    ws.handle().registry->optimizer = [this](const opt::Job &job,
                                             const CancelFlag &flag) -> OptResult {
      ++runs;
      switch (mode.load()) {
      case Mode::real:
        return opt::optimize_job(job, flag);
      case Mode::hard: {
        // This announces that the run has begun, then runs the real search on the hard job with
        // the call's own flag, so only a cancel ends it soon. It records "plan" or the code of the
        // first finding.
        started.set_value();
        auto result = opt::optimize_job(hard_job(), flag);
        hard_result = result.has_value() ? "plan" : opt::code_name(result.error().front().code);
        return result;
      }
      case Mode::findings:
        return std::unexpected(std::vector{opt::OptIssue{
            opt::OptIssueCode::piece_too_long, "demands[0]", {{"label", "A"}, {"length", "9"}}}});
      case Mode::no_findings:
        return std::unexpected(std::vector<opt::OptIssue>{});
      case Mode::throws:
        throw std::runtime_error("the optimiser broke");
      // Counts the runs inside and the most seen at once, then waits up to 60 seconds until the
      // test releases them or their flag is set. It always ends with a cancelled finding.
      case Mode::hold: {
        std::unique_lock lock(hold_mutex);
        ++inside;
        peak = std::max(peak, inside);
        hold_changed.notify_all();
        hold_changed.wait_for(lock, 60s, [&] { return released || flag->load(); });
        --inside;
        hold_changed.notify_all();
        return std::unexpected(std::vector{opt::make_issue(opt::OptIssueCode::cancelled)});
      }
      }
      return std::unexpected(std::vector<opt::OptIssue>{});
    };
    ws.start();
  }

  // Sends a request without waiting, so several can be in flight; the answer is collected later
  // from the receiver.
  ReplyReceiver send(WorkspaceRequest request) {
    return shell::send_workspace_request(ws.handle(), std::move(request));
  }
  cutting::CutView view_of(const WorkspaceResult &result) {
    EXPECT_TRUE(result.has_value()) << testing::error_text(result);
    if (!result)
      return {};
    return std::get<reply::Cut>(*result).value;
  }
  // Returns 0 when the project has no draft.
  std::int64_t draft_id(std::int64_t project) {
    auto view = view_of(ws.call(CutViewRequest{project}));
    return view.draft ? view.draft->id : 0;
  }
  // Counts over a connection of its own, separate from the workspace thread's.
  std::int64_t count(const std::string &sql) {
    auto conn = ws.open();
    auto stmt = conn.cached(sql);
    EXPECT_TRUE(stmt.has_value());
    auto row = (*stmt)->step();
    EXPECT_TRUE(row.has_value() && *row);
    return (*stmt)->column_int(0);
  }
  // A run counts as registered while its project has a flag in the registry. The registry's mutex
  // is held while checking.
  bool registered(std::int64_t project) {
    std::lock_guard lock(ws.handle().registry->mutex);
    return ws.handle().registry->optimize_flags.contains(project);
  }
  // Gives up after 60 seconds instead of blocking forever.
  bool wait_started() { return started_future.wait_for(60s) == std::future_status::ready; }

  RunningWorkspace ws;
  // Atomic, because the optimize threads read it while the test changes it.
  std::atomic<Mode> mode = Mode::real;
  std::atomic<int> runs = 0;
  std::promise<void> started;
  std::future<void> started_future = started.get_future();
  std::string hard_result;
  // `inside`, `peak` and `released` are read and written only under `hold_mutex`.
  std::mutex hold_mutex;
  std::condition_variable hold_changed;
  int inside = 0;
  int peak = 0;
  bool released = false;
};

TEST_F(OptimizeThread, ARunStoresTheOnlyDraftAndAnswersItsCurrentView) {
  const auto view = view_of(ws.call(CutOptimize{1, false}));
  EXPECT_EQ(view.state, PlanState::current);
  ASSERT_TRUE(view.draft.has_value());
  EXPECT_EQ(view.draft->state, PlanState::current);
  EXPECT_FALSE(view.draft->use_offcuts);
  EXPECT_EQ(view.draft->created_at, testing::fixed_stamp);
  EXPECT_EQ(view.draft->complete, true);
  ASSERT_EQ(view.draft->groups.size(), 1u);
  EXPECT_EQ(view.draft->groups[0].profile, "EX-100");
  EXPECT_EQ(view.draft->groups[0].profile_name, "Example frame");
  EXPECT_FALSE(view.released.has_value());
  EXPECT_TRUE(view.settings.ready);
  EXPECT_TRUE(view.offcut_caps.empty());
  // The incomplete row B is listed as left out.
  const auto *excluded = view.draft->excluded.as_array();
  ASSERT_NE(excluded, nullptr);
  ASSERT_EQ(excluded->size(), 1u);
  EXPECT_EQ(*(*excluded)[0].find("code")->as_string(), "B");
  // Once the call has been answered, the run is no longer registered.
  EXPECT_FALSE(registered(1));

  // A later view reads the same, its state recomputed from the database.
  EXPECT_EQ(view_of(ws.call(CutViewRequest{1})), view);

  // Optimising again without a change replaces the draft.
  const auto again = view_of(ws.call(CutOptimize{1, false}));
  ASSERT_TRUE(again.draft.has_value());
  EXPECT_NE(again.draft->id, view.draft->id);
  EXPECT_EQ(count("SELECT count(*) FROM plans WHERE project_id = 1"), 1);
  EXPECT_EQ(runs.load(), 2);

  // Another kerf makes the draft out of date.
  ASSERT_TRUE(ws.call(SetCuttingSettings{{"4", "10", "0", "300"}}).has_value());
  EXPECT_EQ(view_of(ws.call(CutViewRequest{1})).state, PlanState::out_of_date);
}

TEST_F(OptimizeThread, TheCapsOfTheRunAreInItsAnswerOnly) {
  // The example's articles are there once the thread has started.
  ASSERT_TRUE(ws.call(GetRounding{}).has_value());
  // Inserts 1001 available frame offcuts, M1 to M1001, 401 mm to 1401 mm long.
  ws.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
          "INSERT INTO offcuts (code, system_id, profile_id, colour, length_nm, status, item_id, "
          "created_at, updated_at) SELECT 'M' || i, 'example_system', 'frame', '', "
          "400000000 + i * 1000000, 'available', 1, 'x', 'x' FROM n");
  const auto view = view_of(ws.call(CutOptimize{1, true}));
  EXPECT_EQ(view.offcut_caps, (std::vector{cutting::OffcutCap{"EX-100", "", 1000, 1001}}));
  ASSERT_TRUE(view.draft.has_value());
  EXPECT_TRUE(view.draft->use_offcuts);
  EXPECT_EQ(view.draft->state, PlanState::current);
  const auto later = view_of(ws.call(CutViewRequest{1}));
  EXPECT_TRUE(later.offcut_caps.empty());
  EXPECT_EQ(later.state, PlanState::current);
}

TEST_F(OptimizeThread, RefusalsBeforeTheRunStartNoThread) {
  // With two settings gone, the refusal names both, in the order "kerf, min_offcut".
  ws.exec("DELETE FROM cutting_settings WHERE key IN ('min_offcut', 'kerf')");
  EXPECT_EQ(issue_of(ws.call(CutOptimize{1, false})),
            (store::IssueError{"E_CUTTING_SETTING_MISSING", {{"field", "kerf, min_offcut"}}}));
  ws.exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
          "('min_offcut', '300mm')");
  // Project 2 has nothing ready, and project 99 does not exist. Neither is registered, and no run
  // reaches the optimiser.
  const struct {
    std::int64_t project;
    store::IssueError error;
  } cases[] = {
      {2, {"E_NOTHING_READY", {}}},
      {99, {"E_NOT_FOUND", {{"id", "99"}}}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(issue_of(ws.call(CutOptimize{c.project, false})), c.error) << c.project;
    EXPECT_FALSE(registered(c.project));
  }
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(issue_of(ws.call(CutViewRequest{99})),
            (store::IssueError{"E_NOT_FOUND", {{"id", "99"}}}));
}

TEST_F(OptimizeThread, AFailedRunKeepsThePreviousDraft) {
  const std::int64_t first = view_of(ws.call(CutOptimize{1, false})).draft->id;
  const struct {
    Mode mode;
    store::IssueError error;
  } cases[] = {
      {Mode::findings, {"E_PIECE_TOO_LONG", {{"label", "A"}, {"length", "9"}}}},
      {Mode::no_findings, {"E_INTERNAL", {{"field", "optimize"}}}},
      {Mode::throws, {"E_INTERNAL", {{"field", "optimize"}}}},
  };
  for (const auto &c : cases) {
    mode = c.mode;
    EXPECT_EQ(issue_of(ws.call(CutOptimize{1, false})), c.error);
    EXPECT_FALSE(registered(1));
    mode = Mode::real;
    EXPECT_EQ(draft_id(1), first);
  }
}

// The call is answered E_INTERNAL, and the failure still reaches the hook
// that writes crash reports, with the run's own text and thread.
TEST_F(OptimizeThread, AnOptimiserThatThrowsIsReported) {
  std::mutex seen_mutex;
  std::vector<platform::Failure> seen;
  // The test hook records each failure; the previous hook is put back once the call has been
  // answered.
  auto previous = platform::replace_failure_hook([&](const platform::Failure &failure) {
    std::lock_guard lock(seen_mutex);
    seen.push_back(failure);
  });
  mode = Mode::throws;
  const auto answer = issue_of(ws.call(CutOptimize{1, false}));
  platform::replace_failure_hook(previous);
  EXPECT_EQ(answer, (store::IssueError{"E_INTERNAL", {{"field", "optimize"}}}));
  std::lock_guard lock(seen_mutex);
  ASSERT_EQ(seen.size(), 1u);
  // The report text is the run's label from `run_guarded` followed by the exception's message.
  EXPECT_EQ(seen[0].message, "an optimisation run: the optimiser broke");
  EXPECT_EQ(seen[0].thread, "optimize");
}

TEST_F(OptimizeThread, ACancelDuringTheRunStopsTheOptimiserAndKeepsThePreviousDraft) {
  const std::int64_t first = view_of(ws.call(CutOptimize{1, false})).draft->id;
  mode = Mode::hard;
  auto running = send(CutOptimize{1, false});
  // The cancel is sent only once the hard run is surely inside the optimiser.
  ASSERT_TRUE(wait_started());
  // The workspace keeps answering while the optimiser runs, on its own thread.
  EXPECT_EQ(draft_id(1), first);
  EXPECT_TRUE(thread_named("optimize"));
  // The cancel sets the running job's flag. The optimiser then stops with a cancelled finding,
  // which is answered E_CANCELLED.
  ASSERT_TRUE(ws.call(CutCancel{1}).has_value());
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(running))),
            (store::IssueError{"E_CANCELLED", {}}));
  EXPECT_EQ(hard_result, "E_CANCELLED");
  EXPECT_FALSE(registered(1));
  EXPECT_EQ(draft_id(1), first);
  // A cancel with nothing running changes nothing.
  EXPECT_TRUE(ws.call(CutCancel{3}).has_value());
}

TEST_F(OptimizeThread, ASecondRunCancelsTheFirstAndOnlyItsDraftIsKept) {
  mode = Mode::hard;
  auto first = send(CutOptimize{1, false});
  ASSERT_TRUE(wait_started());
  // Only the first run uses the hard job; the second, with offcuts, runs the real optimiser on the
  // project's own job.
  mode = Mode::real;
  auto second = send(CutOptimize{1, true});
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(first))),
            (store::IssueError{"E_CANCELLED", {}}));
  const auto view = view_of(shell::wait_workspace_reply(std::move(second)));
  ASSERT_TRUE(view.draft.has_value());
  EXPECT_TRUE(view.draft->use_offcuts);
  EXPECT_EQ(count("SELECT count(*) FROM plans WHERE project_id = 1"), 1);
  EXPECT_FALSE(registered(1));
}

// A cancel that found nothing to stop is forgotten: the next optimisation
// of the project runs.
TEST_F(OptimizeThread, ACancelWithNothingRunningLeavesTheNextRunAlone) {
  ASSERT_TRUE(ws.call(CutCancel{1}).has_value());
  EXPECT_TRUE(view_of(ws.call(CutOptimize{1, false})).draft.has_value());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(registered(1));
}

TEST_F(OptimizeThread, AtMostTwoOptimisersRunAndAWaitingRunCanBeCancelled) {
  mode = Mode::hold;
  auto a = send(CutOptimize{1, false});
  auto b = send(CutOptimize{3, false});
  {
    std::unique_lock lock(hold_mutex);
    // Both held runs are inside before the third is sent, so the third must wait for a slot.
    ASSERT_TRUE(hold_changed.wait_for(lock, 60s, [&] { return inside == 2; }));
  }
  auto c = send(CutOptimize{4, false});
  // The third waits for a place; its cancel ends the wait.
  ASSERT_TRUE(ws.call(CutCancel{4}).has_value());
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(c))),
            (store::IssueError{"E_CANCELLED", {}}));
  {
    std::lock_guard lock(hold_mutex);
    // Releasing the held runs under the mutex, then notifying, lets both leave the wait.
    released = true;
  }
  hold_changed.notify_all();
  // The held runs end with the optimiser's own cancelled finding.
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(a))),
            (store::IssueError{"E_CANCELLED", {}}));
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(b))),
            (store::IssueError{"E_CANCELLED", {}}));
  EXPECT_EQ(peak, 2);
  EXPECT_EQ(runs.load(), 2);
}

// At its end the program cancels what still runs; the workspace thread ends
// only after the optimiser has handed back its result.
TEST_F(OptimizeThread, TheEndOfTheProgramWaitsForTheRunningOptimiser) {
  mode = Mode::hard;
  auto running = send(CutOptimize{1, false});
  ASSERT_TRUE(wait_started());
  const auto registry = ws.handle().registry;
  // Every running optimisation is cancelled first; `stop()` then returns true only once the
  // workspace thread has ended, after the optimiser handed back its result.
  cancel_every_optimization(*registry);
  EXPECT_TRUE(ws.stop());
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(running))),
            (store::IssueError{"E_CANCELLED", {}}));
  EXPECT_EQ(hard_result, "E_CANCELLED");
}

} // namespace
} // namespace tobrek::app::workspace
