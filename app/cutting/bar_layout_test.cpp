/*
 * Tests layout_bar with plain_segment_view on hand-built bar plans. Each view is rendered as one
 * text line per segment and compared, and the micrometre lengths are checked to sum to the bar's.
 * Stored plans that do not match the settings must give E_PLAN_CORRUPT. Multi-bar runs check the
 * numbering, the offcut references and stopping at the first failure.
 */
#include "cutting/bar_layout.hpp"
#include "cutting/testdata/plans.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tobrek::app::cutting {
namespace {

using opt::BarPlan;
using opt::Cut;
using opt::LeftoverNone;
using opt::LeftoverOffcut;
using opt::LeftoverScrap;
using opt::SourceNew;
using opt::SourceOffcut;

using testdata::mm;
// This id appears as the plan param of the corrupt error and inside offcut codes such as "42-1".
constexpr std::int64_t plan_id = 42;

// The cut has square ends unless angles are given; "90deg" below shows the angles must parse.
Cut layout_cut(std::uint64_t length, std::string start = "90", std::string end = "90") {
  Cut c;
  c.label = "7 – frame";
  c.length = length;
  c.start = std::move(start);
  c.end = std::move(end);
  return c;
}

// Sets a kerf of 4 mm and the given start trim; the remaining two settings are zero.
opt::JobSettings settings(std::uint64_t start_trim) {
  return opt::JobSettings{4 * mm, start_trim, 0, 0};
}

// "kind startUm+lenUm startNm+lenNm lenMm", plus " ->code?" for an offcut.
std::vector<std::string> render_layout(const BarView &bar) {
  std::vector<std::string> out;
  for (const auto &s : bar.segments) {
    std::string line = fmt::format("{} {}+{} {}+{} {}", core::enum_name(s.kind), s.start_um,
                                   s.len_um, s.start_nm, s.len_nm, s.len_mm);
    if (s.offcut) {
      // A trailing "?" marks a provisional reference.
      line += fmt::format(" ->{}{}", s.offcut->code, s.offcut->provisional ? "?" : "");
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Lays out a single bar from a fresh state, which leaves released false. The counter must be 1
// whether the bar succeeds or fails, and a failure must leave its error in the state.
std::expected<BarView, store::AppError> lay_out_one(const opt::JobSettings &js, const BarPlan &bar,
                                                    std::span<const OffcutRef> offcuts = {}) {
  LayoutState state;
  state.bars = std::span(&bar, 1);
  state.settings = js;
  state.plan_id = plan_id;
  state.offcuts = offcuts;
  auto view = layout_bar(state, plain_segment_view);
  EXPECT_EQ(state.counter, 1u);
  if (!view) {
    EXPECT_TRUE(state.error);
    return std::unexpected(state.error.value_or(store::internal_error()));
  }
  EXPECT_FALSE(state.error);
  return *view;
}

TEST(LayoutBar, LaysOutTheStoredBar) {
  struct Case {
    const char *name;
    std::uint64_t start_trim;
    BarPlan bar;
    std::string length_nm;
    std::uint64_t length_um;
    std::string length_mm;
    std::vector<std::string> segments;
  };
  // At a 4 mm kerf: 300 + 4 + 200 + 4 + 492 = 1000, and with a 10 mm trim both 10 + 300 + 4 + 200
  // + 4 + 482 and 10 + 486 + 4 + 496 + 4 come to 1000. In the mitred case the 1656855 nm excess is
  // drawn as a leading kerf. Its scrap runs from 1005656855 nm to 6500000001, so its floored
  // length is 6500000 − 1005656 = 5494344 µm, although 5494343146 nm alone would floor to 5494343.
  const Case cases[] = {
      {"no start trim: the first piece starts the bar",
       0,
       {SourceNew{1000 * mm},
        {layout_cut(300 * mm), layout_cut(200 * mm)},
        LeftoverScrap{492 * mm}},
       "1000000000",
       1'000'000,
       "1000",
       {"piece 0+300000 0+300000000 300", "kerf 300000+4000 300000000+4000000 4",
        "piece 304000+200000 304000000+200000000 200", "kerf 504000+4000 504000000+4000000 4",
        "scrap 508000+492000 508000000+492000000 492"}},
      {"square cuts after a start trim, ending in an offcut",
       10 * mm,
       {SourceNew{1000 * mm},
        {layout_cut(300 * mm), layout_cut(200 * mm)},
        LeftoverOffcut{"x", 482 * mm}},
       "1000000000",
       1'000'000,
       "1000",
       {"start_trim 0+10000 0+10000000 10", "piece 10000+300000 10000000+300000000 300",
        "kerf 310000+4000 310000000+4000000 4", "piece 314000+200000 314000000+200000000 200",
        "kerf 514000+4000 514000000+4000000 4",
        "offcut 518000+482000 518000000+482000000 482 ->42-1?"}},
      {"pieces using the bar exactly end with the last kerf",
       10 * mm,
       {SourceNew{1000 * mm}, {layout_cut(486 * mm), layout_cut(496 * mm)}, LeftoverNone{}},
       "1000000000",
       1'000'000,
       "1000",
       {"start_trim 0+10000 0+10000000 10", "piece 10000+486000 10000000+486000000 486",
        "kerf 496000+4000 496000000+4000000 4", "piece 500000+496000 500000000+496000000 496",
        "kerf 996000+4000 996000000+4000000 4"}},
      // The mitre's excess is not whole micrometres: every boundary is rounded
      // down, so the micrometre lengths still add up to the bar's.
      {"a mitred start on an offcut of a length not in whole micrometres",
       0,
       {SourceOffcut{"S-7", 6'500'000'001},
        {layout_cut(1000 * mm, "45", "90")},
        LeftoverScrap{6'500'000'001 - 1'656'855 - 1004 * mm}},
       "6500000001",
       6'500'000,
       "6500.000001",
       {"kerf 0+1656 0+1656855 1.656855", "piece 1656+1000000 1656855+1000000000 1000",
        "kerf 1001656+4000 1001656855+4000000 4",
        "scrap 1005656+5494344 1005656855+5494343146 5494.343146"}},
      {"a long bar in whole micrometres",
       0,
       {SourceNew{6'500'000'000}, {layout_cut(6496 * mm)}, LeftoverNone{}},
       "6500000000",
       6'500'000,
       "6500",
       {"piece 0+6496000 0+6496000000 6496", "kerf 6496000+4000 6496000000+4000000 4"}},
  };
  // One reference is enough: only the offcut case takes it, and the unreleased state shows it as
  // "42-1?".
  const OffcutRef produced[] = {{"42-1", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto view = lay_out_one(settings(c.start_trim), c.bar, produced);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->number, 1u);
    EXPECT_EQ(view->length_nm, c.length_nm);
    EXPECT_EQ(view->length_um, c.length_um);
    EXPECT_EQ(view->length_mm, c.length_mm);
    EXPECT_EQ(render_layout(*view), c.segments);
    // Floored boundaries make these lengths add up to the bar's own micrometres.
    std::uint64_t um = 0;
    for (const auto &s : view->segments) {
      um += s.len_um;
    }
    EXPECT_EQ(um, view->length_um);
  }
}

TEST(LayoutBar, RefusesABarThatDoesNotLayOutAsStored) {
  const std::vector<Cut> cuts{layout_cut(300 * mm), layout_cut(200 * mm)};
  struct Case {
    const char *name;
    BarPlan bar;
  };
  // Each bar differs from a consistent layout: a leftover 1 nm off the 492 mm rest, a rest with no
  // leftover, cuts longer than the 500 mm bar, or an end angle that does not parse.
  const Case cases[] = {
      {"offcut one nanometre short",
       {SourceNew{1000 * mm}, cuts, LeftoverOffcut{"x", 492 * mm - 1}}},
      {"scrap one nanometre long", {SourceNew{1000 * mm}, cuts, LeftoverScrap{492 * mm + 1}}},
      {"leftover none with a rest", {SourceNew{1000 * mm}, cuts, LeftoverNone{}}},
      {"pieces longer than the bar", {SourceNew{500 * mm}, cuts, LeftoverNone{}}},
      {"unreadable end angle",
       {SourceNew{1000 * mm},
        {layout_cut(300 * mm), layout_cut(200 * mm, "90", "90deg")},
        LeftoverScrap{492 * mm}}},
  };
  // Every case must give exactly this error, with the plan id as its only param.
  const store::AppError corrupt = store::plan_corrupt_error(plan_id);
  ASSERT_TRUE(corrupt.issue());
  EXPECT_EQ(corrupt.issue()->code, "E_PLAN_CORRUPT");
  EXPECT_EQ(corrupt.issue()->params, (std::map<std::string, std::string>{{"plan", "42"}}));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto view = lay_out_one(settings(0), c.bar);
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error(), corrupt);
  }
}

TEST(LayoutBar, NumbersBarsAndGivesOffcutReferencesToTheBarsThatLeaveOffcuts) {
  // Only the second and fourth bars leave offcuts, so they take "42-1" and "42-2" in that order,
  // while the others take none.
  const std::vector<BarPlan> bars{
      {SourceNew{1000 * mm}, {layout_cut(996 * mm)}, LeftoverNone{}},
      {SourceNew{1000 * mm}, {layout_cut(500 * mm)}, LeftoverOffcut{"a", 496 * mm}},
      {SourceNew{1000 * mm}, {layout_cut(900 * mm)}, LeftoverScrap{96 * mm}},
      {SourceOffcut{"S-7", 800 * mm}, {layout_cut(400 * mm)}, LeftoverOffcut{"b", 396 * mm}},
  };
  const std::vector<OffcutRef> produced{{"42-1", false}, {"42-2", false}};
  LayoutState state;
  state.bars = bars;
  state.settings = settings(0);
  state.plan_id = plan_id;
  // A released plan makes every reference final rather than provisional.
  state.released = true;
  state.offcuts = produced;

  std::vector<BarView> views;
  // Iterates until the first none, as callers of layout_bar do.
  while (auto view = layout_bar(state, plain_segment_view)) {
    views.push_back(std::move(*view));
  }
  EXPECT_FALSE(state.error);
  EXPECT_EQ(state.counter, 4u);
  ASSERT_EQ(views.size(), 4u);
  const std::optional<std::string> offcut_refs[] = {std::nullopt, "42-1", std::nullopt, "42-2"};
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(views[i].number, i + 1);
    std::optional<std::string> seen;
    for (const auto &s : views[i].segments) {
      if (s.offcut) {
        EXPECT_EQ(s.kind, opt::SegmentKind::offcut);
        EXPECT_FALSE(s.offcut->provisional);
        seen = s.offcut->code;
      }
    }
    EXPECT_EQ(seen, offcut_refs[i]);
  }
  EXPECT_EQ(views[0].source, (SourceView{"new", std::nullopt}));
  EXPECT_EQ(views[3].source, (SourceView{"offcut", "S-7"}));
}

TEST(LayoutBar, StopsAtTheFirstFailureAndCountsTheFailedBar) {
  const BarPlan good{SourceNew{1000 * mm}, {layout_cut(996 * mm)}, LeftoverNone{}};
  // 996 mm plus the 4 mm kerf fill the bar, so a 1 nm scrap cannot match.
  const BarPlan bad{SourceNew{1000 * mm}, {layout_cut(996 * mm)}, LeftoverScrap{1}};

  // A corrupt second bar: the first is shown, then nothing more.
  const std::vector<BarPlan> bars{good, bad, good};
  LayoutState state;
  state.bars = bars;
  state.settings = settings(0);
  state.plan_id = plan_id;
  EXPECT_TRUE(layout_bar(state, plain_segment_view));
  EXPECT_FALSE(layout_bar(state, plain_segment_view));
  EXPECT_EQ(state.error, store::plan_corrupt_error(plan_id));
  // The failed bar was taken and counted before its layout failed.
  EXPECT_EQ(state.counter, 2u);
  // With the error set, further calls return none without taking another bar, so one bar stays
  // unread.
  EXPECT_FALSE(layout_bar(state, plain_segment_view));
  EXPECT_EQ(state.counter, 2u);
  EXPECT_EQ(state.bars.size(), 1u);

  // The builder's own error ends the bar as it is, after the bar was counted.
  const store::AppError label_error =
      store::error_with_param(store::plan_corrupt_error(plan_id), "label", "no label");
  // A good bar has two segments, a piece and a kerf, so calls 1 and 2 build the first bar and call
  // 3, the second bar's first segment, fails.
  int calls = 0;
  const SegmentViewBuilder failing_on_second_bar =
      [&](std::span<const opt::BarSegment> segments, std::size_t index, const BarPlan &bar,
          std::uint64_t length, const std::optional<OffcutRef> &offcut, std::int64_t plan,
          bool released) -> std::expected<SegmentView, store::AppError> {
    if (++calls > 2) {
      return std::unexpected(label_error);
    }
    return plain_segment_view(segments, index, bar, length, offcut, plan, released);
  };
  const std::vector<BarPlan> goods{good, good, good};
  LayoutState second;
  second.bars = goods;
  second.settings = settings(0);
  second.plan_id = plan_id;
  auto first = layout_bar(second, failing_on_second_bar);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->segments.size(), 2u);
  EXPECT_FALSE(layout_bar(second, failing_on_second_bar));
  EXPECT_EQ(second.error, label_error);
  EXPECT_EQ(second.counter, 2u);
  EXPECT_FALSE(layout_bar(second, failing_on_second_bar));
  // The third layout_bar call never reaches the builder, because the error is already set.
  EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace tobrek::app::cutting
