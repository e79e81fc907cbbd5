/*
 * Tests the pack helpers that turn plan data into printable cut rows. whole_mm_text shows
 * millionths of a millimetre as whole millimetres, and role_display_name picks a role name by
 * document language. collect_pack_cut_rows merges an optimiser group's cuts into sorted rows with
 * indicators, and next_pack_cut_group renames roles and rewrites leftover lengths in a cut-view
 * group. Every pack call reads the PackContext built by context(). A construction, profile or
 * label that context cannot resolve fails with plan_corrupt_error for its plan_id 7.
 */
#include "cutting/pack_rows.hpp"

#include <gtest/gtest.h>

#include "cutting/testdata/plans.hpp"

namespace tobrek::app::cutting {
namespace {

using namespace testdata;
using opt::BarPlan;
using opt::CutConvention;
using opt::LeftoverNone;
using opt::LeftoverScrap;
using opt::SourceNew;

// Lengths are millionths of a millimetre and the text truncates: 1'999'999 gives "1" and
// 25'500'000 gives "25". Any non-zero value below 1'000'000 gives "< 1", while 0 stays "0".
// UINT64_MAX divided by 1'000'000 is 18446744073709.55…, so the largest input still gives plain
// digits.
TEST(WholeMmText, TruncatesAndShowsUnderOneMillimetreAsSuch) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0"},
      {1, "< 1"},
      {400'000, "< 1"},
      {999'999, "< 1"},
      {1'000'000, "1"},
      {1'999'999, "1"},
      {25'500'000, "25"},
      {6'500'000'000, "6500"},
      {UINT64_MAX, "18446744073709"},
  };
  for (const auto &[nm, text] : cases)
    EXPECT_EQ(whole_mm_text(nm), text) << nm;
}

// Each RoleNames holds three texts. "fr" picks the first, "ar" the second, and any other language,
// even the upper-case "FR", gets the third. A role id missing from the map, here "sash", comes
// back unchanged.
TEST(RoleDisplayName, PicksTheDocumentLanguageAndFallsBackToTheRoleId) {
  const std::map<std::string, RoleNames> names{{"frame", {"dormant", "إطار", "frame EN"}}};
  EXPECT_EQ(role_display_name("fr", names, "frame"), "dormant");
  EXPECT_EQ(role_display_name("ar", names, "frame"), "إطار");
  EXPECT_EQ(role_display_name("en", names, "frame"), "frame EN");
  EXPECT_EQ(role_display_name("FR", names, "frame"), "frame EN");
  EXPECT_EQ(role_display_name("fr", names, "sash"), "sash");
}

// Constructions 12 and 14 both carry the code A1, and construction 13 has no role names, so its
// roles show as their ids. The single profile "1" is the only one a group may use.
PackContext context(std::string language = "en") {
  PackContext ctx;
  ctx.plan_id = 7;
  ctx.language = std::move(language);
  ctx.position_codes = {{12, "A1"}, {13, "B2"}, {14, "A1"}};
  ctx.role_names = {{12, {{"frame", {"dormant", "إطار", "Frame"}}}},
                    {14, {{"frame", {"cadre", "x", "Outer frame"}}}}};
  ctx.profiles = {{"1", {"EX-100", "Example frame"}}};
  return ctx;
}

// The first bar's scrap is 6500 − 10 − 4400 − 16 = 2074 mm, where 4400 is its cuts 800 + 3 × 1200.
// The second bar ends with no leftover, so the group's scrap reads "2074". Rows sort by length
// descending. Among the 1200 mm rows, the A1 rows come before the B2 rows, and each code's rows
// follow the order listed in expected.
TEST(CollectPackCutRows, MergesIdenticalCutsLongestFirst) {
  const auto g = group(
      "1", "RAL 9016",
      {BarPlan{SourceNew{6500 * mm},
               {cut(12, "frame", 800 * mm), cut(12, "frame", 1200 * mm, "45", "90"),
                cut(12, "frame", 1200 * mm, "90", "90"), cut(14, "frame", 1200 * mm, "45", "90")},
               LeftoverScrap{6500 * mm - 10 * mm - 4400 * mm - 16 * mm}},
       BarPlan{SourceNew{6500 * mm},
               {cut(12, "frame", 1200 * mm, "45", "90"), cut(13, "sash", 1500 * mm),
                cut(13, "sash", 1200 * mm, "90", "90", CutConvention::long_point),
                cut(13, "sash", 1200 * mm, "90", "90", CutConvention::square)},
               LeftoverNone{}}});
  auto rows = collect_pack_cut_rows(context(), g);
  ASSERT_TRUE(rows) << store::fmt_app_error(rows.error());
  EXPECT_EQ(rows->profile, "1");
  EXPECT_EQ(rows->profile_code, "EX-100");
  EXPECT_EQ(rows->profile_name, "Example frame");
  EXPECT_EQ(rows->colour, "RAL 9016");
  EXPECT_FALSE(rows->refused);
  // cuts counts the 8 cuts before merging, while rows holds the 6 merged lines.
  EXPECT_EQ(rows->cuts, 8u);
  // Constructions 12 and 14 share the code A1: their equal cuts merge, with
  // the role name of the first cut's construction.
  const std::vector<CutRow> expected{
      {"B2", "sash", 1, "1500", "90", "90", "square"},
      {"A1", "Frame", 3, "1200", "45", "90", "square"},
      {"A1", "Frame", 1, "1200", "90", "90", "square"},
      {"B2", "sash", 1, "1200", "90", "90", "long_point"},
      {"B2", "sash", 1, "1200", "90", "90", "square"},
      {"A1", "Frame", 1, "800", "90", "90", "square"},
  };
  EXPECT_EQ(rows->rows, expected);

  // The indicators are the cut view's, scrap and lower bound in whole mm.
  EXPECT_EQ(rows->kpi.scrap_mm, "2074");
  EXPECT_EQ(rows->kpi.new_bar_count, 2u);
  EXPECT_TRUE(rows->kpi.angled);

  // The merged A1 row takes construction 12's French name because its first cut comes from
  // construction 12.
  auto fr = collect_pack_cut_rows(context("fr"), g);
  ASSERT_TRUE(fr);
  EXPECT_EQ(fr->rows[1].role, "dormant");
}

// A group with any error is refused. The call still succeeds, with no rows, no cuts and zero
// scrap.
TEST(CollectPackCutRows, ARefusedGroupHasNoRows) {
  auto g = group("1", "", {});
  g.errors.push_back(opt::OptIssue{});
  auto rows = collect_pack_cut_rows(context(), g);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->refused);
  EXPECT_EQ(rows->cuts, 0u);
  EXPECT_TRUE(rows->rows.empty());
  EXPECT_EQ(rows->kpi.scrap_mm, "0");

  // Under a millimetre of scrap or bound is shown as such.
  auto small = group("1", "", {});
  small.totals.scrap = 400'000;
  small.lower_bound.length = 1'999'999;
  auto kpi = collect_pack_cut_rows(context(), small).value().kpi;
  EXPECT_EQ(kpi.scrap_mm, "< 1");
  EXPECT_EQ(kpi.lower_bound_mm, "1");
}

// The labels use a hyphen instead of the dash, a construction (99) the context lacks, and a
// leading zero. Each one fails with the plan's corrupt error, as does profile "2", which is absent
// from ctx.profiles.
TEST(CollectPackCutRows, AnUnreadableLabelOrUnknownConstructionOrProfileFailsThePack) {
  const auto corrupt = store::plan_corrupt_error(7);
  for (const std::string label : {"12 - frame", "99 \u2013 frame", "012 \u2013 frame"}) {
    auto g = group("1", "", {BarPlan{SourceNew{6500 * mm}, {cut(12, "f", mm)}, LeftoverNone{}}});
    g.bars[0].cuts[0].label = label;
    EXPECT_EQ(collect_pack_cut_rows(context(), g).error(), corrupt) << label;
  }
  EXPECT_EQ(collect_pack_cut_rows(context(), group("2", "", {})).error(), corrupt);
}

// Piece segments get their role renamed through the construction's names: construction 12's
// "frame" becomes "dormant" in French, and construction 13's "sash" stays as it is. The scrap and
// offcut segments have their millimetre text rebuilt from the length text: "400000" becomes "< 1"
// and "+25500000" becomes "25". The kerf segment keeps "0.004".
TEST(NextPackCutGroup, NamesTheRolesAndShowsLeftoversInWholeMillimetres) {
  SegmentView piece{opt::SegmentKind::piece,
                    0,
                    1,
                    "0",
                    "1000000",
                    "1",
                    PieceRef{1, 12, "A1", "frame", "90", "90", "square"},
                    std::nullopt};
  SegmentView other{opt::SegmentKind::piece,
                    0,
                    1,
                    "0",
                    "1000000",
                    "1",
                    PieceRef{2, 13, "B2", "sash", "90", "90", "square"},
                    std::nullopt};
  SegmentView scrap{
      opt::SegmentKind::scrap, 0, 0, "0", "400000", "0.4", std::nullopt, std::nullopt};
  SegmentView offcut{opt::SegmentKind::offcut, 0, 25500, "0", "+25500000", "25.5", std::nullopt,
                     OffcutRef{"7-1", true}};
  SegmentView kerf{opt::SegmentKind::kerf, 0, 4, "0", "4000", "0.004", std::nullopt, std::nullopt};
  BarView bar{1, {"new", std::nullopt}, 0, "0", "0", {piece, other, scrap, offcut, kerf}};
  GroupBars group{3, "1", "RAL 9016", {bar}};

  auto packed = next_pack_cut_group(context("fr"), group);
  ASSERT_TRUE(packed) << store::fmt_app_error(packed.error());
  EXPECT_EQ(packed->group, 3u);
  EXPECT_EQ(packed->profile_code, "EX-100");
  EXPECT_EQ(packed->profile_name, "Example frame");
  const auto &segments = packed->bars[0].segments;
  EXPECT_EQ(segments[0].piece->role, "dormant");
  EXPECT_EQ(segments[1].piece->role, "sash");
  EXPECT_EQ(segments[2].len_mm, "< 1");
  EXPECT_EQ(segments[3].len_mm, "25");
  EXPECT_EQ(segments[4].len_mm, "0.004");

  // Leftover texts with a sign; anything else than a sign and digits fails.
  const std::pair<std::string, std::optional<std::string>> texts[] = {
      {"-400000", "0"},      {"-1500000", "-1"},   {"+0", "0"},
      {"4e5", std::nullopt}, {"", std::nullopt},   {"+-5", std::nullopt},
      {"--5", std::nullopt}, {" 5", std::nullopt}, {"18446744073709551616", std::nullopt}};
  for (const auto &[text, whole] : texts) {
    // Each case works on a fresh copy, so one case's text never reaches the next.
    auto changed = group;
    changed.bars[0].segments[2].len_nm = text;
    auto result = next_pack_cut_group(context(), changed);
    if (whole)
      EXPECT_EQ(result.value().bars[0].segments[2].len_mm, *whole) << text;
    else
      EXPECT_EQ(result.error(), store::plan_corrupt_error(7)) << text;
  }
  auto bad = group;
  bad = group;
  bad.profile = "2";
  EXPECT_EQ(next_pack_cut_group(context(), bad).error(), store::plan_corrupt_error(7));
}

} // namespace
} // namespace tobrek::app::cutting
