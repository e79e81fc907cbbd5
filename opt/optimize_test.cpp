/*
 * Tests optimize_job end to end: a worked job must give stored JSON bytes, and 400 seeded random
 * small jobs must plan the same way twice and survive a JSON round trip. They must also never beat
 * a brute-force search and must match it wherever a group is marked proven. Further cases cover
 * cancellation, refusal on validation, per-group refusal, the piece-count limit on searching and
 * the splitting of a node budget across groups. Lengths are nanometres: the stored bytes show 2950
 * * mm written as "2950000000".
 */
#include "opt/optimize.hpp"

#include "opt/check.hpp"
#include "opt/plan_json.hpp"
#include "opt/testdata/support.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

TEST(OptimizeJob, WorkedExampleGivesTheStoredBytes) {
  // Two 2,950 mm pieces on one 6,000 mm bar: used 5,900 mm over consumed 6,000 mm reduces by their
  // gcd of 100,000,000 nm to the yield 59/60 in the stored text.
  const Job job = job_with({demand("A1", 2950 * mm, 2)}, {6000 * mm});
  auto plan = optimize_job(job, core::make_cancel_flag());
  // On failure, prints the first issue's detail parameter so the stored-bytes check is not reached
  // with an empty plan.
  ASSERT_TRUE(plan) << plan.error().front().params["detail"];
  EXPECT_EQ(
      plan_to_json(*plan),
      R"({"job_id":"7","optimizer_version":"0.2.0","groups":[{"key":{"profile":"EX-100","colour":"white"},"bars":[{"source":{"kind":"new","length":"6000000000"},"cuts":[{"demand":0,"instance":0,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"},{"demand":0,"instance":1,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"}],"leftover":{"kind":"scrap","length":"82000000"}}],"totals":{"new_bars":{"6000000000":1},"new_length":"6000000000","new_bar_count":1,"offcuts_used":0,"offcuts_produced":0,"scrap":"82000000","used":"5900000000","consumed":"6000000000","yield_num":"59","yield_den":"60"},"lower_bound":{"length":"6000000000","bars":1},"quality":{"kind":"proven_best"},"proven":true,"errors":[]}],"complete":true})");
}

} // namespace
} // namespace tobrek::opt

#include "opt/bars.hpp"
#include "opt/check.hpp"

#include <random>

namespace tobrek::opt {
namespace {

using namespace testing;

// Small random jobs: up to two groups of at most eight pieces, mitres up to
// 90 degrees, a few bar lengths and offcuts.
Job random_job(std::mt19937_64 &rng) {
  // Uniform-by-modulo choice from a fixed array; rng is advanced on every call, so the order of
  // picks fixes each job for a given seed.
  const auto pick = [&](auto const &list) { return list[rng() % std::size(list)]; };
  const std::int64_t lengths[] = {300, 450, 700, 1000, 1250, 1800, 2400, 2950};
  const char *angles[] = {"90", "90", "45", "60", "67.5"};
  const std::int64_t bars[] = {2000, 3000, 6000};
  const std::int64_t offcuts[] = {900, 1500, 1500, 2500};
  Job job;
  job.id = "J" + std::to_string(rng() % 100);
  // Each of the four settings is drawn from a small set: 0 to 5 mm, 0/10/20 mm, 0/10/20 mm, and 0
  // or 500 mm.
  job.settings = JobSettings{(rng() % 6) * mm, (rng() % 3) * 10 * mm, (rng() % 3) * 10 * mm,
                             (rng() % 2) * 500 * mm};
  const std::size_t groups = 1 + rng() % 2;
  for (std::size_t g = 0; g < groups; ++g) {
    const GroupKey key{"P" + std::to_string(g), g == 0 ? "white" : "RAL 9016"};
    // Each group gets 1 to 8 pieces in total, split into demands whose quantities add up to
    // exactly this count.
    std::uint64_t left = 1 + rng() % 8;
    while (left > 0) {
      const std::uint64_t quantity = 1 + rng() % left;
      left -= quantity;
      const char *start = pick(angles);
      const char *end = pick(angles);
      // The square convention is drawn only when both ends are 90; mitred demands always use
      // long_point.
      const bool square = std::string_view(start) == "90" && std::string_view(end) == "90";
      job.demands.push_back(
          demand("L" + std::to_string(job.demands.size()), pick(lengths) * mm, quantity, start, end,
                 square && rng() % 2 ? CutConvention::square : CutConvention::long_point, key));
    }
    // operator[] creates the group's stock entry, so every group has at least one bar length and
    // zero to two offcuts.
    GroupStock &stock = job.stock[key];
    for (std::size_t i = 0, n = 1 + rng() % 2; i < n; ++i) {
      stock.bar_lengths.push_back(nm(pick(bars) * mm));
    }
    for (std::size_t i = 0, n = rng() % 3; i < n; ++i) {
      stock.offcuts.push_back({"s" + std::to_string(i), nm(pick(offcuts) * mm)});
    }
  }
  return job;
}

// The least (new length, new bars) over every partition of the pieces into
// bars, each bar an unused offcut or the shortest stock length that holds it.
struct BruteForce {
  // The normalized group, settings and expanded pieces the search places; referenced, so it must
  // outlive the search.
  const GroupContext &ctx;
  // The current partition: each block lists piece indices in increasing order, and the block is
  // tried on one bar.
  std::vector<std::vector<std::uint32_t>> blocks;
  // Best (new length, new bar count) found, compared lexicographically; empty until some partition
  // gets a bar for every block.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> best;

  // Places the pieces in block order with the same fit and placement calls the optimizer's bar
  // code uses; the first piece that does not fit rejects the whole block for this length.
  bool holds(std::uint64_t length, const std::vector<std::uint32_t> &pieces) const {
    WorkingBar bar = new_working_bar(length);
    for (const std::uint32_t p : pieces) {
      if (!bar_fits(ctx, bar, p)) {
        return false;
      }
      place_piece(ctx, bar, p);
    }
    return true;
  }

  // Gives blocks a bar in order: each unused offcut that holds the block, then the first bar
  // length in the group's list that holds it. Offcuts add nothing to the cost; a new bar adds its
  // length and one to the count. A block that nothing holds ends this branch without a result.
  void assign(std::size_t block, std::vector<bool> &used, std::uint64_t length,
              std::uint64_t count) {
    if (block == blocks.size()) {
      if (!best || std::pair(length, count) < *best) {
        best = std::pair(length, count);
      }
      return;
    }
    // used is flipped back after the recursive call, so sibling branches see the offcut as free
    // again.
    for (std::size_t o = 0; o < used.size(); ++o) {
      if (!used[o] && holds(ctx.group.offcuts[o].length, blocks[block])) {
        used[o] = true;
        assign(block + 1, used, length, count);
        used[o] = false;
      }
    }
    for (const std::uint64_t bar : ctx.group.bar_lengths) {
      if (holds(bar, blocks[block])) {
        assign(block + 1, used, length + bar, count + 1);
        // Only the first holding bar length is tried; the later ones are never explored for this
        // block.
        break;
      }
    }
  }

  // Enumerates set partitions by letting each piece join an existing block or open a new one, so
  // each partition appears exactly once; for 8 pieces that is 4,140 partitions, each then given
  // bars by assign.
  void partition(std::uint32_t piece) {
    if (piece == ctx.pieces.size()) {
      std::vector<bool> used(ctx.group.offcuts.size(), false);
      assign(0, used, 0, 0);
      return;
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      blocks[b].push_back(piece);
      partition(piece + 1);
      blocks[b].pop_back();
    }
    blocks.push_back({piece});
    partition(piece + 1);
    blocks.pop_back();
  }
};

TEST(OptimizeJob, RandomSmallJobsAreVerifiedDeterministicOptimalAndRoundTrip) {
  // A fixed seed makes the 400 jobs the same on every run, which the proven-group count below
  // relies on.
  std::mt19937_64 rng(20261214);
  int proven_groups = 0;
  for (int round = 0; round < 400; ++round) {
    const Job job = random_job(rng);
    auto plan = optimize_job(job, core::make_cancel_flag());
    ASSERT_TRUE(plan) << round << ": " << ::testing::PrintToString(plan.error());
    const std::string json = plan_to_json(*plan);
    auto again = optimize_job(job, core::make_cancel_flag());
    ASSERT_TRUE(again);
    // Determinism: a second run on the same job must give byte-identical JSON.
    EXPECT_EQ(plan_to_json(*again), json) << round;
    auto read = plan_from_json(json);
    ASSERT_TRUE(read) << round;
    EXPECT_EQ(*read, *plan) << round;
    // The read plan must equal the original and write back to the same bytes.
    EXPECT_EQ(plan_to_json(*read), json) << round;

    auto normalized = validate_job(job);
    ASSERT_TRUE(normalized);
    // Plan groups and normalized groups are indexed together, so both must list the groups in the
    // same order.
    for (std::size_t g = 0; g < normalized->groups.size(); ++g) {
      const GroupPlan &group = plan->groups[g];
      // Refused groups have no bars to compare with the brute force.
      if (!group.errors.empty()) {
        continue;
      }
      const JobGroup &job_group = normalized->groups[g];
      GroupContext ctx{job_group, normalized->settings, expand_pieces(job_group), job.id};
      BruteForce brute{ctx, {}, {}};
      brute.partition(0);
      ASSERT_TRUE(brute.best) << round;
      const std::pair cost(group.totals.new_length, group.totals.new_bar_count);
      // The brute force is exact under its own model, so no plan may cost less; a lower bound
      // above its best length would be false.
      EXPECT_GE(cost, *brute.best) << round;
      EXPECT_LE(group.lower_bound.length, brute.best->first) << round;
      if (group.proven) {
        ++proven_groups;
        // Proven groups must reach exactly the brute-force optimum, not just a cost close to it.
        EXPECT_EQ(cost, *brute.best) << round << "\n" << json;
      }
    }
  }
  // Guards against the search rarely proving anything, which would leave the equality check above
  // almost unused.
  EXPECT_GT(proven_groups, 200);
}

} // namespace
} // namespace tobrek::opt

namespace tobrek::opt {
namespace {

using namespace testing;

// A coded issue with a label parameter, the shape the per-piece refusal issues take.
OptIssue labelled_issue(OptIssueCode code, std::string label) {
  OptIssue issue = make_issue(code);
  issue.params.emplace("label", std::move(label));
  return issue;
}

TEST(OptimizeJob, CancellationAndInvalidJobs) {
  const auto flag = core::make_cancel_flag();
  // The flag is set before every call below, so each case shows what is checked before
  // cancellation.
  flag->store(true);
  Job invalid = job_with({demand("a", mm, 1)}, {6000 * mm});
  // A 257-byte job id fails validation; the error matches validate_job exactly, so validation
  // errors come before the cancellation result.
  invalid.id = std::string(257, 'x');
  auto refused = optimize_job(invalid, flag);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), validate_job(invalid).error());

  auto cancelled = optimize_job(job_with({demand("a", mm, 1)}, {6000 * mm}), flag);
  ASSERT_FALSE(cancelled);
  // A valid job under a set flag fails with exactly one cancelled issue.
  EXPECT_EQ(cancelled.error(), std::vector{make_issue(OptIssueCode::cancelled)});

  // A job with no demands gives an empty, complete plan even with the flag set.
  auto empty = optimize_job(job_with({}, {6000 * mm}), flag);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->groups.empty());
  EXPECT_TRUE(empty->complete);
}

TEST(OptimizeJob, RefusedGroupsCarryEveryFaultAndOthersArePlanned) {
  const GroupKey offcuts_only{"EX-050", "white"};
  Job job = job_with(
      {demand("obtuse", 1000 * mm, 1, "90", "95"),
       demand("short", 900 * mm, 1, "90", "45", CutConvention::short_point),
       demand("huge", 7000 * mm, 1), demand("fine", 800 * mm, 2),
       demand("spare", 100 * mm, 1, "90", "90", CutConvention::long_point, offcuts_only),
       demand("mitre", 900 * mm, 1, "90", "45", CutConvention::long_point, {"EX-200", "white"})},
      {6000 * mm});
  // This group has an offcut but no bar length, and it is refused with no_bar_lengths even though
  // the offcut would hold its 100 mm piece.
  job.stock[offcuts_only].offcuts.push_back({"o", nm(3000 * mm)});
  job.stock[{"EX-200", "white"}].bar_lengths.push_back(nm(6000 * mm));
  auto plan = optimize_job(job, core::make_cancel_flag());
  ASSERT_TRUE(plan);
  // Groups come in key order, EX-050 before the default group before EX-200, and that is how the
  // indexes below pick them.
  ASSERT_EQ(plan->groups.size(), 3u);
  EXPECT_FALSE(plan->complete);
  EXPECT_EQ(plan->groups[0].errors, std::vector{make_issue(OptIssueCode::no_bar_lengths)});
  // Every fault in the refused group is listed, too-long pieces before depth faults; the valid
  // "fine" demand is still not planned, because refusal covers the whole group.
  EXPECT_EQ(plan->groups[1].errors,
            (std::vector{labelled_issue(OptIssueCode::piece_too_long, "huge"),
                         labelled_issue(OptIssueCode::needs_profile_depth, "obtuse"),
                         labelled_issue(OptIssueCode::needs_profile_depth, "short")}));
  EXPECT_EQ(plan->groups[1].quality, Quality{QualityRefused{}});
  EXPECT_TRUE(plan->groups[2].errors.empty());
  // A fault in one group leaves the others planned, while complete turns false.
  EXPECT_TRUE(plan->groups[2].proven);
}

TEST(OptimizeJob, OffcutOnlyPiecesWithoutRoomRefuseOnlyTheirGroup) {
  // Neither piece fits the 2,000 mm bar and only one fits the offcut: the
  // group is refused with the piece left over, which the plan check accepts
  // (no bar length holds it), and the other group is still planned.
  Job job = job_with(
      {demand("first", 2400 * mm, 1), demand("second", 2300 * mm, 1),
       demand("other", 800 * mm, 2, "90", "90", CutConvention::long_point, {"EX-200", "white"})},
      {2000 * mm}, {{"only", nm(2500 * mm)}});
  job.stock[{"EX-200", "white"}].bar_lengths.push_back(nm(6000 * mm));
  auto plan = optimize_job(job, core::make_cancel_flag());
  ASSERT_TRUE(plan) << ::testing::PrintToString(plan.error());
  ASSERT_EQ(plan->groups.size(), 2u);
  // Only the piece left over after the offcut is taken is reported; the one the offcut holds
  // raises no issue.
  EXPECT_EQ(plan->groups[0].errors,
            std::vector{labelled_issue(OptIssueCode::piece_too_long, "second")});
  EXPECT_EQ(plan->groups[0].quality, Quality{QualityRefused{}});
  EXPECT_TRUE(plan->groups[1].errors.empty());
  EXPECT_FALSE(plan->complete);
}

TEST(OptimizeJob, GroupsAboveThirtyPiecesAreNotSearched) {
  // 31 square pieces of 1,500 mm: three per 6,000 mm bar, eleven bars, above
  // the bound of eight bars, and no search to prove anything.
  auto plan =
      optimize_job(job_with({demand("a", 1500 * mm, 31)}, {6000 * mm}), core::make_cancel_flag());
  ASSERT_TRUE(plan);
  const GroupPlan &group = plan->groups.at(0);
  EXPECT_FALSE(group.proven);
  // Eleven bars is ceil(31 / 3) at three pieces per bar.
  EXPECT_EQ(group.totals.new_bar_count, 11u);
  EXPECT_EQ(group.lower_bound, (LowerBound{48000 * mm, 8}));
  // The gap is the plan minus the bound: 66,000 - 48,000 = 18,000 mm, and 11 - 8 = 3 bars.
  EXPECT_EQ(group.quality, (Quality{QualityGap{18000 * mm, 3}}));
}

TEST(NodeShares, UnusedNodesPassToLaterGroups) {
  // The results fit the remaining budget divided among the groups left: 200,000 / 3 = 66,666;
  // after spending 10, 199,990 / 2 = 99,995; after spending 99,995 more, 99,995 / 1 = 99,995.
  NodeShares shares(200'000, 3);
  EXPECT_EQ(shares.next(), 66'666u);
  shares.spend(10);
  EXPECT_EQ(shares.next(), 99'995u);
  shares.spend(99'995);
  EXPECT_EQ(shares.next(), 99'995u);
}

} // namespace
} // namespace tobrek::opt
