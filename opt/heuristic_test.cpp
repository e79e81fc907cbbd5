/*
 * Runs heuristic_group and the exact search on small one-group jobs built from test demands and
 * stock. Each test builds a HeuristicGroup, which validates the job and derives a GroupContext for
 * its first group. The tests then check where pieces land, which issue comes back, or how the
 * search spends its node budget. The exact-search tests pass a heuristic or hand-made plan as the
 * incumbent that any new placement must beat.
 */
#include "opt/heuristic.hpp"

#include "opt/search.hpp"
#include "opt/testdata/support.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

// Keeps the validated job next to the context made from it. job is declared first, so it is built
// before ctx reads job.groups.at(0); value() throws if the test data fails validation.
struct HeuristicGroup {
  explicit HeuristicGroup(std::vector<Demand> demands, std::vector<std::int64_t> bars,
                          std::vector<StockOffcut> offcuts = {})
      : job(validate_job(job_with(std::move(demands), std::move(bars), std::move(offcuts)))
                .value()),
        ctx{job.groups.at(0), job.settings, expand_pieces(job.groups.at(0)), "J"} {}

  NormalizedJob job;
  GroupContext ctx;
};

TEST(HeuristicGroup, OffcutOnlyPiecesTakeTheTightestOffcutFirst) {
  // The 2,400 mm piece is longer than the only 2,000 mm bar, so it must go on an offcut. Both
  // offcuts hold it, and the test expects the shorter 2,450 mm one.
  HeuristicGroup g({demand("long", 2400 * mm, 1), demand("short", 500 * mm, 3)}, {2000 * mm},
                   {{"wide", nm(2600 * mm)}, {"tight", nm(2450 * mm)}});
  auto bars = heuristic_group(g.ctx, core::make_cancel_flag());
  ASSERT_TRUE(bars);
  bool placed = false;
  for (const BarPlan &bar : *bars) {
    for (const Cut &cut : bar.cuts) {
      if (cut.label == "long") {
        EXPECT_EQ(bar.source, (Source{SourceOffcut{"tight", 2450 * mm}}));
        placed = true;
      }
    }
  }
  // Fails the test when no cut is labelled long at all.
  EXPECT_TRUE(placed);
}

TEST(HeuristicGroup, CompetingOffcutOnlyPiecesNameTheSecondInOrder) {
  // Neither piece fits the 2,000 mm bar, and the single 2,500 mm offcut holds only one of them.
  // The longer piece, first, takes it, so the refusal names second.
  HeuristicGroup g({demand("first", 2400 * mm, 1), demand("second", 2300 * mm, 1)}, {2000 * mm},
                   {{"only", nm(2500 * mm)}});
  auto bars = heuristic_group(g.ctx, core::make_cancel_flag());
  ASSERT_FALSE(bars);
  OptIssue expected = make_issue(OptIssueCode::piece_too_long);
  expected.params = {{"label", "second"}};
  EXPECT_EQ(bars.error(), expected);
}

TEST(HeuristicGroup, ASetFlagStopsBeforeAnyCandidate) {
  HeuristicGroup g({demand("a", 500 * mm, 3)}, {6000 * mm});
  const auto flag = core::make_cancel_flag();
  flag->store(true);
  auto bars = heuristic_group(g.ctx, flag);
  ASSERT_FALSE(bars);
  EXPECT_EQ(bars.error(), make_issue(OptIssueCode::cancelled));
}

TEST(HeuristicGroup, NewBarsAreRecutToTheShortestLengthThatHoldsThem) {
  HeuristicGroup g({demand("a", 900 * mm, 3), demand("b", 2500 * mm, 1), demand("c", 5000 * mm, 1)},
                   {3000 * mm, 6000 * mm, 7000 * mm});
  auto bars = heuristic_group(g.ctx, core::make_cancel_flag());
  ASSERT_TRUE(bars);
  // Each bar's need counts 4 mm per cut, and the check allows 20 mm more; every stock length
  // shorter than the chosen one must fall below that. One 12,000 mm plan: 5,000 + 900 needs 5,928
  // mm and 2,500 + 900 + 900 needs 4,332 mm, and each fits 6,000 but not 3,000.
  for (const BarPlan &bar : *bars) {
    const std::uint64_t length = std::get<SourceNew>(bar.source).length;
    std::uint64_t need = 0;
    for (const Cut &cut : bar.cuts) {
      need += cut.length + 4 * mm;
    }
    for (const std::uint64_t shorter : {3000 * mm, 6000 * mm, 7000 * mm}) {
      if (shorter < length) {
        EXPECT_GT(need + 20 * mm, shorter) << length;
      }
    }
  }
  EXPECT_EQ(group_totals(*bars).new_length, 12000 * mm);
}

TEST(ExactSearch, StopsOnAnEmptyBudgetAndAnswersACancelAtTheRoot) {
  HeuristicGroup g({demand("a", 2000 * mm, 3), demand("b", 1500 * mm, 2)}, {3000 * mm, 6000 * mm});
  auto incumbent = heuristic_group(g.ctx, core::make_cancel_flag());
  ASSERT_TRUE(incumbent);
  const GroupTotals totals = group_totals(*incumbent);

  // With a zero budget the search stops at once, returns no issue and records no placement.
  std::uint64_t empty = 0;
  ExactSearchState starved = exact_search_setup(g.ctx, totals, *incumbent, empty, nullptr);
  EXPECT_EQ(exact_search(starved, 0, 0), std::nullopt);
  EXPECT_TRUE(starved.stopped);
  EXPECT_FALSE(starved.best);

  std::uint64_t budget = 100;
  const auto flag = core::make_cancel_flag();
  flag->store(true);
  ExactSearchState cancelled = exact_search_setup(g.ctx, totals, *incumbent, budget, flag);
  EXPECT_EQ(exact_search(cancelled, 0, 0), make_issue(OptIssueCode::cancelled));
  // The root node uses one unit of budget before the set flag is noticed.
  EXPECT_EQ(budget, 99u);
}

TEST(ExactSearch, FindsOnlyStrictlyCheaperPlacementsAndSharesItsBudget) {
  // 3 × 2,000 mm: the optimum is one 6,000 mm bar... which does not hold
  // them (6,012 mm with kerfs), so two bars: 3,000 + 6,000 mm.
  HeuristicGroup g({demand("a", 2000 * mm, 3)}, {3000 * mm, 6000 * mm});
  const std::vector<BarPlan> expensive = {
      BarPlan{SourceNew{6000 * mm}, {}, LeftoverNone{}},
      BarPlan{SourceNew{6000 * mm}, {}, LeftoverNone{}},
  };
  std::uint64_t budget = 2'000'000;
  ExactSearchState state =
      exact_search_setup(g.ctx, group_totals(expensive), expensive, budget, nullptr);
  // Against the 12,000 mm incumbent the search finds the 9,000 mm two-bar plan, and the budget
  // falls by exactly the nodes it counted.
  EXPECT_EQ(exact_search(state, 0, 0), std::nullopt);
  EXPECT_FALSE(state.stopped);
  ASSERT_TRUE(state.best);
  EXPECT_EQ(state.incumbent_length, 9000 * mm);
  EXPECT_EQ(state.incumbent_bars, 2u);
  EXPECT_EQ(budget, 2'000'000 - state.node_counter);

  // Handing it the optimum as incumbent: an equal placement is not recorded.
  std::uint64_t again = 2'000'000;
  const std::vector<BarPlan> optimum = build_bar_plans(g.ctx, *state.best).value();
  ExactSearchState equal =
      exact_search_setup(g.ctx, group_totals(optimum), optimum, again, nullptr);
  EXPECT_EQ(exact_search(equal, 0, 0), std::nullopt);
  EXPECT_FALSE(equal.best);
}

} // namespace
} // namespace tobrek::opt
