/*
 * Exercises validate_job, job_issues and demands_from_pieces with gtest, on jobs built by the
 * shared test helpers. The tests fix the exact order in which validation reports issues and show
 * that it keeps checking after a limit is hit. They also cover how normalisation groups, sorts,
 * deduplicates and numbers demands and stock, that an obtuse end angle passes validation with its
 * kerf unknown, and how a calculated construction becomes demands.
 */
#include "opt/job.hpp"

#include "opt/testdata/support.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

OptIssue issue(OptIssueCode code, std::string path,
               std::map<std::string, std::string> params = {}) {
  return OptIssue{code, std::move(path), std::move(params)};
}

// A valid job gives an empty list, so each test compares issues alone.
std::vector<OptIssue> issues_of(const Job &job) {
  auto result = validate_job(job);
  return result ? std::vector<OptIssue>{} : result.error();
}

// Every part of the job carries a fault, and the expected list fixes the order: job id, settings,
// each demand in turn (label, group colour, convention, length), the piece total, then each stock
// group's bar lengths and offcuts. The piece total is 1 + 0 + 6000 + 6000 = 12001, above 10000,
// and is reported after the demands' own checks.
TEST(ValidateJob, ReportsEveryFaultInStepOrder) {
  Job job =
      job_with({demand(std::string(257, 'x'), -5, 1, "90", "45", CutConvention::square),
                demand("half", 1, 0), demand("ok", 6 * mm, 6000), demand("ok2", 6 * mm, 6000)},
               {});
  job.id = std::string(257, 'i');
  job.settings.end_trim = max_setting_nm + 1;
  job.demands[1].length = LengthRatio{1, 2};
  job.demands[0].group.colour = std::string(300, 'c');
  GroupStock &stock = job.stock[{"EX-100", "white"}];
  stock.bar_lengths = {nm(6000 * mm), LengthRatio{7, 2}};
  // The second offcut repeats id "a", which is reported before its negative length; the third id
  // is one byte over the limit.
  stock.offcuts = {{"a", nm(500 * mm)}, {"a", nm(-1)}, {std::string(257, 'o'), nm(1)}};
  const std::vector<OptIssue> expected = {
      issue(OptIssueCode::text_too_long, "id", {{"limit", "256"}}),
      issue(OptIssueCode::length_out_of_range, "settings.end_trim", {{"value", "1000000000001"}}),
      issue(OptIssueCode::text_too_long, "demands[0].label", {{"limit", "256"}}),
      issue(OptIssueCode::text_too_long, "demands[0].group.colour", {{"limit", "256"}}),
      issue(OptIssueCode::needs_profile_depth, "demands[0].convention"),
      issue(OptIssueCode::length_not_whole_nm, "demands[0].length", {{"value", "-5"}}),
      issue(OptIssueCode::length_not_whole_nm, "demands[1].length", {{"value", "1/2"}}),
      issue(OptIssueCode::too_many_items, "demands", {{"limit", "10000"}}),
      issue(OptIssueCode::length_not_whole_nm, "stock[EX-100/white].bar_lengths[1]",
            {{"value", "7/2"}}),
      issue(OptIssueCode::duplicate_id, "stock[EX-100/white].offcuts[1].id"),
      issue(OptIssueCode::length_not_whole_nm, "stock[EX-100/white].offcuts[1].length",
            {{"value", "-1"}}),
      issue(OptIssueCode::text_too_long, "stock[EX-100/white].offcuts[2].id", {{"limit", "256"}}),
  };
  EXPECT_EQ(issues_of(job), expected);
}

// Hitting a count limit does not skip the entries: 4097 demands (over 4096) are reported first,
// and the last label is still checked at its own index. Quantity 0 keeps the piece total from
// adding a third issue.
TEST(ValidateJob, ListLimitsStillCheckEveryEntry) {
  Job job = job_with({}, {});
  for (int i = 0; i < 4097; ++i) {
    job.demands.push_back(demand("d", mm, 0));
  }
  job.demands.back().label = std::string(257, 'x');
  const auto issues = issues_of(job);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0], issue(OptIssueCode::too_many_items, "demands", {{"limit", "4096"}}));
  EXPECT_EQ(issues[1],
            issue(OptIssueCode::text_too_long, "demands[4096].label", {{"limit", "256"}}));

  Job stocked = job_with({demand("d", mm, 1)}, std::vector<std::int64_t>(33, 6000 * mm));
  // The empty ids repeat, so duplicate-id issues follow the two count issues; only the first two
  // are pinned.
  stocked.stock.begin()->second.offcuts.assign(1001, StockOffcut{"", nm(1)});
  const auto stock_issues = issues_of(stocked);
  ASSERT_GE(stock_issues.size(), 2u);
  EXPECT_EQ(stock_issues[0], issue(OptIssueCode::too_many_items, "stock[EX-100/white].bar_lengths",
                                   {{"limit", "32"}}));
  EXPECT_EQ(stock_issues[1], issue(OptIssueCode::too_many_items, "stock[EX-100/white].offcuts",
                                   {{"limit", "1000"}}));

  // Each demand has its own profile, so 1025 groups exceed 1024; a job with no stock raises
  // nothing else.
  Job many_groups;
  for (int i = 0; i < 1025; ++i) {
    many_groups.demands.push_back(
        demand("d", mm, 1, "90", "90", CutConvention::long_point, {std::to_string(i), "c"}));
  }
  EXPECT_EQ(issues_of(many_groups),
            std::vector{issue(OptIssueCode::too_many_items, "groups", {{"limit", "1024"}})});
}

// The empty-colour group sorts before "white" and, having no stock, gets no bar lengths. The
// zero-quantity demand is dropped. Stock of a profile no demand uses is neither checked nor
// grouped, though its 100 bar lengths of 1/3 nm would fail.
TEST(ValidateJob, NormalisesGroupsDemandsAndStock) {
  Job job = job_with(
      {demand("b", 2 * mm, 1, "45", "90"), demand("a", 2 * mm, 1, "45.0", "90"),
       demand("c", 3 * mm, 2), demand("zero", 9 * mm, 0), demand("long", 2 * mm, 1, "30", "90"),
       demand("other", mm, 1, "90", "90", CutConvention::long_point, {"EX-100", ""})},
      {6000 * mm, 3000 * mm, 6000 * mm},
      {{"b", nm(500 * mm)}, {"a", nm(500 * mm)}, {"c", nm(800 * mm)}});
  // 6/3 nm reduces to a whole 2 nm, so this demand passes and sorts last as the shortest.
  job.demands[4].length = LengthRatio{6, 3};
  job.stock[{"UNUSED", "x"}].bar_lengths.assign(100, LengthRatio{1, 3});
  auto normalized = validate_job(job);
  ASSERT_TRUE(normalized);
  ASSERT_EQ(normalized->groups.size(), 2u);
  EXPECT_EQ(normalized->groups[0].key, (GroupKey{"EX-100", ""}));
  EXPECT_TRUE(normalized->groups[0].bar_lengths.empty());
  const JobGroup &group = normalized->groups[1];
  std::vector<std::string> labels;
  for (const DemandRecord &record : group.demands) {
    labels.push_back(record.label);
    EXPECT_EQ(record.index, labels.size() - 1);
  }
  // Length descending, then start angle by value and by text ("45" < "45.0"); 6/3 nm is 2 nm.
  EXPECT_EQ(labels, (std::vector<std::string>{"c", "b", "a", "long"}));
  EXPECT_EQ(group.demands[3].length, 2u);
  // At 30 degrees the 4,000,000 nm kerf takes 8,000,001 nm along the bar, the figure the kerf
  // table pins; the square end keeps the plain kerf.
  EXPECT_EQ(group.demands[3].start_kerf, 8'000'001u);
  EXPECT_EQ(group.demands[3].end_kerf, 4'000'000u);
  EXPECT_TRUE(group.demands[3].kerf_known);
  EXPECT_EQ(group.bar_lengths, (std::vector<std::uint64_t>{3000 * mm, 6000 * mm}));
  std::vector<std::string> offcuts;
  for (const GroupOffcut &offcut : group.offcuts) {
    offcuts.push_back(offcut.id);
  }
  // The 800 mm offcut leads; the two 500 mm ones tie and fall back to id bytes, a before b.
  EXPECT_EQ(offcuts, (std::vector<std::string>{"c", "a", "b"}));
}

// A 95 degree end angle is not a validation fault: the demand passes with kerf_known false and is
// refused later by demand_stock_issues.
TEST(ValidateJob, AnglesAboveSquareOnlyLeaveTheKerfUnknown) {
  Job job = job_with({demand("obtuse", mm, 1, "90", "95"),
                      demand("longpoint", mm, 1, "90", "45", CutConvention::long_point)},
                     {6000 * mm});
  auto normalized = validate_job(job);
  ASSERT_TRUE(normalized);
  EXPECT_FALSE(normalized->groups[0].demands[1].kerf_known);
}

// The lone demand is checked as demands[0], so paths and the piece limit match validate_job: a
// 257-byte label and 10001 pieces give two issues.
TEST(JobIssues, ChecksOneDemandAlone) {
  const GroupKey key{"P", "C"};
  auto ok = job_issues(key, "A1", nm(mm), angle("90"), angle("45"), CutConvention::long_point, 3);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->label, "A1");
  EXPECT_EQ(ok->quantity, 3u);
  auto bad = job_issues(key, std::string(257, 'l'), nm(mm), angle("90"), angle("90"),
                        CutConvention::square, 10'001);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            (std::vector{issue(OptIssueCode::text_too_long, "demands[0].label", {{"limit", "256"}}),
                         issue(OptIssueCode::too_many_items, "demands", {{"limit", "10000"}})}));
}

// Labels join prefix and name with an en dash, and quantities are multiplied (2 × 3 = 6);
// UINT64_MAX × 3 stays UINT64_MAX rather than wrapping.
TEST(DemandsFromPieces, MapsProfilesAndMultipliesQuantities) {
  const std::vector<ProfileCut> pieces = {
      {"Frame", "p1", nm(mm), angle("45"), angle("45"), 2, CutConvention::long_point},
      {"Sash", "p2", nm(mm), angle("90"), angle("90"), UINT64_MAX, CutConvention::square},
  };
  const ProfileMapping map = [](const std::string &id) -> std::optional<GroupKey> {
    if (id == "p1" || id == "p2") {
      return GroupKey{"10" + id, "RAL"};
    }
    return std::nullopt;
  };
  auto demands = demands_from_pieces(pieces, "12", 3, map);
  ASSERT_TRUE(demands);
  ASSERT_EQ(demands->size(), 2u);
  EXPECT_EQ((*demands)[0].label, "12 \u2013 Frame");
  EXPECT_EQ((*demands)[0].quantity, 6u);
  EXPECT_EQ((*demands)[0].group, (GroupKey{"10p1", "RAL"}));
  EXPECT_EQ((*demands)[1].quantity, UINT64_MAX);

  // A mapped piece does not save the construction: p9 gives one issue with an empty path, naming
  // the profile.
  auto unmapped = demands_from_pieces(
      {pieces[0], {"Glass bead", "p9", nm(mm), angle("90"), angle("90"), 1, CutConvention::square}},
      "12", 1, map);
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error(), issue(OptIssueCode::profile_unmapped, "", {{"profile", "p9"}}));
}

} // namespace
} // namespace tobrek::opt
