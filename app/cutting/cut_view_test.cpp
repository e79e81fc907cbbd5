// The cut view's figures from plans made by hand (yield, new bars, gap,
// offcut codes), its answer text, and stored plans it shows as damaged or
// made by another optimiser version.
#include "cutting/cut_view.hpp"

#include <gtest/gtest.h>

#include "cutting/testdata/plans.hpp"
#include "lines/manual_results.hpp"
#include "lines/testdata/workspace.hpp"
#include "workspace/reply.hpp"

namespace tobrek::app::cutting {
namespace {

using testdata::mm;

// One 1000 mm cut at 90/90 with the given convention. An offcut source gets the code "M" followed
// by its length in whole millimetres.
opt::BarPlan bar(std::uint64_t length, opt::Leftover leftover, bool offcut_source = false,
                 opt::CutConvention convention = opt::CutConvention::square) {
  opt::BarPlan b;
  if (offcut_source)
    b.source = opt::SourceOffcut{"M" + std::to_string(length / mm), length};
  else
    b.source = opt::SourceNew{length};
  b.cuts.push_back(opt::Cut{0, 0, "A", 1000 * mm, "90", "90", convention});
  b.leftover = std::move(leftover);
  return b;
}

// new_bar_count is derived from the map so the two always agree. Quality is set to proven best, so
// no gap reaches the indicators unless a test sets one.
opt::GroupPlan plan_group(std::string profile, std::map<std::uint64_t, std::uint64_t> new_bars,
                          std::vector<opt::BarPlan> bars = {}) {
  opt::GroupPlan g;
  g.key = {std::move(profile), ""};
  g.totals.new_bars = std::move(new_bars);
  for (const auto &[length, count] : g.totals.new_bars)
    g.totals.new_bar_count += count;
  g.bars = std::move(bars);
  g.quality = opt::QualityProvenBest{};
  return g;
}

// 2619.5 / 3000 is 87.316…, which rounds down to 87.3. The UINT64_MAX case only works because
// 2000·used is formed in 128 bits.
TEST(CutViewFigures, YieldIsRoundedHalfUpToOneDecimal) {
  const struct {
    std::uint64_t used, consumed;
    const char *text;
  } cases[] = {
      {2619 * mm, 3000 * mm, "87.3"},
      {2619 * mm + mm / 2, 3000 * mm, "87.3"},
      {0, 0, "0.0"},
      {5, 1000, "0.5"},
      {1, 2000, "0.1"}, // 0.05 rounds up
      {3000 * mm, 3000 * mm, "100.0"},
      {UINT64_MAX, UINT64_MAX, "100.0"}, // no overflow in 128 bits
  };
  for (const auto &c : cases)
    EXPECT_EQ(yield_pct_text(c.used, c.consumed), c.text) << c.used << "/" << c.consumed;
}

// Groups hold 6500×2 and then 6500×1 plus 6000×1, which merge to 6000×1 and 6500×3, four bars in
// all. Used is UINT64_MAX against consumed 2·UINT64_MAX, which gives 50.0. Scrap is UINT64_MAX + 1
// = 2^64 nm, which is 18446744073709.551616 mm. Only group 1 has the long_point bar, so only it
// and the plan are angled, and the group's gap stays out of the plan indicators.
TEST(CutViewFigures, PlanIndicatorsMergeBarsAndSumInWideArithmetic) {
  opt::Plan plan;
  plan.groups.push_back(plan_group("1", {{6500 * mm, 2}}));
  plan.groups.push_back(
      plan_group("2", {{6500 * mm, 1}, {6000 * mm, 1}},
                 {bar(6000 * mm, opt::LeftoverNone{}, false, opt::CutConvention::long_point)}));
  plan.groups[0].totals.used = UINT64_MAX;
  plan.groups[0].totals.consumed = UINT64_MAX;
  plan.groups[1].totals.used = 0;
  plan.groups[1].totals.consumed = UINT64_MAX;
  plan.groups[0].totals.scrap = UINT64_MAX;
  plan.groups[1].totals.scrap = 1;
  plan.groups[1].quality = opt::QualityGap{1'500'000, 1};
  const Kpi kpi = plan_kpi(plan);
  EXPECT_EQ(kpi.new_bars, (std::vector<BarCount>{{"6000", 1}, {"6500", 3}}));
  EXPECT_EQ(kpi.new_bar_count, 4u);
  EXPECT_EQ(kpi.yield_pct, "50.0");
  EXPECT_EQ(kpi.scrap_mm, "18446744073709.551616");
  EXPECT_TRUE(kpi.angled);
  EXPECT_FALSE(kpi.gap.has_value());
  EXPECT_FALSE(group_kpi(plan.groups[0]).angled);
  EXPECT_TRUE(group_kpi(plan.groups[1]).angled);
}

// The answer as the page reads it: u64 totals as texts, new_bars shorter bar
// first, the gap's quality members in order, null members written.
TEST(CutViewRecords, TheAnswerText) {
  GroupSummary g;
  g.profile = "EX-100";
  g.colour = "RAL 9016";
  g.totals.new_bars = {{6500 * mm, 1}, {6000 * mm, 2}};
  g.totals.new_length = 18500 * mm;
  g.totals.new_bar_count = 3;
  g.totals.scrap = 12 * mm;
  g.totals.used = 18000 * mm;
  g.totals.consumed = 18500 * mm;
  g.totals.yield_num = 36;
  g.totals.yield_den = 37;
  g.quality = opt::QualityGap{1'500'000, 1};
  g.errors.push_back(
      opt::OptIssue{opt::OptIssueCode::piece_too_long, "d[0]", {{"b", "2"}, {"a", "1"}}});
  g.produced = {"7-1"};
  g.kpi.new_bars = {{"6000", 2}, {"6500", 1}};
  g.kpi.gap = KpiGap{1, "1.5"};
  PlanMeta meta;
  meta.id = 7;
  meta.created_at = "t";
  meta.state = workspace::PlanState::out_of_date;
  meta.complete = false;
  meta.groups.push_back(g);
  meta.excluded = core::json::Value(core::json::Array{core::json::Value(core::json::Object{
      {"status", core::json::Value("incomplete")}, {"code", core::json::Value("B")}})});
  CutView view;
  view.state = workspace::PlanState::out_of_date;
  view.draft = meta;
  view.offcut_caps.push_back({"EX-100", "", 1000, 1001});
  // value() throws if serialization fails, which fails the test.
  const std::string text = workspace::serialize_reply_text(workspace::reply::Cut{view}).value();
  EXPECT_EQ(
      text,
      R"({"state":"out_of_date","draft":{"id":7,"useOffcuts":false,"createdAt":"t","releasedAt":null,)"
      R"("state":"out_of_date","complete":false,"groups":[{"profile":"EX-100","profileName":null,)"
      R"("colour":"RAL 9016","totals":{"new_bars":{"6000000000":2,"6500000000":1},)"
      R"("new_length":"18500000000","new_bar_count":3,"offcuts_used":0,"offcuts_produced":0,)"
      R"("scrap":"12000000","used":"18000000000","consumed":"18500000000","yield_num":"36",)"
      R"("yield_den":"37"},"quality":{"kind":"gap","length":"1500000","bars":1},"proven":false,)"
      R"("refused":false,"errors":[{"code":"E_PIECE_TOO_LONG","path":"d[0]","params":{"a":"1","b":"2"}}],)"
      R"("consumed":[],"produced":["7-1"],"kpi":{"newBars":[{"lengthMm":"6000","count":2},)"
      R"({"lengthMm":"6500","count":1}],"newBarCount":0,"scrapMm":"","yieldPct":"",)"
      R"("lowerBoundBars":0,"lowerBoundMm":"","gap":{"bars":1,"lengthMm":"1.5"},"offcutsUsed":0,)"
      R"("offcutsProduced":0,"angled":false}}],"excluded":[{"code":"B","status":"incomplete"}],)"
      R"("duplicateCodes":[],"kpi":null},"released":null,"settings":{"kerf":null,"startTrim":null,)"
      R"("endTrim":null,"minOffcut":null,"ready":false,"missing":[]},)"
      R"("offcutCaps":[{"profile":"EX-100","colour":"","considered":1000,"total":1001}]})");
}

// Stored plans the view cannot use are shown, never refused.
class CutViewOfStoredPlans : public ::testing::Test {
protected:
  // Inserts a plan for project 1 with use_offcuts 0, created_at "then" and input digest "d". The
  // seal defaults to sha256_of_pair of the snapshot and plan, so only an explicit seal makes a row
  // fail that check.
  void insert(std::string_view status, std::string_view version, const std::string &snapshot,
              const std::string &plan, std::optional<std::string> seal = std::nullopt) {
    auto stmt = ws.conn.cached(
        "INSERT INTO plans (project_id, status, use_offcuts, created_at, input_digest, "
        "optimizer_version, snapshot, plan, plan_sha256) VALUES (1, ?1, 0, 'then', 'd', ?2, ?3, "
        "?4, ?5)");
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE((*stmt)
                    ->bind(1, status)
                    .bind(2, version)
                    .bind(3, snapshot)
                    .bind(4, plan)
                    .bind(5, seal.value_or(lines::sha256_of_pair(snapshot, plan)))
                    .run()
                    .has_value());
  }
  std::expected<CutView, store::AppError> view() {
    // A fresh context on each call, so every view reads the database as it stands.
    CutViewContext ctx{ws.conn, {example, published}, rounding, digests};
    return load_cut_view(ctx, 1);
  }

  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  core::calc::WorkshopPolicies rounding;
  RowDigestCache digests;
};

// With no plans the state is none. The released plan's text "old" is not JSON, yet it is shown as
// stale_version with its date and duplicate codes; having no parsed plan, it has no groups. The
// draft's bad seal makes it a PlanMeta that holds only its id and the corrupt state, and that
// state, coming from the draft, becomes the view's.
TEST_F(CutViewOfStoredPlans, NoPlanAnotherVersionAndDamagedPlans) {
  auto none = view();
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->state, workspace::PlanState::none);
  EXPECT_FALSE(none->draft || none->released);

  insert("released", "0.1.9", R"({"format":1,"duplicateCodes":["A"],"excluded":[]})", "old");
  insert("draft", "0.2.0", R"({"format":1,"duplicateCodes":["A"]})", "{}", "bad seal");
  auto shown = view();
  ASSERT_TRUE(shown.has_value()) << store::fmt_app_error(shown.error());
  EXPECT_EQ(shown->state, workspace::PlanState::corrupt);
  ASSERT_TRUE(shown->draft && shown->released);
  PlanMeta damaged;
  damaged.id = shown->draft->id;
  damaged.state = workspace::PlanState::corrupt;
  EXPECT_EQ(*shown->draft, damaged);
  const PlanMeta &stale = *shown->released;
  EXPECT_EQ(stale.state, workspace::PlanState::stale_version);
  EXPECT_EQ(stale.created_at, "then");
  EXPECT_EQ(stale.duplicate_codes, (std::vector<std::string>{"A"}));
  EXPECT_FALSE(stale.complete || stale.kpi);
  EXPECT_TRUE(stale.groups.empty());

  // A snapshot without its list of duplicate codes is damaged.
  ASSERT_TRUE(ws.conn.exec("DELETE FROM plans").has_value());
  // This holds for a stale-version plan as well, because the snapshot is read regardless of
  // version.
  insert("released", "0.1.9", R"({"format":1})", "old");
  shown = view();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->state, workspace::PlanState::corrupt);
  EXPECT_FALSE(shown->draft.has_value());
}

} // namespace
} // namespace tobrek::app::cutting
