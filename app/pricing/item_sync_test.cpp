/*
 * Tests the catalogue item sync against a fresh workspace database and the example catalogue
 * system. The first sync inserts its articles, and a repeat sync writes nothing. Hand-edited names
 * and measures are restored while other columns stay as edited, and kind clashes are refused as a
 * whole. Articles land under the supplier the workspace links the system to. Helpers wrap the sync
 * in a transaction as callers do, fetch one article by supplier and code, and read the updated_at
 * stamp that ItemRow does not carry.
 */
#include "pricing/item_sync.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "pricing/items.hpp"
#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::pricing {
namespace {

using workspace::testing::RunningWorkspace;

// Two distinct stamps let a test tell from updated_at whether a later sync rewrote a row.
constexpr std::string_view first_stamp = "2025-03-01T08:15:30.000000Z";
constexpr std::string_view later_stamp = "2025-03-02T09:00:00.000000Z";

core::catalog::System example() {
  auto system = core::catalog::example_system();
  EXPECT_TRUE(system.has_value());
  return std::move(*system);
}

// Runs the sync as its callers do: in a write transaction, kept only on success.
std::expected<void, store::AppError>
sync(store::Connection &conn, const core::catalog::System &system, std::string_view stamp) {
  auto tx = store::Transaction::begin(conn);
  EXPECT_TRUE(tx.has_value());
  auto done = sync_catalogue_items(conn, system, stamp);
  // On a refusal the transaction is never committed before tx goes out of scope; the refusal test
  // counts on that to find only its own hand-made rows afterwards.
  if (done) {
    auto committed = tx->commit();
    EXPECT_TRUE(committed.has_value());
  }
  return done;
}

pricing::ItemRow item(store::Connection &conn, std::string_view supplier, std::string_view code) {
  auto row = pricing::find_item_by_code(conn, supplier, code);
  EXPECT_TRUE(row.has_value() && row->has_value()) << supplier << " " << code;
  // A default ItemRow on a miss lets the test carry on after the failed expectation instead of
  // reading an empty optional.
  return row && *row ? **row : pricing::ItemRow{};
}

// Read with plain SQL because ItemRow carries no time stamps.
std::string updated_at(store::Connection &conn, std::int64_t id) {
  auto stmt = conn.prepare("SELECT updated_at FROM items WHERE id = ?1");
  stmt->bind(1, id);
  EXPECT_TRUE(stmt->step().value_or(false));
  return stmt->column_text(0);
}

TEST(ItemSync, InsertsEveryProfileAndAccessoryOnce) {
  RunningWorkspace ws;
  auto conn = ws.open();
  ASSERT_TRUE(sync(conn, example(), first_stamp).has_value());

  auto all = pricing::load_all_items(conn);
  ASSERT_TRUE(all.has_value());
  // Nine is the number of profiles and accessories in the example system; four of them are checked
  // in detail below.
  EXPECT_EQ(all->size(), 9u);

  struct Case {
    std::string_view code, kind;
    std::optional<std::string> measure;
    std::string_view price_unit;
    std::optional<std::string> bar_lengths;
  };
  // Profiles carry no measure and the JSON of their bar lengths. Accessories priced by length
  // carry measure "length" and unit "m"; those priced by piece carry "piece" for both.
  const Case cases[] = {
      {"EX-100", "profile", std::nullopt, "m", R"(["6000mm","6500mm"])"},
      {"EX-300", "profile", std::nullopt, "m", R"(["6000mm"])"},
      {"EX-G1", "accessory", "length", "m", std::nullopt},
      {"EX-K1", "accessory", "piece", "piece", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto row = item(conn, "Example Profiles", c.code);
    EXPECT_EQ(core::enum_name(row.kind), c.kind) << c.code;
    EXPECT_EQ(row.measure, c.measure) << c.code;
    EXPECT_EQ(row.price_unit, c.price_unit) << c.code;
    EXPECT_EQ(row.bar_lengths, c.bar_lengths) << c.code;
    EXPECT_EQ(row.origin, "catalogue");
    EXPECT_EQ(row.family_id, std::nullopt);
    EXPECT_EQ(row.kg_per_m, std::nullopt);
    EXPECT_EQ(row.pack_size, std::nullopt);
    EXPECT_EQ(updated_at(conn, row.id), first_stamp);
  }
  EXPECT_EQ(item(conn, "Example Profiles", "EX-100").name, "Example frame");
}

TEST(ItemSync, ASecondSyncOfAnUnchangedSystemWritesNothing) {
  RunningWorkspace ws;
  auto conn = ws.open();
  ASSERT_TRUE(sync(conn, example(), first_stamp).has_value());
  // sqlite3_total_changes counts every row the connection has inserted, updated or deleted, so an
  // unchanged value proves the second sync ran no writing statement.
  const int before = sqlite3_total_changes(conn.handle());
  ASSERT_TRUE(sync(conn, example(), later_stamp).has_value());
  EXPECT_EQ(sqlite3_total_changes(conn.handle()), before);
  EXPECT_EQ(updated_at(conn, item(conn, "Example Profiles", "EX-200").id), first_stamp);
}

TEST(ItemSync, RefreshesNameAndMeasureButNothingElse) {
  RunningWorkspace ws;
  auto conn = ws.open();
  ASSERT_TRUE(sync(conn, example(), first_stamp).has_value());
  const auto frame = item(conn, "Example Profiles", "EX-100");
  // By hand: a priced-per-bar frame with a measure it should not have, and a
  // key renamed.
  ASSERT_TRUE(conn.exec("UPDATE items SET measure = 'piece', price_unit = 'bar', "
                        "bar_lengths = '[\"6000mm\"]' WHERE code = 'EX-100';"
                        "UPDATE items SET name = 'Old key' WHERE code = 'EX-K1'")
                  .has_value());
  // The resync must put back the catalogue's name and measure (none for a profile) but keep the
  // hand-set price unit and bar lengths.
  ASSERT_TRUE(sync(conn, example(), later_stamp).has_value());

  const auto refreshed = item(conn, "Example Profiles", "EX-100");
  EXPECT_EQ(refreshed.id, frame.id);
  EXPECT_EQ(refreshed.measure, std::nullopt);
  EXPECT_EQ(refreshed.price_unit, "bar");
  EXPECT_EQ(refreshed.bar_lengths, R"(["6000mm"])");
  EXPECT_EQ(updated_at(conn, refreshed.id), later_stamp);
  const auto key = item(conn, "Example Profiles", "EX-K1");
  EXPECT_EQ(key.name, "Example corner key");
  EXPECT_EQ(updated_at(conn, key.id), later_stamp);
  // EX-200 was not edited by hand, so its stamp is still the first one.
  EXPECT_EQ(updated_at(conn, item(conn, "Example Profiles", "EX-200").id), first_stamp);
}

TEST(ItemSync, RefusesEveryKindClashAtTheEndAndKeepsNothing) {
  RunningWorkspace ws;
  auto conn = ws.open();
  // Made by hand: an accessory with a profile's code and a profile with an
  // accessory's code; codes differing only in case are other articles.
  ASSERT_TRUE(conn.exec("INSERT INTO items (kind, supplier, code, name, measure, price_unit, "
                        "origin, created_at, updated_at) VALUES "
                        "('profile', 'Example Profiles', 'EX-K1', 'x', NULL, 'm', 'quick', "
                        "'t', 't'),"
                        "('other', 'Example Profiles', 'EX-200', 'y', NULL, 'piece', 'quick', "
                        "'t', 't'),"
                        "('accessory', 'Example Profiles', 'ex-100', 'z', 'piece', 'piece', "
                        "'quick', 't', 't')")
                  .has_value());
  // 'EX-K1' held by a profile clashes with the accessory of that code, and 'EX-200' held by kind
  // other clashes with the profile. 'ex-100' is a separate code because the lookup is exact. The
  // codes are listed in the sync's order, profiles first.
  auto refused = sync(conn, example(), first_stamp);
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().issue(), nullptr);
  EXPECT_EQ(refused.error().issue()->code, "E_ITEM_KIND_CONFLICT");
  EXPECT_EQ(refused.error().issue()->params,
            (std::map<std::string, std::string>{{"supplier", "Example Profiles"},
                                                {"codes", "EX-200, EX-K1"}}));
  auto all = pricing::load_all_items(conn);
  ASSERT_TRUE(all.has_value());
  // Only the three hand-made rows remain; the inserts made before the refusal went with the
  // uncommitted transaction.
  EXPECT_EQ(all->size(), 3u);
}

TEST(ItemSync, StoresArticlesUnderTheLinkedSupplier) {
  RunningWorkspace ws;
  auto conn = ws.open();
  auto system = example();
  // The supplier text is padded and a kv entry links the system to another supplier name; the test
  // expects the articles under the linked name only.
  system.supplier_name = "  Example Profiles\t";
  ASSERT_TRUE(conn.exec("INSERT INTO kv (key, value, updated_at) VALUES "
                        "('supplier:example_system:Example Profiles', 'Renamed', 't')")
                  .has_value());
  ASSERT_TRUE(sync(conn, system, first_stamp).has_value());
  EXPECT_EQ(item(conn, "Renamed", "EX-H2").kind, ItemKind::accessory);
  auto absent = pricing::find_item_by_code(conn, "Example Profiles", "EX-H2");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
}

} // namespace
} // namespace tobrek::app::pricing
