/*
 * Checks cost_by_price_unit and article_unit_cost. cost_by_price_unit combines an article's kind,
 * price unit and measure fields with the price found for its article and colour finish. The result
 * is an exact cost per metre, piece or square metre, or a refusal naming the article and unit.
 * article_unit_cost wraps that lookup and records each failure once. The remaining tests cover the
 * helpers around it: id parsing, half-up rounding, buying whole packs, parsing lengths into
 * nanometres, selling price by method and the glass article for each pane.
 */
#include "costing/unit_costs.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::costing {
namespace {

using pricing::ItemKind;

// frac(3000, 7) stays an exact seventh, and d defaults to 1.
Rational frac(std::int64_t n, std::uint64_t d = 1) { return Rational::from_fraction(n, d); }

// The code is "A" plus the id, so article 1 is "A1", which is the code the refusals and missing
// entries below name.
ItemRow article(std::int64_t id, ItemKind kind, std::string unit) {
  ItemRow a;
  a.id = id;
  a.kind = kind;
  a.code = "A" + std::to_string(id);
  a.price_unit = std::move(unit);
  return a;
}

// Each article priced 3000 centimes for all finishes unless it says none.
TEST(UnitCost, KindAndPriceUnitGiveBasisAndDivisorOrRefusal) {
  // Empty optionals stay unset on the article, and an empty cost means a refusal is expected.
  struct Case {
    const char *what;
    ItemKind kind;
    std::string unit;
    std::optional<std::string> measure;
    std::optional<std::string> bars;
    std::optional<std::string> kg;
    std::optional<std::int64_t> pack;
    std::optional<UnitCost> cost; // none: refused with the article's unit
  };
  // At a price of 3000, a 6000mm bar gives 3000 / 6 = 500 per metre and 1.25 kg per metre gives
  // 3750. A 50 m roll gives 60 per metre, a pack of 40 gives 75 per piece, and a pack of 7 gives
  // exactly 3000/7.
  const Case cases[] = {
      {"profile per metre",
       ItemKind::profile,
       "m",
       {},
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::metre}},
      {"profile per bar of 6 m",
       ItemKind::profile,
       "bar",
       {},
       R"( ["6000mm"] )",
       {},
       {},
       UnitCost{frac(500), CostBasis::metre}},
      {"bar of two lengths", ItemKind::profile, "bar", {}, R"(["6000mm","6500mm"])", {}, {}, {}},
      {"bar length without unit", ItemKind::profile, "bar", {}, R"(["6000"])", {}, {}, {}},
      {"bar length not an array", ItemKind::profile, "bar", {}, R"("6000mm")", {}, {}, {}},
      {"bar without lengths", ItemKind::profile, "bar", {}, {}, {}, {}, {}},
      {"profile per kg of 1.25",
       ItemKind::profile,
       "kg",
       {},
       {},
       "1.25",
       {},
       UnitCost{frac(3750), CostBasis::metre}},
      {"kg per metre of 0", ItemKind::profile, "kg", {}, {}, "0", {}, {}},
      {"kg per metre of four decimals", ItemKind::profile, "kg", {}, {}, "1.2345", {}, {}},
      {"kg per metre with a comma", ItemKind::profile, "kg", {}, {}, "1,25", {}, {}},
      {"kg without kg per metre", ItemKind::profile, "kg", {}, {}, {}, {}, {}},
      {"profile per piece", ItemKind::profile, "piece", {}, {}, {}, {}, {}},
      {"gasket per metre",
       ItemKind::accessory,
       "m",
       "length",
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::metre}},
      {"accessory by piece per metre", ItemKind::accessory, "m", "piece", {}, {}, {}, {}},
      {"roll of 50 m",
       ItemKind::accessory,
       "pack",
       "length",
       {},
       {},
       50,
       UnitCost{frac(60), CostBasis::metre}},
      {"pack of 40 pieces",
       ItemKind::accessory,
       "pack",
       {},
       {},
       {},
       40,
       UnitCost{frac(75), CostBasis::piece}},
      {"pack without size", ItemKind::accessory, "pack", {}, {}, {}, {}, {}},
      {"accessory per piece",
       ItemKind::accessory,
       "piece",
       {},
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::piece}},
      {"accessory per piece measured by piece",
       ItemKind::accessory,
       "piece",
       "piece",
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::piece}},
      {"length accessory per piece", ItemKind::accessory, "piece", "length", {}, {}, {}, {}},
      {"glass per m2",
       ItemKind::glass,
       "m2",
       {},
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::square_metre}},
      {"glass per metre", ItemKind::glass, "m", {}, {}, {}, {}, {}},
      {"glass per piece", ItemKind::glass, "piece", {}, {}, {}, {}, {}},
      {"other per piece",
       ItemKind::other,
       "piece",
       {},
       {},
       {},
       {},
       UnitCost{frac(3000), CostBasis::piece}},
      {"other per pack of 7",
       ItemKind::other,
       "pack",
       {},
       {},
       {},
       7,
       UnitCost{frac(3000, 7), CostBasis::piece}},
      {"other per metre", ItemKind::other, "m", {}, {}, {}, {}, {}},
  };
  // Prices are keyed by article id and colour id, and nullopt marks the finishless price.
  PricingContext ctx;
  ctx.prices[{1, std::nullopt}] = 3000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ItemRow a = article(1, c.kind, c.unit);
    a.measure = c.measure;
    a.bar_lengths = c.bars;
    a.kg_per_m = c.kg;
    a.pack_size = c.pack;
    const CostOutcome got = cost_by_price_unit(ctx, a, std::nullopt);
    if (c.cost) {
      EXPECT_EQ(got, CostOutcome(*c.cost));
    } else {
      // The refusal repeats the article's unit text exactly as given.
      EXPECT_EQ(got, CostOutcome(UnitRefusal{"A1", c.unit}));
    }
  }
  // A refused unit is told before the missing price.
  EXPECT_EQ(cost_by_price_unit(PricingContext{}, article(1, ItemKind::glass, "piece"), {}),
            CostOutcome(UnitRefusal{"A1", "piece"}));
  // Glass per m2 is an accepted unit, so the empty context yields NoPrice.
  EXPECT_EQ(cost_by_price_unit(PricingContext{}, article(1, ItemKind::glass, "m2"), {}),
            CostOutcome(NoPrice{}));
}

// A price under the colour's id wins; otherwise the finishless price is used, and with neither the
// result is NoPrice.
TEST(UnitCost, ColourFinishPriceThenFinishlessThenNone) {
  PricingContext ctx;
  // "Raw" has no id, and article 1 has no price under Black's 8, so both fall back just like an
  // unknown name.
  ctx.colours = {{"Anodised", 7}, {"Raw", std::nullopt}, {"Black", 8}};
  ctx.prices[{1, std::nullopt}] = 1000;
  ctx.prices[{1, 7}] = 1500;
  ctx.prices[{2, 7}] = 900;
  const ItemRow one = article(1, ItemKind::profile, "m");
  const ItemRow two = article(2, ItemKind::profile, "m");
  auto cost = [&](const ItemRow &a, std::optional<std::string_view> colour) {
    return cost_by_price_unit(ctx, a, colour);
  };
  EXPECT_EQ(cost(one, "Anodised"), CostOutcome(UnitCost{frac(1500), CostBasis::metre}));
  EXPECT_EQ(cost(one, "Raw"), CostOutcome(UnitCost{frac(1000), CostBasis::metre}));
  EXPECT_EQ(cost(one, "Unknown"), CostOutcome(UnitCost{frac(1000), CostBasis::metre}));
  EXPECT_EQ(cost(one, "Black"), CostOutcome(UnitCost{frac(1000), CostBasis::metre}));
  EXPECT_EQ(cost(one, std::nullopt), CostOutcome(UnitCost{frac(1000), CostBasis::metre}));
  // Article 2 has no finishless price, so Black has nothing to fall back to.
  EXPECT_EQ(cost(two, "Anodised"), CostOutcome(UnitCost{frac(900), CostBasis::metre}));
  EXPECT_EQ(cost(two, "Black"), CostOutcome(NoPrice{}));

  // The family's discount and surcharge: 1000 × 0.8 × 1.05.
  ctx.families[3] = {2000, 500};
  ItemRow family = one;
  family.family_id = 3;
  // The pair reads as hundredths of a percent: 2000 is 20 % and 500 is 5 %, so 1000 × 0.8 = 800
  // and 800 × 1.05 = 840.
  EXPECT_EQ(cost(family, std::nullopt), CostOutcome(UnitCost{frac(840), CostBasis::metre}));
  family.family_id = 4; // a family that is gone counts as none
  EXPECT_EQ(cost(family, std::nullopt), CostOutcome(UnitCost{frac(1000), CostBasis::metre}));
}

// Each failure goes into missing as an article or report code, a colour and a unit; every distinct
// entry appears once, in first-seen order.
TEST(UnitCost, ArticleUnitCostRecordsEachMissingPriceOnceInOrder) {
  PricingContext ctx;
  ctx.prices[{1, std::nullopt}] = 1000;
  Articles articles;
  articles[1] = article(1, ItemKind::profile, "m");
  articles[2] = article(2, ItemKind::accessory, "piece");
  articles[3] = article(3, ItemKind::glass, "m");
  MissingPrices missing;
  auto cost = [&](ArticleRef ref, std::string_view colour, std::optional<CostBasis> basis) {
    return article_unit_cost(ctx, articles, ref, "REPORT", colour, basis, missing);
  };
  // Text references are parsed as ids, so "+1" finds article 1, whose per-metre cost fits the
  // metre basis.
  auto found = cost(std::string_view("+1"), "", CostBasis::metre);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->article->code, "A1");
  EXPECT_TRUE(cost(std::int64_t{1}, "", std::nullopt));
  EXPECT_TRUE(missing.empty());

  // This is recorded with the colour and the article's unit "m".
  EXPECT_FALSE(cost(std::int64_t{1}, "Red", CostBasis::piece)); // basis that does not fit
  EXPECT_FALSE(cost(std::int64_t{2}, "", CostBasis::piece));    // no price
  EXPECT_FALSE(cost(std::int64_t{2}, "", CostBasis::piece));    // once
  EXPECT_FALSE(cost(std::int64_t{3}, "", std::nullopt));        // refused
  // An unknown id, non-numeric text and "-" are all recorded under the report code.
  EXPECT_FALSE(cost(std::string_view("9"), "", std::nullopt));  // no such article
  EXPECT_FALSE(cost(std::string_view("sys/acc"), "", std::nullopt));
  EXPECT_FALSE(cost(std::string_view("-"), "Red", std::nullopt));
  // The unit is filled when the unit is refused or does not fit the basis, and is empty for a
  // plain missing price. "9" and "sys/acc" produce one shared entry, while "-" with Red is
  // separate because its colour differs.
  const std::vector<MissingPrice> want = {{"A1", "Red", "m"},
                                          {"A2", "", std::nullopt},
                                          {"A3", "", "m"},
                                          {"REPORT", "", std::nullopt},
                                          {"REPORT", "Red", std::nullopt}};
  EXPECT_EQ(std::vector<MissingPrice>(missing.begin(), missing.end()), want);
}

TEST(UnitCost, ArticleIdsReadAsSigned64BitDecimals) {
  // Ids are signed base-10 int64 text: a sign and leading zeros are accepted, and anything else,
  // or any value past the int64 limits, gives none.
  const std::pair<const char *, std::optional<std::int64_t>> cases[] = {
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {"1 2", {}},
      {"1.0", {}},
      {"x1", {}},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", {}},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", {}}};
  for (const auto &[text, want] : cases)
    EXPECT_EQ(parse_article_id(text), want) << text;
}

TEST(CostArithmetic, RoundingPacksAndShares) {
  // Halves round towards positive infinity, so 12.5 gives 13 but -12.5 gives -12, and -12.55 gives
  // -13. Values beyond int64 clamp to its limits.
  const std::pair<Rational, std::int64_t> rounds[] = {
      {frac(25, 2), 13},
      {frac(12499, 1000), 12},
      {frac(-25, 2), -12},
      {frac(-251, 20), -13},
      {frac(3, 1), 3},
      {Rational(core::numbers::BigInt::from_text("99999999999999999999").value()), INT64_MAX},
      {Rational(core::numbers::BigInt::from_text("-99999999999999999999").value()), INT64_MIN}};
  for (const auto &[x, want] : rounds)
    EXPECT_EQ(round_half_up(x), want) << x;
  EXPECT_EQ(ratio_of(1999, 2000), 400);
  EXPECT_EQ(saturating_add(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(saturating_add(INT64_MIN, -1), INT64_MIN);

  // A pack of 50 pieces at 1000 costs 20 a piece and is bought whole.
  ItemRow pack = article(1, ItemKind::accessory, "pack");
  pack.pack_size = 50;
  const UnitCost per_piece{frac(20), CostBasis::piece};
  // A pack costs 50 × 20 = 1000. 120 pieces need ceil(120 / 50) = 3 packs, so 3000, while 100
  // pieces need exactly 2 packs.
  EXPECT_EQ(pack_unit_cost(pack, per_piece, frac(120)), frac(3000));
  EXPECT_EQ(pack_unit_cost(pack, per_piece, frac(100)), frac(2000));
  // A roll of 50 m at 3000: 12.5 m buys one roll.
  ItemRow roll = article(2, ItemKind::accessory, "pack");
  roll.measure = "length";
  roll.pack_size = 50;
  // The roll's price comes back from the per-metre cost: 60 × 50 = 3000.
  EXPECT_EQ(pack_unit_cost(roll, {frac(60), CostBasis::metre}, frac(25, 2)), frac(3000));
  // An article not sold by pack is charged per unit without rounding up: 7 × 20 = 140.
  EXPECT_EQ(pack_unit_cost(article(3, ItemKind::accessory, "piece"), per_piece, frac(7)),
            frac(140));

  // A pane of 1200 × 1000 mm at 5000 per m².
  EXPECT_EQ(cost_amount_product(frac(1'200'000'000), frac(1'000'000'000),
                                {frac(5000), CostBasis::square_metre}),
            frac(6000));
}

TEST(CostArithmetic, AuthoredLengthsAndExactNanometres) {
  // Authored lengths default to millimetres and stay exact: 994 is 994,000,000 nm, "1.2m" is read
  // in metres, and 12.5 is 12,500,000 nm.
  EXPECT_EQ(parse_exact_decimal("994"), frac(994'000'000));
  EXPECT_EQ(parse_exact_decimal("994mm"), frac(994'000'000));
  EXPECT_EQ(parse_exact_decimal("1.2m"), frac(1'200'000'000));
  EXPECT_EQ(parse_exact_decimal("12.5"), frac(12'500'000));
  EXPECT_FALSE(parse_exact_decimal(""));
  EXPECT_FALSE(parse_exact_decimal("abc"));
  EXPECT_FALSE(parse_exact_decimal("2m2"));
  // Stored nanometres are plain integers or exact fractions; units and a zero denominator are
  // refused.
  EXPECT_EQ(parse_exact_nm("1000/3"), frac(1000, 3));
  EXPECT_EQ(parse_exact_nm("994000000"), frac(994'000'000));
  EXPECT_FALSE(parse_exact_nm("994mm"));
  EXPECT_FALSE(parse_exact_nm("1/0"));
}

TEST(CostArithmetic, SellingPriceByMethod) {
  using Kind = PricingMethod::Kind;
  const Rational cost = frac(10004, 10);
  // From 1000.4, a markup of 2500 adds 25 % for 1250.5 → 1251, and a coefficient of 15000
  // multiplies by 1.5 for 1500.6 → 1501.
  EXPECT_EQ(price_by_basis({Kind::markup, 2500}, cost, {}, {}, {}), 1251);
  EXPECT_EQ(price_by_basis({Kind::coefficient, 15000}, cost, {}, {}, {}), 1501);
  // Area 1.5 × rate 1001 = 1501.5 → 1502, and a missing area or rate gives no price.
  EXPECT_EQ(price_by_basis({Kind::per_m2, 0}, cost, frac(3, 2), 1001, {}), 1502);
  EXPECT_EQ(price_by_basis({Kind::per_m2, 0}, cost, std::nullopt, 1000, {}), std::nullopt);
  EXPECT_EQ(price_by_basis({Kind::per_m2, 0}, cost, frac(1), std::nullopt, {}), std::nullopt);
  // A fixed price ignores the cost.
  EXPECT_EQ(price_by_basis({Kind::fixed, 0}, cost, {}, {}, 777), 777);
  EXPECT_EQ(price_by_basis({Kind::fixed, 0}, cost, {}, {}, std::nullopt), std::nullopt);
}

TEST(CostArithmetic, GlassArticleOfEachPane) {
  const GlassItems glass = {{1, 50}, {2, 60}};
  const ManualGlassItems manual = {{2, {51, std::nullopt, 52}}, {3, {}}};
  // An ordinary construction takes its one glass article whatever the pane index, so index 5 still
  // gives 50.
  EXPECT_EQ(manual_line_value_at(glass, manual, 1, false, 5), 50);
  EXPECT_EQ(manual_line_value_at(glass, manual, 4, false, 0), std::nullopt);
  // A manual construction takes its glass lines by position, never its own
  // glass article.
  EXPECT_EQ(manual_line_value_at(glass, manual, 2, true, 0), 51);
  EXPECT_EQ(manual_line_value_at(glass, manual, 2, true, 1), std::nullopt);
  EXPECT_EQ(manual_line_value_at(glass, manual, 2, true, 2), 52);
  // An index past the list, an empty list, or a manual construction with no list at all gives
  // none, even when an ordinary glass article exists.
  EXPECT_EQ(manual_line_value_at(glass, manual, 2, true, 3), std::nullopt);
  EXPECT_EQ(manual_line_value_at(glass, manual, 3, true, 0), std::nullopt);
  EXPECT_EQ(manual_line_value_at(glass, manual, 1, true, 0), std::nullopt);
}

} // namespace
} // namespace tobrek::app::costing
