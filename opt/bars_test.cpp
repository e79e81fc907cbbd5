/*
 * Tests working bars, the group lower bound and bar_layout with worked numbers in nanometres,
 * where mm is 1,000,000 nm, as the 6,500,000,001 to "6500.000001" row shows. Group validates a
 * one-group job and builds a GroupContext over its first group. The figures below imply usual
 * settings of 10 mm trims at both ends, a 4 mm kerf and a 500 mm minimum offcut.
 */
#include "opt/bars.hpp"

#include "opt/bound.hpp"
#include "opt/layout.hpp"
#include "opt/testdata/support.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

// One group built from the given demands, with the usual settings unless told.
struct Group {
  // job is declared before ctx, so it is built first and the context's references into it point at
  // a live object.
  explicit Group(std::vector<Demand> demands, JobSettings settings = usual_settings(),
                 std::vector<std::int64_t> bars = {6000 * mm},
                 std::vector<StockOffcut> offcuts = {})
      : job(validate_job(
                job_with(std::move(demands), std::move(bars), std::move(offcuts), settings))
                .value()),
        ctx{job.groups.at(0), job.settings, expand_pieces(job.groups.at(0)), "J"} {}

  NormalizedJob job;
  GroupContext ctx;
};

// Piece positions 0 to n-1, in the order expand_pieces produced them.
std::vector<std::uint32_t> all_pieces(const GroupContext &ctx) {
  std::vector<std::uint32_t> ids(ctx.pieces.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    ids[i] = i;
  }
  return ids;
}

TEST(WorkingBars, SquarePiecesFillABarExactlyAndLeaveTheEndTrim) {
  // Usable 5,980 mm; three square pieces of 1,989.333… do not divide evenly,
  // so use 1,000 + 2,000 + 2,968 mm: effective total 4,980 + 3 × 4 = 5,980.
  const std::int64_t last = 2968 * mm;
  Group g({demand("a", 2000 * mm, 1), demand("b", 1000 * mm, 1), demand("c", last, 1)});
  WorkingBar bar = new_working_bar(6000 * mm);
  for (const std::uint32_t p : all_pieces(g.ctx)) {
    ASSERT_TRUE(bar_fits(g.ctx, bar, p));
    place_piece(g.ctx, bar, p);
  }
  // The length kept up piece by piece must equal a full recount: 10 + 5,968 + 4 + 4 + 4 = 5,990
  // mm.
  EXPECT_EQ(bar.laid, laid_out_length(g.ctx, bar.pieces));
  EXPECT_EQ(bar_slack(g.ctx, bar), 0u);
  auto plans = build_bar_plans(g.ctx, {bar});
  ASSERT_TRUE(plans);
  // 6,000 − 5,990 = 10 mm is below the minimum offcut, so it is scrap.
  EXPECT_EQ(plans->at(0).leftover, Leftover{LeftoverScrap{10 * mm}}); // the end trim
  // One nanometre more does not fit.
  Group over({demand("a", 2000 * mm, 1), demand("b", 1000 * mm, 1), demand("c", last + 1, 1)});
  WorkingBar full = new_working_bar(6000 * mm);
  place_piece(over.ctx, full, 0);
  place_piece(over.ctx, full, 1);
  // bar_fits is conservative: an effective total of 5,980 mm + 1 nm exceeds the 5,980 mm usable.
  EXPECT_FALSE(bar_fits(over.ctx, full, 2u));
}

TEST(WorkingBars, LeftoverIsNoneScrapOrOffcutAtTheMinimum) {
  struct Case {
    std::int64_t piece;
    std::uint64_t end_trim;
    Leftover leftover;
  };
  const JobSettings base = usual_settings();
  // With no end trim, a 5,986 mm piece takes 10 + 5,986 + 4 = 6,000 mm exactly. 500 mm less leaves
  // an offcut of exactly the minimum, and 1 nm more than that leaves scrap.
  const Case cases[] = {
      // 2,000 mm square: used 10 + 2,000 + 4 = 2,014 mm, remainder 3,986 mm.
      {2000 * mm, base.end_trim, LeftoverOffcut{"J/EX-100/white/0", 3986 * mm}},
      {5986 * mm, 0, LeftoverNone{}},
      {5986 * mm - 500 * mm, 0, LeftoverOffcut{"J/EX-100/white/0", 500 * mm}},
      {5986 * mm - 500 * mm + 1, 0, LeftoverScrap{500 * mm - 1}},
  };
  for (const Case &c : cases) {
    JobSettings settings = base;
    settings.end_trim = c.end_trim;
    Group g({demand("a", c.piece, 1)}, settings);
    WorkingBar bar = new_working_bar(6000 * mm);
    ASSERT_TRUE(bar_fits(g.ctx, bar, 0u));
    place_piece(g.ctx, bar, 0);
    auto plans = build_bar_plans(g.ctx, {bar});
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->at(0).leftover, c.leftover) << c.piece;
  }
}

TEST(WorkingBars, MitresCostTheirExcessAndJointsTheLargerKerf) {
  // Cutting order: the 30-degree piece (8,000,001 nm) before the 45-degree one.
  Group g({demand("m45", 1000 * mm, 1, "45", "90"), demand("m30", 1000 * mm, 1, "90", "30")});
  std::vector<std::uint32_t> ids = all_pieces(g.ctx);
  layout_order(g.ctx, ids);
  // The 30-degree piece leads because its largest kerf, 8,000,001 nm, exceeds the 45-degree
  // piece's 5,656,855 nm.
  ASSERT_EQ(g.ctx.pieces[ids[0]].end_kerf, 8'000'001u);
  // start trim + (square start: no excess) + pieces + max(8,000,001, 5,656,855) + 4 mm end.
  EXPECT_EQ(laid_out_length(g.ctx, ids), u128{10 * mm} + 2000 * mm + 8'000'001 + 4 * mm);
  // Pieces are placed in id order, but build_bar_plans sorts again, so m30 comes first.
  const auto bars = build_bar_plans(g.ctx, {[&] {
                                      WorkingBar bar = new_working_bar(6000 * mm);
                                      place_piece(g.ctx, bar, 0);
                                      place_piece(g.ctx, bar, 1);
                                      return bar;
                                    }()});
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->at(0).cuts[0].label, "m30");
  // The second cut is m45, whose authored start angle is passed through unchanged.
  EXPECT_EQ(bars->at(0).cuts[1].start, "45");

  // A first piece with an angled start pays the excess over a square cut.
  Group first({demand("m45", 1000 * mm, 1, "45", "90")});
  // Alone on the bar, its 45-degree start is charged 5,656,855 − 4,000,000 nm beyond a square cut.
  EXPECT_EQ(laid_out_length(first.ctx, all_pieces(first.ctx)),
            u128{10 * mm} + (5'656'855 - 4 * mm) + 1000 * mm + 4 * mm);
}

TEST(WorkingBars, EmptyOffcutBarsAreLeftOutAndOffcutIdsCountPlans) {
  Group g({demand("a", 1000 * mm, 2)}, usual_settings(), {6000 * mm},
          {{"s", nm(3000 * mm)}, {"t", nm(2000 * mm)}});
  // The first offcut bar gets no piece and is skipped, so the 2,000 mm offcut t becomes plan 0
  // with offcut index 0.
  std::vector<WorkingBar> bars = {offcut_working_bar(g.ctx, 0), offcut_working_bar(g.ctx, 1),
                                  new_working_bar(6000 * mm)};
  place_piece(g.ctx, bars[1], 0);
  place_piece(g.ctx, bars[2], 1);
  auto plans = build_bar_plans(g.ctx, bars);
  ASSERT_TRUE(plans);
  ASSERT_EQ(plans->size(), 2u);
  EXPECT_EQ(plans->at(0).source, (Source{SourceOffcut{"t", 2000 * mm}}));
  // 2,000 − (10 + 1,000 + 4) = 986 mm; the end trim stays inside the remainder.
  EXPECT_EQ(plans->at(0).leftover, (Leftover{LeftoverOffcut{"J/EX-100/white/0", 986 * mm}}));
  EXPECT_EQ(plans->at(1).leftover, (Leftover{LeftoverOffcut{"J/EX-100/white/1", 4986 * mm}}));

  // Trims longer than the bar leave no usable length: nothing fits.
  EXPECT_FALSE(bar_fits(g.ctx, new_working_bar(15 * mm), 0u));
}

TEST(LowerBound, WorkedRows) {
  struct Case {
    std::vector<Demand> demands;
    std::vector<StockOffcut> offcuts;
    LowerBound bound;
  };
  // Rows give length and bar count: three 2,000 mm pieces need 2 bars, and three 3,500 mm need 3.
  // A 4,000 mm offcut absorbs one of those 3,500 mm pieces, leaving 2 new bars. Quantity 0 gives 0
  // and 0.
  const Case cases[] = {
      {{demand("a", 2000 * mm, 3)}, {}, {12000 * mm, 2}},
      {{demand("a", 3500 * mm, 3)}, {}, {18000 * mm, 3}},
      {{demand("a", 3500 * mm, 3)}, {{"o", nm(4000 * mm)}}, {12000 * mm, 2}},
      {{demand("a", 3500 * mm, 0)}, {}, {0, 0}},
  };
  for (const Case &c : cases) {
    auto job = validate_job(job_with(c.demands, {6000 * mm}, c.offcuts));
    ASSERT_TRUE(job);
    const JobGroup empty{};
    // A quantity-0 demand can leave the job with no group, so an empty JobGroup is used then.
    const JobGroup &group = job->groups.empty() ? empty : job->groups[0];
    EXPECT_EQ(group_lower_bound(group, job->settings), c.bound) << c.demands[0].quantity;
  }
}

TEST(BarLayout, RedrawsStoredBarsAndRefusesDisagreeingOnes) {
  const JobSettings settings = usual_settings();
  const auto cut = [](std::uint64_t length, std::string start, std::string end) {
    return Cut{0, 0, "A", length, std::move(start), std::move(end), CutConvention::long_point};
  };
  const BarPlan square{SourceNew{6000 * mm},
                       {cut(2000 * mm, "90", "90"), cut(1000 * mm, "90", "90")},
                       LeftoverOffcut{"x", 2978 * mm}};
  // 6,000 − 3,018 = 2,982 mm remain after two square pieces, each followed by a 4 mm kerf.
  const std::vector<BarSegment> expected = {
      {SegmentKind::start_trim, 0, 0, 10 * mm},  {SegmentKind::piece, 0, 10 * mm, 2000 * mm},
      {SegmentKind::kerf, 0, 2010 * mm, 4 * mm}, {SegmentKind::piece, 1, 2014 * mm, 1000 * mm},
      {SegmentKind::kerf, 0, 3014 * mm, 4 * mm}, {SegmentKind::offcut, 0, 3018 * mm, 2982 * mm},
  };
  // The stored leftover says 2,978 mm but 2,982 mm remain: refused.
  EXPECT_FALSE(bar_layout(settings, square));
  BarPlan fixed = square;
  fixed.leftover = LeftoverOffcut{"x", 2982 * mm};
  auto layout = bar_layout(settings, fixed);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->segments, expected);
  // 6,000 mm is given as micrometres, nanometres as a string and millimetres as a string.
  EXPECT_EQ(layout->length_um, 6'000'000u);
  EXPECT_EQ(layout->length_nm, "6000000000");
  EXPECT_EQ(layout->length_mm, "6000");

  // No start trim: the first segment is the excess of a mitred start.
  JobSettings no_trim = settings;
  no_trim.start_trim = 0;
  const BarPlan mitre{SourceNew{6'500'000'001},
                      {cut(1000 * mm, "45", "90")},
                      LeftoverScrap{6'500'000'001 - (5'656'855 - 4 * mm) - 1004 * mm}};
  layout = bar_layout(no_trim, mitre);
  ASSERT_TRUE(layout);
  // Without a start trim, the first segment is the mitre's excess: 5,656,855 − 4,000,000 =
  // 1,656,855 nm.
  EXPECT_EQ(layout->segments.front(), (BarSegment{SegmentKind::kerf, 0, 0, 1'656'855}));
  // The extra nanometre is dropped from the micrometre figure but kept in the millimetre string.
  EXPECT_EQ(layout->length_um, 6'500'000u);
  EXPECT_EQ(layout->length_mm, "6500.000001");

  BarPlan unreadable = fixed;
  // An angle written as "90deg" cannot be read, so the whole layout is refused.
  unreadable.cuts[1].end = "90deg";
  EXPECT_FALSE(bar_layout(settings, unreadable));
  // A 3,018 mm bar is used exactly, so the layout ends with the last piece's kerf and no leftover
  // segment.
  BarPlan exact{SourceNew{3018 * mm}, fixed.cuts, LeftoverNone{}};
  ASSERT_TRUE(bar_layout(settings, exact));
  EXPECT_EQ(bar_layout(settings, exact)->segments.back().kind, SegmentKind::kerf);
}

} // namespace
} // namespace tobrek::opt
