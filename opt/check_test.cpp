/*
 * Tests check_plan by changing one thing in a freshly copied optimized plan, and sometimes its
 * job, then comparing the issue returned with the expected invariant number, path and detail. A
 * separate test covers the bar order and offcut names that assemble_group_bars produces.
 */
#include "opt/check.hpp"

#include "opt/optimize.hpp"
#include "opt/testdata/support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

// A planned group (two bar lengths, one stored offcut) and a refused one (an
// offcut but no bar length).
Job checked_job() {
  // EX-100/white holds demand 0, A1 with three pieces, and demand 1, B, for four pieces in all. R
  // alone goes to EX-200/white, which has offcut r1 but no bar length and so is refused.
  Job job = job_with(
      {demand("A1", 2000 * mm, 3), demand("B", 1000 * mm, 1, "45", "90"),
       demand("R", 1000 * mm, 1, "90", "90", CutConvention::long_point, {"EX-200", "white"})},
      {3000 * mm, 6000 * mm}, {{"o1", nm(2100 * mm)}});
  job.stock[{"EX-200", "white"}].offcuts.push_back({"r1", nm(3000 * mm)});
  return job;
}

OptIssue labelled(OptIssueCode code, std::string label) {
  OptIssue issue = make_issue(code);
  issue.params.emplace("label", std::move(label));
  return issue;
}

struct Mutation {
  const char *name;
  std::function<void(Job &, Plan &)> mutate;
  int invariant; // 0: the plan still passes
  std::string path;
  std::string detail;
};

TEST(CheckPlan, EachBrokenInvariantIsReportedWithItsDetail) {
  const std::string g = "EX-100/white";
  const std::string r = "EX-200/white";
  // Invariant 0 marks plans that must still pass. In the made plan, cut 2 of bar 1 is an A1 piece,
  // so setting its instance to 0 duplicates one and setting it to 7 passes A1's quantity of 3.
  const Mutation mutations[] = {
      {"valid", [](Job &, Plan &) {}, 0, "", ""},
      {"groups", [](Job &, Plan &p) { p.groups.pop_back(); }, 1, "",
       "the plan's groups differ from the job's groups"},
      {"job id", [](Job &, Plan &p) { p.job_id = "8"; }, 13, "",
       "the plan's job id differs from the job's"},
      {"twice", [](Job &, Plan &p) { p.groups[0].bars[1].cuts[2].instance = 0; }, 1, g,
       "piece 0#0 appears twice"},
      {"unknown", [](Job &, Plan &p) { p.groups[0].bars[1].cuts[2].instance = 7; }, 1, g,
       "unknown piece 0#7"},
      {"missing", [](Job &, Plan &p) { p.groups[0].bars[1].cuts.pop_back(); }, 1, g,
       "3 of 4 pieces appear"},
      {"no cuts",
       [](Job &, Plan &p) {
         // Coverage still holds with an empty bar appended, so the failure falls on bar 2's own
         // check.
         p.groups[0].bars.push_back(BarPlan{SourceNew{6000 * mm}, {}, LeftoverNone{}});
       },
       10, g, "bar 2: no cuts"},
      {"bar length", [](Job &, Plan &p) { p.groups[0].bars[1].source = SourceNew{5000 * mm}; }, 7,
       g, "bar 1: new bar length 5000000000 is not a bar length of the group"},
      {"foreign offcut",
       [](Job &, Plan &p) {
         p.groups[0].bars[0].source = SourceOffcut{"zz", 2100 * mm};
       },
       3, g, "bar 0: offcut zz is not in the group's stock"},
      {"offcut twice",
       [](Job &, Plan &p) {
         auto &bars = p.groups[0].bars;
         // The moved cut lands on a second bar on o1. Bar 1's leftover is set to what it now
         // leaves, so coverage and bar 1 pass and only bar 2 fails.
         Cut moved = bars[1].cuts.back();
         bars[1].cuts.pop_back();
         bars[1].leftover = LeftoverOffcut{"7/EX-100/white/1", 2'980'343'145};
         bars.push_back(BarPlan{SourceOffcut{"o1", 2100 * mm}, {moved}, LeftoverNone{}});
       },
       3, g, "bar 2: offcut o1 is used twice"},
      {"offcut length",
       [](Job &, Plan &p) {
         p.groups[0].bars[0].source = SourceOffcut{"o1", 2200 * mm};
       },
       8, g, "bar 0: offcut o1 is listed as 2200000000, stock says 2100000000"},
      {"cut label", [](Job &, Plan &p) { p.groups[0].bars[1].cuts[0].label = "X"; }, 9, g,
       "bar 1: cut 1#0 differs from its demand"},
      {"no kerf",
       [](Job &j, Plan &p) {
         // The cut's angle follows the demand's so the cut still matches, letting the kerf check
         // be reached.
         j.demands[1].start_angle = angle("95");
         p.groups[0].bars[1].cuts[0].start = "95";
       },
       2, g, "bar 1: an end angle has no kerf along the bar"},
      {"does not fit", [](Job &, Plan &p) { p.groups[0].bars[1].source = SourceNew{3000 * mm}; }, 2,
       g, "bar 1: the pieces do not fit the source"},
      {"leftover kind", [](Job &, Plan &p) { p.groups[0].bars[0].leftover = LeftoverNone{}; }, 4, g,
       "bar 0: leftover should be Scrap { length: 86000000 }"},
      {"offcut name",
       [](Job &, Plan &p) {
         // Offcut ids carry the bar's position, so bar 1's must end in /1.
         std::get<LeftoverOffcut>(p.groups[0].bars[1].leftover).id = "7/EX-100/white/0";
       },
       4, g, "bar 1: leftover should be Offcut { id: \"7/EX-100/white/1\", length: 976343145 }"},
      {"totals", [](Job &, Plan &p) { p.groups[0].totals.scrap += 1; }, 5, g,
       "totals do not recompute"},
      {"bound", [](Job &, Plan &p) { p.groups[0].lower_bound.bars = 0; }, 5, g,
       "lower bound does not recompute"},
      {"quality",
       [](Job &, Plan &p) {
         p.groups[0].quality = QualityGap{1, 0};
       },
       6, g, "quality is not supported by the proof flag and the lower bound"},
      {"refused bars", [](Job &, Plan &p) { p.groups[1].bars = p.groups[0].bars; }, 11, r,
       "a refused group must have no bars and empty totals"},
      {"refused proven", [](Job &, Plan &p) { p.groups[1].proven = true; }, 11, r,
       "a refused group must be unproven, `Refused` and have lower bound 0/0"},
      {"refusal untrue",
       [](Job &, Plan &p) { p.groups[1].errors = {labelled(OptIssueCode::overflow, "R")}; }, 11, r,
       "E_OVERFLOW is not true of the job"},
      {"depth refusal untrue",
       [](Job &, Plan &p) {
         // R is long-point with square ends, so nothing needs depth; an overflow refusal fails
         // too, because R's kerf is known.
         p.groups[1].errors = {labelled(OptIssueCode::needs_profile_depth, "R")};
       },
       11, r, "E_NEEDS_PROFILE_DEPTH is not true of the job"},
      {"depth refusal true",
       [](Job &j, Plan &p) {
         // Short-point with a 45 end makes R need the depth, so the same refusal is true and the
         // plan passes.
         j.demands[2].convention = CutConvention::short_point;
         j.demands[2].end_angle = angle("45");
         p.groups[1].errors = {labelled(OptIssueCode::needs_profile_depth, "R")};
       },
       0, "", ""},
      {"unlabelled refusal",
       [](Job &, Plan &p) { p.groups[1].errors = {make_issue(OptIssueCode::piece_too_long)}; }, 11,
       r, "E_PIECE_TOO_LONG is not true of the job"},
      // Offcuts do not count here: without a bar length the piece is too long.
      {"too long ignores offcuts",
       [](Job &, Plan &p) { p.groups[1].errors = {labelled(OptIssueCode::piece_too_long, "R")}; },
       0, "", ""},
      {"complete", [](Job &, Plan &p) { p.complete = true; }, 12, "",
       "`complete` does not match the groups' errors"},
      {"broken group before complete",
       [](Job &, Plan &p) {
         // Group checks come before complete, so the totals failure is reported instead of
         // invariant 12.
         p.complete = true;
         p.groups[0].totals.scrap += 1;
       },
       5, g, "totals do not recompute"},
  };
  const Job job = checked_job();
  // The asserted shape, two groups and two bars in the first, is what the indices in the mutations
  // rely on.
  auto made = optimize_job(job, core::make_cancel_flag());
  ASSERT_TRUE(made);
  ASSERT_EQ(made->groups.size(), 2u);
  ASSERT_EQ(made->groups[0].bars.size(), 2u);
  for (const Mutation &m : mutations) {
    Job mutated_job = job;
    Plan mutated = *made;
    m.mutate(mutated_job, mutated);
    const auto issue = check_plan(mutated_job, mutated);
    if (m.invariant == 0) {
      EXPECT_EQ(issue, std::nullopt) << m.name;
      continue;
    }
    ASSERT_TRUE(issue) << m.name;
    // Every failure is expected with params holding exactly the invariant number and the detail.
    OptIssue expected = make_issue(OptIssueCode::plan_invariant, m.path);
    expected.params = {{"invariant", std::to_string(m.invariant)}, {"detail", m.detail}};
    EXPECT_EQ(*issue, expected) << m.name;
  }
}

TEST(CheckPlan, AnInvalidJobGivesItsFirstIssue) {
  Job job = checked_job();
  // Validation fails on the 300-character id, and that issue comes back although the plan is
  // empty.
  job.id = std::string(300, 'x');
  const auto issue = check_plan(job, Plan{});
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, OptIssueCode::text_too_long);
  EXPECT_EQ(issue->path, "id");
}

TEST(AssembleGroupBars, OrdersOffcutsThenNewBarsAndRenamesOffcuts) {
  // s2 is listed first, yet s1's bar is expected first: offcut bars follow their position in the
  // validated group's stock.
  Job job = job_with({demand("A", 100 * mm, 4)}, {6000 * mm, 6500 * mm},
                     {{"s2", nm(900 * mm)}, {"s1", nm(1000 * mm)}});
  auto normalized = validate_job(job);
  ASSERT_TRUE(normalized);
  const JobGroup &group = normalized->groups[0];
  const auto cut = [](std::uint64_t instance) {
    return Cut{0, instance, "A", 100 * mm, "90", "90", CutConvention::long_point};
  };
  const auto offcut = [](std::string id) { return LeftoverOffcut{std::move(id), 1}; };
  std::vector<BarPlan> bars = {
      BarPlan{SourceNew{6500 * mm}, {cut(0)}, offcut("a")},
      BarPlan{SourceOffcut{"s2", 900 * mm}, {cut(1)}, offcut("b")},
      BarPlan{SourceNew{6000 * mm}, {cut(2)}, LeftoverScrap{1}},
      BarPlan{SourceOffcut{"s1", 1000 * mm}, {cut(3)}, offcut("c")},
  };
  const auto ordered = assemble_group_bars(group, bars, "J");
  std::vector<std::uint64_t> instances;
  for (const BarPlan &bar : ordered) {
    instances.push_back(bar.cuts[0].instance);
  }
  // Offcut bars come first, then new bars by length, 6000 before 6500.
  EXPECT_EQ(instances, (std::vector<std::uint64_t>{3, 1, 2, 0}));
  EXPECT_EQ(ordered[0].leftover, Leftover{offcut("J/EX-100/white/0")});
  EXPECT_EQ(ordered[1].leftover, Leftover{offcut("J/EX-100/white/1")});
  // Scrap stays as it was, and offcut ids take their bar's final index, so no id ends in /2.
  EXPECT_EQ(ordered[2].leftover, Leftover{LeftoverScrap{1}});
  EXPECT_EQ(ordered[3].leftover, Leftover{offcut("J/EX-100/white/3")});
  // Reassembling the ordered bars changes neither their order nor their ids.
  EXPECT_EQ(assemble_group_bars(group, ordered, "J"), ordered);
}

} // namespace
} // namespace tobrek::opt
