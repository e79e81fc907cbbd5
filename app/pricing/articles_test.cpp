/*
 * Tests of the article handlers against a fresh workspace opened as the workspace thread. They
 * cover a supplier rename that moves the catalogue systems' supplier links, a rename refused by a
 * code clash, and a deletion refused while systems reach the article. They also cover a deletion
 * refused when the systems cannot be read, and the rounding of the family net price.
 */
#include "pricing/articles.hpp"

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "pricing/prices.hpp"
#include "store/kv.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::pricing {
namespace {

// One time stamp, passed to every write in these tests.
constexpr std::string_view stamp = "2025-03-01T08:15:30.000000Z";

// A copy of the example system under a new id and catalogue supplier name; every system built here
// has the example's profiles, so one article code can be used by all of them.
core::catalog::System system_of(std::string id, std::string supplier) {
  auto system = core::catalog::example_system();
  EXPECT_TRUE(system.has_value());
  system->id = std::move(id);
  system->supplier_name = std::move(supplier);
  return std::move(*system);
}

// Three published systems of the workshop: one named " Alu " by its
// catalogue, one already linked to Alu, one linked elsewhere.
struct Workshop {
  testdata::FreshWorkspace workspace;
  store::Connection conn = workspace.open_as_workspace_thread();
  CatalogueSystems systems;
  // Hands out a copy of `systems` as they stand at each call; it holds `this`, so a Workshop must
  // stay where it was built.
  LoadCatalogueSystems load = [this] {
    return std::expected<CatalogueSystems, store::AppError>(systems);
  };

  Workshop() {
    systems.systems = {system_of("a_sys", " Alu "), system_of("b_sys", "Alu Old"),
                       system_of("c_sys", "Nord")};
    // Links are keyed by system id and catalogue supplier name and hold the supplier they point
    // to; a_sys gets no link here.
    EXPECT_TRUE(store::kv_put(conn, "supplier:b_sys:Alu Old", "Alu", stamp).has_value());
    EXPECT_TRUE(store::kv_put(conn, "supplier:c_sys:Nord", "Other", stamp).has_value());
  }

  // Adds a profile article with only the fields needed; 0 when the creation fails, after the
  // expectation has failed.
  std::int64_t add(std::string supplier, std::string code) {
    ItemInput input;
    input.kind = "profile";
    input.supplier = std::move(supplier);
    input.code = std::move(code);
    input.name = "x";
    input.price_unit = "m";
    auto id = create_item(conn, input, stamp);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  // A failed read fails the test and reads as no link.
  std::optional<std::string> link(std::string_view key) {
    auto value = store::kv_get(conn, key);
    EXPECT_TRUE(value.has_value());
    return value.value_or(std::nullopt);
  }
};

TEST(SupplierRename, MovesTheLinksOfTheSystemsStoredUnderTheOldName) {
  Workshop w;
  ASSERT_TRUE(rename_supplier(w.conn, "Alu", "Alu Nord", w.load, stamp).has_value());
  EXPECT_EQ(w.link("supplier:a_sys:Alu"), "Alu Nord");     // no link before: written
  EXPECT_EQ(w.link("supplier:b_sys:Alu Old"), "Alu Nord"); // linked to Alu: replaced
  EXPECT_EQ(w.link("supplier:c_sys:Nord"), "Other");       // linked elsewhere: untouched
}

TEST(SupplierRename, AClashWritesNoLinkAndMovesNothing) {
  Workshop w;
  const std::int64_t moved = w.add("Alu", "EX-100");
  w.add("Alu", "P9");
  w.add("Alu Nord", "P9");
  // P9 exists under both names, so moving Alu's articles would make a second Alu Nord P9.
  const auto refused = rename_supplier(w.conn, "Alu", "Alu Nord", w.load, stamp);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(*refused.error().issue(),
            (store::IssueError{"E_ITEM_EXISTS", {{"supplier", "Alu Nord"}, {"code", "P9"}}}));
  // The refusal leaves a_sys without a link, b_sys on Alu and EX-100, which did not clash, still
  // under Alu: nothing of the rename is kept.
  EXPECT_EQ(w.link("supplier:a_sys:Alu"), std::nullopt);
  EXPECT_EQ(w.link("supplier:b_sys:Alu Old"), "Alu");
  EXPECT_EQ(find_item(w.conn, moved).value()->supplier, "Alu");
}

TEST(ArticleDeletion, CountsTheSystemsThatFindTheArticleThroughTheirLink) {
  Workshop w;
  // EX-100 is a profile of every system: used by a_sys (" Alu " trimmed) and
  // b_sys (linked to Alu), not by c_sys (linked to Other).
  const std::int64_t used = w.add("Alu", "EX-100");
  // Same code, with a supplier that differs only in case: no system reaches it, so it deletes.
  const std::int64_t by_case = w.add("alu", "EX-100");
  const auto refused = delete_item(w.conn, used, w.load);
  ASSERT_FALSE(refused.has_value());
  // The using systems are given by id, joined with a comma and a space.
  EXPECT_EQ(refused.error().issue()->params.at("systems"), "a_sys, b_sys");
  EXPECT_TRUE(delete_item(w.conn, by_case, w.load).has_value());
  EXPECT_FALSE(find_item(w.conn, by_case).value().has_value());
}

TEST(ArticleDeletion, AFailedSystemReadDeletesNothing) {
  Workshop w;
  const std::int64_t id = w.add("Vide", "V1");
  const LoadCatalogueSystems failing = [] {
    return std::expected<CatalogueSystems, store::AppError>(
        std::unexpected(store::AppError::db(1, "disk I/O error")));
  };
  // With the systems unreadable the deletion is refused and the article stays.
  EXPECT_FALSE(delete_item(w.conn, id, failing).has_value());
  EXPECT_TRUE(find_item(w.conn, id).value().has_value());
}

TEST(NetPrice, FamilyRatesRoundHalfCentimesUp) {
  struct Case {
    std::int64_t centimes, discount, surcharge, net;
  };
  // Rates are in basis points: 1000 is 10 % and 100000 is 1000 %, so 999 centimes less 10 % is
  // 899.1, kept as 899.
  const Case cases[] = {
      {999, 1000, 0, 899},                      // 899.1
      {5, 1000, 0, 5},                          // 4.5 up
      {100, 0, 100000, 1100},                   // 1000 % surcharge
      {100000000000, 0, 100000, 1100000000000}, // the largest price, past 64 bits inside
      {100000000000, 1250, 300, 90125000000},
      {1, 5000, 0, 1}, // 0.5 up
      {123, 10000, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(net_centimes(c.centimes, c.discount, c.surcharge), c.net) << c.centimes;
}

} // namespace
} // namespace tobrek::app::pricing
