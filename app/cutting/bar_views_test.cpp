/*
 * Checks split_cut_label against a table of labels, then lays out hand-made plans with
 * lay_out_plan_bars and compares every segment, bar number, source and offcut code. render turns
 * each segment into one text line, so a whole bar compares as a vector of strings. row wraps a
 * plan in a PlanRow with id 7 and the test snapshot; the id reappears as plan_id and as the prefix
 * of the offcut codes. A final table lists plans, snapshots and group indices that must be
 * refused, each with the exact error expected.
 */
#include "cutting/bar_views.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cutting/testdata/plans.hpp"

namespace tobrek::app::cutting {
namespace {

using namespace testdata;
using opt::BarPlan;
using opt::LeftoverNone;
using opt::LeftoverOffcut;
using opt::LeftoverScrap;
using opt::SourceNew;
using opt::SourceOffcut;

// The id must fit in int64: 9223372036854775807 is accepted and one more is refused. The separator
// must be exactly space, EN DASH, space, with nothing before the digits.
TEST(SplitCutLabel, ReadsOnlyAPlainConstructionIdBeforeTheFirstSeparator) {
  struct Case {
    std::string label;
    std::optional<CutLabel> expected;
  };
  const Case cases[] = {
      {"12 \u2013 frame_top", CutLabel{12, "frame_top"}},
      // The role keeps every later separator.
      {"12 \u2013 sash \u2013 left", CutLabel{12, "sash \u2013 left"}},
      {"12 \u2013 ", CutLabel{12, ""}},
      {"9223372036854775807 \u2013 x", CutLabel{9223372036854775807, "x"}},
      {"0 \u2013 x", std::nullopt},
      {"012 \u2013 x", std::nullopt},
      {"+12 \u2013 x", std::nullopt},
      {"-12 \u2013 x", std::nullopt},
      {"12 - x", std::nullopt},
      {"12 \u2013x", std::nullopt},
      {"12\u2013 x", std::nullopt},
      {" 12 \u2013 x", std::nullopt},
      {"\u2013 x", std::nullopt},
      {" \u2013 x", std::nullopt},
      {"9223372036854775808 \u2013 x", std::nullopt},
      {"1e3 \u2013 x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split_cut_label(c.label), c.expected) << c.label;
}

// Setting released_at is what turns the reply's released flag on and drops the "?" from offcut
// codes. Resetting parsed on the result is how a test makes a plan of another version.
PlanRow row(const opt::Plan &plan, std::string snapshot_text = snapshot(), bool released = false) {
  PlanRow r;
  r.id = 7;
  r.snapshot = std::move(snapshot_text);
  r.plan = opt::plan_to_json(plan);
  r.snapshot_format = 1;
  r.optimizer_version = "0.2.0";
  if (released)
    r.released_at = "2025-03-01T11:00:00+01:00";
  r.parsed = plan;
  return r;
}

// "kind startUm+lenUm lenMm", then "#n construction position role angles
// convention" for a piece and "->code" ("?" when provisional) for an offcut.
std::vector<std::string> render(const BarView &bar) {
  // Segments come out in bar order. The piece and offcut parts are appended only when the segment
  // carries them.
  std::vector<std::string> out;
  for (const auto &s : bar.segments) {
    std::string line =
        fmt::format("{} {}+{} {}", core::enum_name(s.kind), s.start_um, s.len_um, s.len_mm);
    if (s.piece)
      line += fmt::format(" #{} {} {} {} {}/{} {}", s.piece->n, s.piece->construction,
                          s.piece->position, s.piece->role, s.piece->start_angle,
                          s.piece->end_angle, s.piece->convention);
    if (s.offcut)
      line += fmt::format(" ->{}{}", s.offcut->code, s.offcut->provisional ? "?" : "");
    out.push_back(std::move(line));
  }
  return out;
}

// Two groups: one holds a new bar and an offcut bar, the other a single new bar. Both leftovers
// are written as "o1" in the plan, yet they are drawn with numbers that run on through the plan.
TEST(LayOutPlanBars, DrawsEveryGroupWithTheSnapshotsCodesAndThePlanWideOffcutNumbers) {
  const auto stored = plan({
      group("1", "",
            {BarPlan{SourceNew{6500 * mm},
                     {cut(12, "frame_top", 3000 * mm), cut(13, "frame_side", 2000 * mm)},
                     LeftoverScrap{1482 * mm}},
             BarPlan{SourceOffcut{"M12", 2000 * mm},
                     {cut(12, "mullion", 1500 * mm, "45", "90", opt::CutConvention::long_point)},
                     LeftoverOffcut{"o1", 2000 * mm - 10 * mm - 1500 * mm - 4 * mm - 1'656'855}}}),
      group("2", "RAL 9016",
            {BarPlan{SourceNew{6000 * mm},
                     {cut(13, "sash", 5000 * mm)},
                     LeftoverOffcut{"o1", 986 * mm}}}),
  });
  // With no group index, every group is laid out in plan order, and each keeps its index.
  auto bars = lay_out_plan_bars(row(stored), std::nullopt);
  ASSERT_TRUE(bars) << store::fmt_app_error(bars.error());
  EXPECT_EQ(bars->plan_id, 7);
  EXPECT_FALSE(bars->released);
  ASSERT_EQ(bars->groups.size(), 2u);

  const GroupBars &first = bars->groups[0];
  EXPECT_EQ(first.group, 0u);
  EXPECT_EQ(first.profile, "1");
  EXPECT_EQ(first.colour, "");
  ASSERT_EQ(first.bars.size(), 2u);
  // The 6500 mm new bar: its micrometre lengths add up to the bar's.
  EXPECT_EQ(first.bars[0].number, 1u);
  EXPECT_EQ(first.bars[0].source, (SourceView{"new", std::nullopt}));
  EXPECT_EQ(first.bars[0].length_um, 6'500'000u);
  // 10 + 3000 + 4 + 2000 + 4 + 1482 = 6500 mm. Each segment starts where the previous one ends. A1
  // and B2 are the position codes the default snapshot gives constructions 12 and 13.
  EXPECT_EQ(render(first.bars[0]),
            (std::vector<std::string>{
                "start_trim 0+10000 10",
                "piece 10000+3000000 3000 #1 12 A1 frame_top 90/90 square",
                "kerf 3010000+4000 4",
                "piece 3014000+2000000 2000 #2 13 B2 frame_side 90/90 square",
                "kerf 5014000+4000 4",
                "scrap 5018000+1482000 1482",
            }));
  EXPECT_EQ(first.bars[1].number, 2u);
  EXPECT_EQ(first.bars[1].source, (SourceView{"offcut", "M12"}));
  // The offcut's micrometres run from boundary 1515656 to 2000000, which makes 484344. Flooring
  // its own length of 484.343145 mm would give 484343, so each length is the difference of the
  // boundaries. The draft's code "7-1?" is marked provisional.
  EXPECT_EQ(render(first.bars[1]), (std::vector<std::string>{
                                       "start_trim 0+10000 10",
                                       "kerf 10000+1656 1.656855",
                                       "piece 11656+1500000 1500 #1 12 A1 mullion 45/90 long_point",
                                       "kerf 1511656+4000 4",
                                       "offcut 1515656+484344 484.343145 ->7-1?",
                                   }));
  // Offcut numbers run on across groups.
  const GroupBars &second = bars->groups[1];
  EXPECT_EQ(second.group, 1u);
  EXPECT_EQ(second.colour, "RAL 9016");
  // The second group's "o1" becomes 7-2 because the first group already used 7-1.
  EXPECT_EQ(render(second.bars[0]).back(), "offcut 5014000+986000 986 ->7-2?");

  // One group alone keeps its index, its bar numbers and its plan-wide codes.
  auto only = lay_out_plan_bars(row(stored, snapshot(), true), 1);
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->released);
  ASSERT_EQ(only->groups.size(), 1u);
  EXPECT_EQ(only->groups[0].group, 1u);
  EXPECT_EQ(render(only->groups[0].bars[0]).back(), "offcut 5014000+986000 986 ->7-2");
}

// Boundaries not in whole micrometres are rounded down, and each length is
// the difference of the rounded boundaries.
TEST(LayOutPlanBars, MicrometresComeFromTheRoundedDownBoundaries) {
  // The bar is 10 mm with a start trim of 1999 nm. The piece runs from nm 1999 to 5001, which is 1
  // to 5 µm after rounding down, so len_um is 4 although its 3002 nm alone would floor to 3. The
  // kerf then starts at 5 µm, and the four lengths still add up to 10000 µm.
  const auto stored = plan({group("1", "",
                                  {BarPlan{SourceNew{10 * mm},
                                           {cut(12, "x", 3002)},
                                           LeftoverScrap{10 * mm - 5001 - 4 * mm}}})});
  const std::string settings =
      R"({"end_trim":"0mm","kerf":"4mm","min_offcut":"300mm","start_trim":"0.001999mm"})";
  auto bars = lay_out_plan_bars(row(stored, snapshot("[]", "[]", settings)), std::nullopt);
  ASSERT_TRUE(bars) << store::fmt_app_error(bars.error());
  const auto &segments = bars->groups[0].bars[0].segments;
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1].start_nm, "1999");
  EXPECT_EQ(segments[1].len_nm, "3002");
  EXPECT_EQ(segments[1].start_um, 1u);
  EXPECT_EQ(segments[1].len_um, 4u);
  EXPECT_EQ(segments[2].start_um, 5u);
  std::uint64_t um = 0;
  for (const auto &s : segments)
    um += s.len_um;
  EXPECT_EQ(um, 10'000u);
}

// Errors for a snapshot or a bar that cannot be read carry only the plan id. Errors for a piece
// also carry the offending label.
TEST(LayOutPlanBars, RefusesWhatCannotBeDrawn) {
  const auto good = plan({group(
      "1", "",
      {BarPlan{SourceNew{6500 * mm}, {cut(12, "frame", 3000 * mm)}, LeftoverScrap{3486 * mm}}})});
  const auto corrupt = store::plan_corrupt_error(7);
  const auto with_label = [&](std::string label) {
    return store::error_with_param(corrupt, "label", label);
  };
  const auto labelled = [&](std::string label) {
    auto p = good;
    p.groups[0].bars[0].cuts[0].label = std::move(label);
    return p;
  };
  const std::string no_kerf =
      R"({"end_trim":"0mm","kerf":null,"min_offcut":"300mm","start_trim":"10mm"})";
  struct Case {
    std::string name;
    PlanRow plan;
    std::optional<std::uint64_t> group;
    store::AppError error;
  };
  // A PlanRow without a parsed plan stands for a plan of another version and gives
  // E_PLAN_OUT_OF_DATE before anything else is read.
  PlanRow stale = row(good);
  stale.parsed.reset();
  const Case cases[] = {
      {"another version", stale, std::nullopt,
       store::coded_error(store::ErrorCode::E_PLAN_OUT_OF_DATE)},
      {"group out of range", row(good), 1,
       store::error_with_param(store::coded_error(store::ErrorCode::E_NOT_FOUND), "id", "1")},
      {"snapshot not JSON", row(good, "{"), std::nullopt, corrupt},
      {"kerf null", row(good, snapshot("[]", "[]", no_kerf)), std::nullopt, corrupt},
      {"no settings", row(good, R"({"constructions":[],"format":1})"), std::nullopt, corrupt},
      {"no constructions",
       row(good, R"({"format":1,"settings":{"end_trim":"0mm","kerf":"4mm","min_offcut":)"
                 R"("300mm","start_trim":"10mm"}})"),
       std::nullopt, corrupt},
      {"hyphen label", row(labelled("12 - frame")), std::nullopt, with_label("12 - frame")},
      {"zero label", row(labelled("0 \u2013 frame")), std::nullopt, with_label("0 \u2013 frame")},
      {"leading zero", row(labelled("012 \u2013 frame")), std::nullopt,
       with_label("012 \u2013 frame")},
      {"plus sign", row(labelled("+12 \u2013 frame")), std::nullopt,
       with_label("+12 \u2013 frame")},
      {"unknown construction", row(labelled("99 \u2013 frame")), std::nullopt,
       with_label("99 \u2013 frame")},
      {"pieces short of the bar end",
       row(plan({group(
           "1", "", {BarPlan{SourceNew{6500 * mm}, {cut(12, "f", 3000 * mm)}, LeftoverNone{}}})})),
       std::nullopt, corrupt},
  };
  // ASSERT_FALSE stops the whole test at the first case that lays out, so later cases go unchecked
  // until it is mended.
  for (const auto &c : cases) {
    auto bars = lay_out_plan_bars(c.plan, c.group);
    ASSERT_FALSE(bars) << c.name;
    EXPECT_EQ(bars.error(), c.error) << c.name << ": " << store::fmt_app_error(bars.error());
  }
}

} // namespace
} // namespace tobrek::app::cutting
