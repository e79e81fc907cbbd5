/*
 * Checks build_order_list on articles of two suppliers: per-supplier lines for bars, packs, rolls
 * and metres, rounding up to whole packs and rolls, net prices and totals with and without prices,
 * the lists of what cannot be ordered, and one profile split into a line per colour.
 */
#include "costing/order_list.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::costing {
namespace {

using pricing::ItemKind;

// Lengths in opt plans are nanometres, a million to the millimetre.
constexpr std::uint64_t nm_per_mm = 1'000'000;

ItemRow order_item(std::int64_t id, ItemKind kind, std::string supplier, std::string code,
             std::string unit) {
  ItemRow a;
  a.id = id;
  a.kind = kind;
  a.supplier = std::move(supplier);
  a.code = std::move(code);
  // Names follow the code, so a line can be matched by either.
  a.name = a.code + " name";
  a.price_unit = std::move(unit);
  return a;
}

opt::BarPlan new_bar(std::uint64_t length_mm) {
  return {opt::SourceNew{length_mm * nm_per_mm}, {}, opt::LeftoverNone{}};
}

CostingPlan order_plan_of(std::vector<opt::GroupPlan> groups, std::string snapshot) {
  CostingPlan p;
  p.chosen_plan.id = 3;
  p.chosen_plan.snapshot = std::move(snapshot);
  p.chosen_plan.parsed.emplace();
  p.chosen_plan.parsed->groups = std::move(groups);
  return p;
}

// Only P, H and J have prices; S is sold by the pack without a pack size and K by the metre
// without a price.
struct OrderFixture {
  Articles articles;
  PricingContext pricing;
  CostingConstructions constructions;

  OrderFixture() {
    articles[1] = order_item(1, ItemKind::profile, "Zeta", "P", "m");
    articles[2] = order_item(2, ItemKind::accessory, "Alpha", "H", "pack");
    articles[2].pack_size = 10;
    articles[3] = order_item(3, ItemKind::accessory, "Alpha", "S", "pack"); // no pack size
    articles[4] = order_item(4, ItemKind::accessory, "Alpha", "J", "pack");
    articles[4].measure = "length";
    articles[4].pack_size = 50;
    articles[5] = order_item(5, ItemKind::accessory, "Alpha", "K", "m");
    articles[5].measure = "length";
    pricing.prices = {
        {{1, std::nullopt}, 500}, {{2, std::nullopt}, 1000}, {{4, std::nullopt}, 3000}};
  }

  std::expected<OrderList, store::AppError> order(const CostingPlan &plan, bool prices) const {
    return build_order_list({plan, pricing, articles, constructions, store::Lang::fr, prices});
  }
};

TEST(OrderList, BarsPacksRollsAndWhatCannotBeOrdered) {
  OrderFixture f;
  opt::GroupPlan red;
  red.key = {"1", "Red"};
  // New bars of 6500, 6000 and 6000 mm; the 2000 mm offcut is used but not bought.
  red.bars = {new_bar(6500),
              new_bar(6000),
              new_bar(6000),
              {opt::SourceOffcut{"Q1", 2000 * nm_per_mm}, {}, opt::LeftoverNone{}}};
  opt::GroupPlan gone;
  gone.key = {"77", ""};
  gone.bars = {new_bar(6000)};
  // 23 handles in packs of 10; S sold by the pack without a size; 12.5 m of
  // J in rolls of 50 m; 1/3 m of K by the metre.
  const auto order = f.order(order_plan_of({red, gone}, R"({"constructions":[
        {"id":1,"positionCode":"A","quantity":1,"kind":"manual","results":{
          "accessories":[{"articleId":"2","count":20},{"articleId":"3","count":2},{"articleId":"s/x","count":1},{"count":1}],
          "lengthAccessories":[{"articleId":"4","exactNm":"12500000000"},{"articleId":"5","exactNm":"1000000000/3"}],
          "glass":[{"width":"1","height":"1","quantity":1}]}},
        {"id":2,"positionCode":"B","quantity":3,"kind":"catalogue","results":{"accessories":[{"articleId":"2","count":1}]}}],
        "accessories":[{"id":"s/x","code":"X-1"}]})"),
                             true);
  ASSERT_TRUE(order) << store::fmt_app_error(order.error());
  ASSERT_EQ(order->suppliers.size(), 2u);
  const SupplierOrder &alpha = order->suppliers[0];
  EXPECT_EQ(alpha.supplier, "Alpha");
  ASSERT_EQ(alpha.accessories.size(), 2u);
  EXPECT_EQ(alpha.accessories[0].unit, "pack");
  EXPECT_EQ(alpha.accessories[0].needed, "23");
  EXPECT_EQ(alpha.accessories[0].quantity, "3");
  // 23 handles need 3 packs of ten at 1000: 3000.
  EXPECT_EQ(alpha.accessories[0].price->centimes, 3000);
  EXPECT_EQ(alpha.accessories[1].unit, "piece");
  EXPECT_EQ(alpha.accessories[1].quantity, "2");
  // S has no pack size, so it is ordered as pieces, and no price, so Alpha is incomplete.
  EXPECT_EQ(alpha.accessories[1].price, std::nullopt);
  ASSERT_EQ(alpha.gaskets.size(), 2u);
  EXPECT_EQ(alpha.gaskets[0].unit, "roll");
  EXPECT_EQ(alpha.gaskets[0].needed, "12.5");
  EXPECT_EQ(alpha.gaskets[0].quantity, "1");
  EXPECT_EQ(alpha.gaskets[0].price->centimes, 3000);
  EXPECT_EQ(alpha.gaskets[1].unit, "m");
  // K by the metre orders exactly the 1/3 m it needs, unpriced.
  EXPECT_EQ(alpha.gaskets[1].needed, alpha.gaskets[1].quantity);
  EXPECT_TRUE(alpha.incomplete);
  // Alpha's total is its priced lines only, 3000 + 3000, while it is flagged incomplete.
  EXPECT_EQ(alpha.total->centimes, 6000);

  const SupplierOrder &zeta = order->suppliers[1];
  ASSERT_EQ(zeta.bars.size(), 2u); // the offcut is not bought; shorter first
  EXPECT_EQ(zeta.bars[0].length, "6000");
  EXPECT_EQ(zeta.bars[0].count, 2u);
  EXPECT_EQ(zeta.bars[0].colour, "Red");
  // Two 6 m bars at 5.00 a metre, 6000; the 6.5 m bar after them costs 3250.
  EXPECT_EQ(zeta.bars[0].price->centimes, 6000);
  EXPECT_EQ(zeta.bars[1].length, "6500");
  EXPECT_EQ(zeta.bars[1].price->centimes, 3250);
  EXPECT_FALSE(zeta.incomplete);
  EXPECT_EQ(zeta.total->centimes, 9250);

  // Sorted: the accessory with no article id, the unknown profile "77", and "s/x" by its snapshot
  // code.
  EXPECT_EQ(order->not_listed, (std::vector<std::string>{"", "77", "X-1"}));
  // A is manual with no glass lines, so its pane has no article.
  EXPECT_EQ(order->glass_not_ordered, (std::vector<std::string>{"A"}));

  // Without prices lines have no price and the supplier no total, and it is not incomplete.
  const auto bare = f.order(order_plan_of({red}, R"({"constructions":[]})"), false);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->suppliers[0].bars[0].price, std::nullopt);
  EXPECT_EQ(bare->suppliers[0].total, std::nullopt);
  EXPECT_FALSE(bare->suppliers[0].incomplete);

  // No bars and no constructions give no supplier at all.
  const auto empty = f.order(order_plan_of({}, R"({"constructions":[]})"), true);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->suppliers.empty());
}

// Two colours of one profile are two purchases: each its own line, in the
// plan's order, priced in the finish its colour names.
TEST(OrderList, EachColourOfAProfileIsALinePricedInItsFinish) {
  OrderFixture f;
  // White names finish 7, with its own price of 800 for P; Red names no finish and takes P's price
  // for all finishes.
  f.pricing.colours = {{"White", 7}, {"Red", std::nullopt}};
  f.pricing.prices[{1, 7}] = 800;
  opt::GroupPlan white;
  white.key = {"1", "White"};
  white.bars = {new_bar(6000)};
  opt::GroupPlan red;
  red.key = {"1", "Red"};
  red.bars = {new_bar(6000), new_bar(6000)};
  const auto order = f.order(order_plan_of({white, red}, R"({"constructions":[]})"), true);
  ASSERT_TRUE(order) << store::fmt_app_error(order.error());
  ASSERT_EQ(order->suppliers.size(), 1u);
  const auto &bars = order->suppliers[0].bars;
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].code, "P");
  EXPECT_EQ(bars[0].colour, "White");
  EXPECT_EQ(bars[0].count, 1u);
  EXPECT_EQ(bars[0].price->centimes, 4800); // 6 m at 8.00, the finish's price
  EXPECT_EQ(bars[1].code, "P");
  EXPECT_EQ(bars[1].colour, "Red");
  EXPECT_EQ(bars[1].count, 2u);
  EXPECT_EQ(bars[1].price->centimes, 6000); // 12 m at 5.00, the price for all finishes
  EXPECT_EQ(order->suppliers[0].total->centimes, 10800);
}

} // namespace
} // namespace tobrek::app::costing
