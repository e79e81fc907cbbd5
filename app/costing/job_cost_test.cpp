/*
 * Checks compute_job_cost, construction_labour and read_cost_snapshot by building plans from
 * hand-made bar groups plus snapshot JSON and pricing them against the five articles of Fixture.
 * Each case compares per-construction amounts, purchase lines, category totals and the report
 * lists (missing prices, not costed, no labour, glass not priced) with numbers worked out from
 * those prices. Refusals are compared as whole AppError values, code and params together, so a
 * change in a param name or in the plan id reported shows up here.
 */
#include "costing/job_cost.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::costing {
namespace {

using pricing::ItemKind;
using store::ErrorCode;

// Cut and bar lengths are in nanometres, a million to the millimetre, so 6000 * mm is a 6 m bar.
constexpr std::uint64_t mm = 1'000'000;

// The number before the dash in a label names a construction id of the snapshot: a label with no
// number, or one naming an id the snapshot lacks, makes the plan corrupt, as the refusal cases
// show.
opt::Cut cut(std::string label, std::uint64_t length_mm) {
  opt::Cut c;
  c.label = std::move(label);
  c.length = length_mm * mm;
  return c;
}

opt::BarPlan bar(opt::Source source, std::vector<opt::Cut> cuts, opt::Leftover leftover) {
  return {std::move(source), std::move(cuts), std::move(leftover)};
}

opt::GroupPlan group(std::string profile, std::string colour, std::vector<opt::BarPlan> bars) {
  opt::GroupPlan g;
  g.key = {std::move(profile), std::move(colour)};
  g.bars = std::move(bars);
  return g;
}

// A priced plan of the current format with that snapshot text.
CostingPlan plan_of(std::vector<opt::GroupPlan> groups, std::string snapshot) {
  CostingPlan p;
  // Seven is the plan id that the refusals report as their "plan" param.
  p.chosen_plan.id = 7;
  p.chosen_plan.snapshot = std::move(snapshot);
  // A parsed plan marks the current format; resetting it is how the refusal cases get
  // E_PLAN_OUT_OF_DATE.
  p.chosen_plan.parsed.emplace();
  p.chosen_plan.parsed->groups = std::move(groups);
  return p;
}

ItemRow item(std::int64_t id, ItemKind kind, std::string code, std::string unit) {
  ItemRow a;
  a.id = id;
  a.kind = kind;
  a.code = std::move(code);
  a.price_unit = std::move(unit);
  return a;
}

// Articles 1 to 5 with their prices, and no labour rates or free lines unless a case sets them;
// article 2 has no price and feeds the missing-price reports.
struct Fixture {
  Articles articles;
  PricingContext pricing;
  CostingConstructions constructions;
  std::vector<TypologyRate> rates;
  std::vector<ProjectLine> lines;

  Fixture() {
    articles[1] = item(1, ItemKind::profile, "P", "m"); // 500 a metre
    articles[2] = item(2, ItemKind::profile, "Q", "m"); // no price
    articles[3] = item(3, ItemKind::accessory, "H", "pack");
    articles[3].pack_size = 50; // 1000 a pack: 20 a piece
    articles[4] = item(4, ItemKind::accessory, "J", "pack");
    articles[4].measure = "length";
    articles[4].pack_size = 50; // rolls of 50 m at 3000: 60 a metre
    articles[5] = item(5, ItemKind::glass, "G", "m2");
    // Prices are keyed by article and finish, where an absent finish is the price for every
    // finish; P's 500 is a metre's price since its unit is "m".
    pricing.prices = {{{1, std::nullopt}, 500},
                      {{3, std::nullopt}, 1000},
                      {{4, std::nullopt}, 3000},
                      {{5, std::nullopt}, 5000}};
  }

  // Amounts come out in English, so expected texts are built with records::amount_of in Lang::en.
  std::expected<JobCost, store::AppError> cost(const CostingPlan &plan) const {
    return compute_job_cost(
        {plan, articles, constructions, pricing, rates, lines, store::Lang::en});
  }
};

// Gathers one amount member of every construction, in the order of cost.constructions, through a
// pointer to member.
std::vector<std::int64_t> centimes(const JobCost &cost, Amount ConstructionCost::*member) {
  std::vector<std::int64_t> out;
  for (const ConstructionCost &c : cost.constructions)
    out.push_back((c.*member).centimes);
  return out;
}

// Two catalogue constructions of system "s", quantity 1 and no results, so only the plan's bars
// can cost anything.
const char *two_constructions = R"({"format":1,"constructions":[
  {"id":1,"positionCode":"A","quantity":1,"kind":"catalogue","systemId":"s"},
  {"id":2,"positionCode":"B","quantity":1,"kind":"catalogue","systemId":"s"}]})";

TEST(JobCost, ProfileCostSharedByPieceLengthWithWasteAndPurchase) {
  // The 6 m bar at 500 a metre costs 3000, shared by piece length: A's 2 m takes 2/5, 1200, and
  // B's 3 m 1800, each including its share of the 1 m of scrap (500, split 200 and 300). Waste is
  // 500 of 3000 bought, 16.666…% rounded to 1667 basis points.
  Fixture f;
  // One new 6 m bar: 2 m for A, 3 m for B, 1 m of scrap.
  const auto scrap = f.cost(plan_of(
      {group("1", "",
             {bar(opt::SourceNew{6000 * mm}, {cut("1 \u2013 a", 2000), cut("2 \u2013 b", 3000)},
                  opt::LeftoverScrap{1000 * mm})})},
      two_constructions));
  ASSERT_TRUE(scrap) << store::fmt_app_error(scrap.error());
  EXPECT_EQ(centimes(*scrap, &ConstructionCost::material), (std::vector<std::int64_t>{1200, 1800}));
  EXPECT_EQ(centimes(*scrap, &ConstructionCost::waste), (std::vector<std::int64_t>{200, 300}));
  EXPECT_EQ(scrap->waste.centimes, 500);
  EXPECT_EQ(scrap->waste_bp, 1667);
  EXPECT_EQ(scrap->waste_text, "16.67%");
  ASSERT_EQ(scrap->purchase.size(), 1u);
  EXPECT_EQ(scrap->purchase[0],
            (PurchaseLine{"profiles", "P", "", records::amount_of(3000, store::Lang::en)}));

  // The same bar keeping 1 m as an offcut consumes 2500 and wastes nothing;
  // a bar cut from a stored offcut is consumed and not bought.
  const auto kept = f.cost(plan_of(
      {group("1", "",
             {bar(opt::SourceNew{6000 * mm}, {cut("1 \u2013 a", 2000), cut("2 \u2013 b", 3000)},
                  opt::LeftoverOffcut{"Q1", 1000 * mm}),
              bar(opt::SourceOffcut{"Q0", 1000 * mm}, {cut("2 \u2013 c", 1000)},
                  opt::LeftoverNone{})})},
      two_constructions));
  ASSERT_TRUE(kept);
  // With the offcut kept, the new bar charges only its 5 m of cuts, 1000 and 1500, and the stored
  // 1 m offcut adds 500 to B, so B totals 2000; the purchase is still the one new bar, 3000.
  EXPECT_EQ(centimes(*kept, &ConstructionCost::material), (std::vector<std::int64_t>{1000, 2000}));
  EXPECT_EQ(kept->waste.centimes, 0);
  EXPECT_EQ(kept->purchase[0].amount.centimes, 3000);
  EXPECT_EQ(kept->categories[0],
            (CategoryTotal{"profiles", records::amount_of(3000, store::Lang::en),
                           records::amount_of(3000, store::Lang::en)}));
}

TEST(JobCost, UnpricedProfileGroupIsLeftOutAndReported) {
  // Group "2" is article Q, which has no price, and is reported by its code and colour; group "99"
  // names no article and is reported by its raw key. Neither adds material or purchase, nothing
  // priced was bought so waste stays at 0 basis points, and the cost is flagged incomplete.
  Fixture f;
  const auto cost = f.cost(plan_of(
      {group("2", "Red",
             {bar(opt::SourceNew{6000 * mm}, {cut("1 \u2013 a", 2000)}, opt::LeftoverNone{})}),
       group("99", "",
             {bar(opt::SourceNew{6000 * mm}, {cut("2 \u2013 a", 2000)}, opt::LeftoverNone{})})},
      two_constructions));
  ASSERT_TRUE(cost);
  EXPECT_EQ(centimes(*cost, &ConstructionCost::material), (std::vector<std::int64_t>{0, 0}));
  EXPECT_TRUE(cost->purchase.empty());
  EXPECT_EQ(cost->waste_bp, 0);
  EXPECT_EQ(cost->missing,
            (std::vector<MissingPrice>{{"99", "", std::nullopt}, {"Q", "Red", std::nullopt}}));
  EXPECT_TRUE(cost->incomplete);
}

TEST(JobCost, AccessoriesGasketsAndGlassFromTheSnapshotResults) {
  Fixture f;
  // Construction 1 gets article 5 for its panes; manual construction 2 gets one glass line of
  // article 5, so only its first pane is priced.
  f.constructions.glass_items = {{1, 5}};
  f.constructions.manual_glass_items = {{2, {5}}};
  // A (catalogue, twice, white): 60 handles, 2.5 m of gasket given as a
  // fraction, two panes of 1200 × 1000 mm; B (manual, black): 1 handle,
  // one glass line for two panes; C (none made): nothing costs.
  const auto cost = f.cost(plan_of({}, R"({"constructions":[
    {"id":1,"positionCode":"A","quantity":2,"kind":"catalogue","colour":"White","results":{
      "accessories":[{"articleId":"3","count":60},{"articleId":"s/x","count":1}],
      "lengthAccessories":[{"articleId":"4","exactNm":"5000000000/2"}],
      "glass":[{"width":"1200","height":"1000","quantity":1},
               {"width":"x","height":"x","quantity":1,"widthExactNm":"1200000000","heightExactNm":"1000000000"}]}},
    {"id":2,"positionCode":"B","quantity":1,"kind":"manual","colour":"Black","results":{
      "accessories":[["3",1]],
      "glass":[{"width":"600mm","height":"500mm","quantity":1},{"width":"600","height":"500","quantity":1}]},
      "lines":[{"kind":"glass","label":"g"},{"kind":"other","label":"Foam"},{"kind":"other"}]},
    {"id":3,"positionCode":"C","quantity":0,"kind":"catalogue","results":null}],
    "accessories":[{"id":"s/x","code":"X-1"}]})"));
  ASSERT_TRUE(cost) << store::fmt_app_error(cost.error());
  // 120 × 20, 5 m × 60, 2 × 2 panes × 6000; 1 × 20, one pane of 0.3 m² × 5000.
  EXPECT_EQ(centimes(*cost, &ConstructionCost::accessories),
            (std::vector<std::int64_t>{2400, 20, 0}));
  // The gasket of 5000000000/2 nm is 2.5 m a unit, 5 m for two units, at 60 a metre: 300.
  EXPECT_EQ(centimes(*cost, &ConstructionCost::gaskets), (std::vector<std::int64_t>{300, 0, 0}));
  // A's second pane is read from its exact nanometre sides where the text is "x"; B's "600mm" by
  // "500mm" is read with its unit, 0.3 m² at 5000 giving 1500.
  EXPECT_EQ(centimes(*cost, &ConstructionCost::glass), (std::vector<std::int64_t>{24000, 1500, 0}));
  // Unit is each construction's total divided by its quantity: A gives (2400 + 300 + 24000) / 2 =
  // 13350, B gives 20 + 1500.
  EXPECT_EQ(centimes(*cost, &ConstructionCost::unit), (std::vector<std::int64_t>{13350, 1520, 0}));
  // Handles in two colours are two purchases: 3 packs and 1 pack; 5 m of
  // gasket buys one roll; the glass bought is the panes' cost.
  const std::vector<std::pair<std::string, std::int64_t>> want = {{"accessories H Black", 1000},
                                                                  {"accessories H White", 3000},
                                                                  {"gaskets J White", 3000},
                                                                  {"glass G ", 25500}};
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const PurchaseLine &p : cost->purchase)
    got.emplace_back(p.category + " " + p.article + " " + p.colour, p.amount.centimes);
  EXPECT_EQ(got, want);
  // "s/x" is no article id; the snapshot's own accessory list turns it into code X-1 for the
  // report, in A's colour.
  EXPECT_EQ(cost->missing, (std::vector<MissingPrice>{{"X-1", "White", std::nullopt}}));
  // B's second pane has no glass line, and B is reported once.
  EXPECT_EQ(cost->glass_not_priced, (std::vector<std::string>{"B"}));
  // B's "other" lines cannot be costed and are reported by label, an absent label as "".
  EXPECT_EQ(cost->not_costed, (std::vector<NotCosted>{{"B", "Foam"}, {"B", ""}}));
  // With no rates no construction gets labour, C of quantity 0 included.
  EXPECT_EQ(cost->no_labour, (std::vector<std::string>{"A", "B", "C"}));
}

// Each case breaks one rule and passes every check before it, so the code returned shows the
// order: format, then completeness (even over unparsable text), then the snapshot, then cut labels
// (even in an unpriced group), gasket lengths (even for an unknown article) and pane sides.
TEST(JobCost, RefusalsInCheckOrder) {
  Fixture f;
  struct Case {
    const char *what;
    CostingPlan plan;
    ErrorCode code;
    std::map<std::string, std::string> params;
  };
  CostingPlan old_format = plan_of({}, two_constructions);
  old_format.chosen_plan.parsed.reset();
  CostingPlan incomplete = plan_of({}, "not even json");
  incomplete.chosen_plan.parsed->complete = false;
  auto broken_pane = [](const char *pane) {
    return plan_of(
        {},
        std::string(
            R"({"constructions":[{"id":1,"positionCode":"A","quantity":1,"results":{"glass":[)") +
            pane + "]}}]}");
  };
  Case cases[] = {
      {"older plan format", old_format, ErrorCode::E_PLAN_OUT_OF_DATE, {}},
      {"incomplete before unreadable", incomplete, ErrorCode::E_PLAN_INCOMPLETE, {}},
      {"unreadable snapshot", plan_of({}, "{}"), ErrorCode::E_PLAN_CORRUPT, {{"plan", "7"}}},
      {"cut of no construction, even unpriced",
       plan_of(
           {group("2", "",
                  {bar(opt::SourceNew{6000 * mm}, {cut("3 \u2013 a", 10)}, opt::LeftoverNone{})})},
           two_constructions),
       ErrorCode::E_PLAN_CORRUPT,
       {{"label", "3 \u2013 a"}, {"plan", "7"}}},
      {"cut label without a number",
       plan_of(
           {group("1", "", {bar(opt::SourceNew{6000 * mm}, {cut("a", 10)}, opt::LeftoverNone{})})},
           two_constructions),
       ErrorCode::E_PLAN_CORRUPT,
       {{"label", "a"}, {"plan", "7"}}},
      {"gasket length unreadable",
       plan_of(
           {},
           R"({"constructions":[{"id":1,"positionCode":"A","quantity":1,"results":{"lengthAccessories":[{"articleId":"99","exactNm":"2.5"}]}}]})"),
       ErrorCode::E_PLAN_CORRUPT,
       {{"plan", "7"}}},
      {"pane width unreadable",
       broken_pane(R"({"width":"wide","height":"1","quantity":1})"),
       ErrorCode::E_PLAN_CORRUPT,
       {{"plan", "7"}}},
  };
  // The cases hold plans only; this glass article applies to every call in the loop, so the broken
  // pane of construction 1 is priced, read and refused.
  f.constructions.glass_items = {{1, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto cost = f.cost(c.plan);
    ASSERT_FALSE(cost);
    EXPECT_EQ(
        cost.error(),
        (store::AppError{store::IssueError{std::string(store::error_code_str(c.code)), c.params}}));
  }
}

TEST(JobCost, LabourRateByTypologyThenSystemDefault) {
  // Both W and H inputs are readable, 1200 mm and 1 m, so the width field "9" plays no part in the
  // m² result of 12000.
  auto construction = [](std::string system, std::optional<std::string> typology) {
    SnapConstruction c;
    c.system_id = std::move(system);
    c.typology_id = std::move(typology);
    c.inputs["W"] = {"1200"};
    c.inputs["H"] = {"1m"};
    c.width = "9";
    return c;
  };
  // The lookup goes by system and typology, then the system's row with typology "", then the
  // workshop row of "" and "". A typology row without labour falls back to its system ("s","u"
  // gives 200), and a row with no basis charges per unit ("x" gives 300 × 2).
  const std::vector<TypologyRate> rates = {{"", "", "unit", 100, {}, {}},
                                           {"s", "", "unit", 200, {}, {}},
                                           {"s", "t", "m2", 5000, {}, {}},
                                           {"s", "u", "unit", std::nullopt, {}, {}},
                                           {"x", "", std::nullopt, 300, {}, {}}};
  auto labour = [&](const SnapConstruction &c) { return construction_labour(rates, c, 2); };
  EXPECT_EQ(labour(construction("s", "t")), Rational(12000)); // 5000 × 1.2 × 1.0 × 2
  EXPECT_EQ(labour(construction("s", std::nullopt)), Rational(400));
  EXPECT_EQ(labour(construction("s", "u")), Rational(200)); // its own row has no labour
  EXPECT_EQ(labour(construction("x", std::nullopt)), Rational(600));
  EXPECT_EQ(labour(construction("y", "t")), Rational(200)); // the workshop default
  SnapConstruction no_height = construction("s", "t");
  no_height.inputs.erase("H");
  // Without an H input and with no height the m² rate cannot apply, and the answer is none rather
  // than a fall back to a unit rate.
  EXPECT_EQ(labour(no_height), std::nullopt);
  no_height.height = "900mm";
  // 5000 × 1.2 × 0.9 × 2 = 10800, the height text read with its unit.
  EXPECT_EQ(labour(no_height), Rational(10800)); // W 1200 by the input, H from the size
  EXPECT_EQ(construction_labour({}, construction("s", "t"), 2), std::nullopt);
}

// Only internal lines count as extras: "Sold only" is left out though it has a cost. A line
// without a cost of its own takes its article's: Handles 1.5 × 20 = 30; Unpriced's article Q has
// no price, so it is 0 and Q is reported missing; Sealant has neither and is not costed.
TEST(JobCost, CostOnlyFreeLinesAreExtras) {
  Fixture f;
  auto line = [](std::optional<std::int64_t> item, std::string label, std::int64_t quantity,
                 std::optional<std::int64_t> cost, bool internal) {
    ProjectLine out;
    out.item_id = item;
    out.label = std::move(label);
    // Quantity is in thousandths: 2500 is 2.5.
    out.quantity = quantity;
    out.unit_cost_centimes = cost;
    out.internal = internal;
    return out;
  };
  f.lines = {line(std::nullopt, "Transport", 2500, 1001, true),
             line(std::nullopt, "Sold only", 1000, 5000, false),
             line(std::nullopt, "Sealant", 1000, std::nullopt, true),
             line(3, "Handles", 1500, std::nullopt, true),
             line(2, "Unpriced", 1000, std::nullopt, true)};
  const auto cost = f.cost(plan_of({}, two_constructions));
  ASSERT_TRUE(cost);
  // 2.5 × 10.01 = 25.025 rounds up; 1.5 handles at 0.20.
  std::vector<std::pair<std::string, std::int64_t>> extras;
  for (const ExtraLine &e : cost->extras)
    extras.emplace_back(e.label, e.amount.centimes);
  EXPECT_EQ(extras, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"Transport", 2503}, {"Handles", 30}, {"Unpriced", 0}}));
  EXPECT_EQ(cost->not_costed, (std::vector<NotCosted>{{"", "Sealant"}}));
  EXPECT_EQ(cost->missing, (std::vector<MissingPrice>{{"Q", "", std::nullopt}}));
  // 2503 + 30 + 0, both consumed and bought, since the plan has no bars.
  EXPECT_EQ(cost->consumed_total.centimes, 2533);
  EXPECT_EQ(cost->purchase_total.centimes, 2533);
}

TEST(CostSnapshot, ReadsObjectsAndArraysStrictly) {
  // Constructions may be objects or positional arrays [id, code, quantity, ...]; an array of three
  // leaves results absent. A key given twice inside inputs keeps the later value, and a glass pane
  // may be an array [width, height, quantity].
  const auto ok = read_cost_snapshot(R"( {"format":1,"constructions":[
      [5,"A",2],
      {"id":6,"positionCode":"B","quantity":1,"typologyName":"x","inputs":{"W":{"authored":"1"},"W":{"authored":"2"}},
       "lines":[["other"]],"results":{"glass":[["10","20",3]],"pieces":[1]}}]} )");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->constructions.size(), 2u);
  EXPECT_EQ(ok->constructions[0].id, 5);
  EXPECT_EQ(ok->constructions[0].quantity, 2);
  EXPECT_FALSE(ok->constructions[0].results);
  EXPECT_EQ(ok->constructions[1].inputs.at("W").authored, "2");
  EXPECT_EQ(ok->constructions[1].results->glass.at(0).quantity, 3u);
  EXPECT_TRUE(ok->accessories.empty());

  // Refused: no constructions, text after the JSON, a key repeated at construction level, a
  // quantity written as 2.0, a null lines list, a negative pane count, arrays with too many or too
  // few fields, and constructions that are not a list.
  const char *refused[] = {
      R"({"accessories":[]})",
      R"({"constructions":[]} x)",
      R"({"constructions":[{"id":1,"id":2,"positionCode":"A","quantity":1}]})",
      R"({"constructions":[{"id":1,"positionCode":"A","quantity":2.0}]})",
      R"({"constructions":[{"id":1,"positionCode":"A","quantity":1,"lines":null}]})",
      R"({"constructions":[{"id":1,"positionCode":"A","quantity":1,"results":{"glass":[{"width":"1","height":"1","quantity":-1}]}}]})",
      R"({"constructions":[[1,"A",1,"k","s",null,null,{},null,null,[],null,"extra"]]})",
      R"({"constructions":[[1,"A"]]})",
      R"({"constructions":[{"id":1,"positionCode":"A","quantity":1,"x":1,"x":2}]})",
      R"({"constructions":"none"})",
  };
  for (const char *text : refused)
    EXPECT_FALSE(read_cost_snapshot(text)) << text;
}

} // namespace
} // namespace tobrek::app::costing
