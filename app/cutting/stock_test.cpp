/*
 * Exercises the stock functions on a Workspace seeded with two profile articles (5 with bar
 * lengths, 7 without) and an accessory 6. The sqlite_sequence row pins the first offcut id to 17,
 * so codes such as M17 and M18 can be asserted. Tests compare returned views with the stored
 * columns and listings, check that each refused add leaves the table empty and no transaction
 * open, and cover status filtering, discarding and damaged bar-length data.
 */
#include "cutting/stock.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"

namespace tobrek::app::cutting {
namespace {

using store::AppError;
using store::IssueError;

using tobrek::app::testdata::issue;

constexpr std::string_view t0 = "2025-03-01T10:00:00Z";
// A later time than t0, used to show that updated_at moves while created_at stays.
constexpr std::string_view t1 = "2025-03-02T10:00:00Z";

class StockTest : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;

  void SetUp() override {
    ws.item(5, "profile", "PR-50", R"(["6000mm","6.5m"])", "Alu");
    ws.item(6, "accessory", "HINGE");
    ws.item(7, "profile", "PR-10");
    // Ids given so far end at 16: the next offcut is row 17.
    ws.exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('offcuts', 16)");
  }

  std::int64_t offcut_count() { return ws.query("SELECT COUNT(*) FROM offcuts"); }

  // Returns the first column of a query that must give a row; EXPECT rather than ASSERT, so a
  // missing row reports the SQL and the test continues.
  std::string text(const std::string &sql) {
    auto stmt = ws.conn.prepare(sql);
    EXPECT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->step().value_or(false)) << sql;
    return stmt->column_text(0);
  }
};

TEST_F(StockTest, AddingByHandCodesTheOffcutMAndItsId) {
  auto added = add_stock_offcut(ws.conn, 5, "  RAL 9016 ", "1250", t0);
  ASSERT_TRUE(added.has_value()) << store::fmt_app_error(added.error());
  // System id empty, article code and name taken from item 5, and the length both as 1250 mm in
  // nanometres and as millimetre text.
  const OffcutView expected{
      17,           "M17",       "",           5,      "PR-50",
      "Name PR-50", "RAL 9016",  "1250000000", "1250", OffcutStatus::available,
      std::nullopt, std::nullopt};
  EXPECT_EQ(*added, expected);
  // The leading empty field is the empty system_id, and both time stamps are t0.
  EXPECT_EQ(
      text("SELECT system_id || '|' || profile_id || '|' || colour || '|' || length_nm || '|' "
           "|| created_at || '|' || updated_at FROM offcuts WHERE id = 17"),
      "|PR-50|RAL 9016|1250000000|2025-03-01T10:00:00Z|2025-03-01T10:00:00Z");
  EXPECT_EQ(list_stock(ws.conn, std::nullopt).value(), std::vector{expected});

  // Metres, and no colour.
  auto metres = add_stock_offcut(ws.conn, 5, "", "1,25 m", t0);
  ASSERT_TRUE(metres.has_value());
  EXPECT_EQ(metres->code, "M18");
  EXPECT_EQ(metres->length_nm, "1250000000");
  EXPECT_EQ(metres->colour, "");
}

TEST_F(StockTest, AFailedAddLeavesNoRow) {
  struct Case {
    std::int64_t item;
    std::string colour, length;
    AppError error;
  };
  // Each case fails at a different check, in the order add_stock_offcut applies them, so a valid
  // item and colour are needed to reach the length errors.
  const Case cases[] = {
      {99, "", "1250", issue("E_NOT_FOUND", {{"what", "item"}})},
      {6, "", "1250", issue("E_ITEM_FIELD", {{"field", "item"}})},
      {5, std::string(65, 'x'), "1250", issue("E_TEXT_TOO_LONG", {{"field", "colour"}})},
      // 64 characters of two bytes each are within the limit: the next
      // refusal is the length's.
      {5,
       [] {
         std::string text;
         for (int i = 0; i < 64; ++i)
           text += "\xc3\xa9";
         return text;
       }(),
       "x", issue("E_ENTRY_INVALID", {{"field", "length"}})},
      {5, "", "0", issue("E_ENTRY_NOT_POSITIVE", {{"field", "length"}})},
      {5, "", "", issue("E_ENTRY_INVALID", {{"field", "length"}})},
      {5, "", "2000000", issue("E_ENTRY_INVALID", {{"field", "length"}})},
      {5, "", "1,500", issue("E_ENTRY_AMBIGUOUS", {{"field", "length"}})},
      {5, "", "1 500", issue("E_ENTRY_THOUSANDS", {{"field", "length"}})},
      {5, "", "1.1234567", issue("E_ENTRY_DECIMALS", {{"field", "length"}})},
  };
  // A zero count after every refusal shows that the checks run before anything is written.
  for (const auto &c : cases) {
    auto added = add_stock_offcut(ws.conn, c.item, c.colour, c.length, t0);
    ASSERT_FALSE(added.has_value()) << c.item << " " << c.length;
    EXPECT_EQ(added.error(), c.error) << c.item << " " << c.length;
    EXPECT_EQ(offcut_count(), 0);
  }
  // A failing write after the insert rolls the insert back too.
  ws.exec("CREATE TRIGGER refuse_code BEFORE UPDATE OF code ON offcuts BEGIN SELECT "
          "RAISE(ABORT, 'refused'); END");
  auto added = add_stock_offcut(ws.conn, 5, "", "1250", t0);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().kind(), store::AppErrorKind::Db);
  EXPECT_EQ(offcut_count(), 0);
  EXPECT_FALSE(ws.conn.in_transaction());
}

TEST_F(StockTest, DiscardOnlyAnAvailableOffcut) {
  const auto id = add_stock_offcut(ws.conn, 5, "", "1250", t0).value().id;
  ASSERT_TRUE(discard_offcut(ws.conn, id, t1).has_value());
  EXPECT_EQ(text("SELECT status || '|' || updated_at || '|' || created_at FROM offcuts"),
            "discarded|2025-03-02T10:00:00Z|2025-03-01T10:00:00Z");
  // The second discard of M17 meets the status check, not a missing row.
  EXPECT_EQ(discard_offcut(ws.conn, id, t1).error(),
            issue("E_OFFCUT_NOT_AVAILABLE", {{"code", "M17"}}));

  const auto used = add_stock_offcut(ws.conn, 5, "", "900", t0).value().id;
  // Marking the offcut used by hand, with no plan, is enough to make discarding it fail.
  ASSERT_TRUE(set_offcut_status(ws.conn, used, OffcutStatus::used, std::nullopt, t1).has_value());
  EXPECT_EQ(discard_offcut(ws.conn, used, t1).error(),
            issue("E_OFFCUT_NOT_AVAILABLE", {{"code", "M18"}}));

  // Both paths report a missing id: discard through its SELECT finding no row, set_offcut_status
  // through a zero change count.
  EXPECT_EQ(discard_offcut(ws.conn, 9999, t1).error(), issue("E_NOT_FOUND", {{"id", "9999"}}));
  EXPECT_EQ(set_offcut_status(ws.conn, 9999, OffcutStatus::used, std::nullopt, t1).error(),
            issue("E_NOT_FOUND", {{"id", "9999"}}));
}

TEST_F(StockTest, ListingByStatus) {
  EXPECT_EQ(list_stock(ws.conn, std::nullopt).value(), std::vector<OffcutView>{});
  add_stock_offcut(ws.conn, 5, "", "1000", t0).value();
  add_stock_offcut(ws.conn, 7, "", "2000", t0).value();
  add_stock_offcut(ws.conn, 5, "", "3000", t0).value();
  // Id 18 is the second offcut added, the one on item 7.
  ASSERT_TRUE(discard_offcut(ws.conn, 18, t1).has_value());
  // An offcut whose article could not be linked shows no article.
  ws.exec("INSERT INTO offcuts (code, system_id, profile_id, colour, length_nm, status, "
          "created_at, updated_at) VALUES ('P4-1', 'example_system', 'X', '', 5, 'available', "
          "'t', 't')");

  auto ids = [&](std::optional<std::string> status) {
    std::vector<std::int64_t> out;
    const auto views = list_stock(ws.conn, status).value();
    for (const auto &v : views)
      out.push_back(v.id);
    return out;
  };
  // Ascending ids, and the filter keeps the unlinked row among the available ones.
  EXPECT_EQ(ids(std::nullopt), (std::vector<std::int64_t>{17, 18, 19, 20}));
  EXPECT_EQ(ids("available"), (std::vector<std::int64_t>{17, 19, 20}));
  EXPECT_EQ(ids("discarded"), (std::vector<std::int64_t>{18}));
  EXPECT_EQ(ids("used"), std::vector<std::int64_t>{});
  const auto unlinked = list_stock(ws.conn, std::nullopt).value().back();
  EXPECT_EQ(unlinked.item_id, std::nullopt);
  EXPECT_EQ(unlinked.article_code, std::nullopt);
  EXPECT_EQ(unlinked.article_name, std::nullopt);
  EXPECT_EQ(unlinked.length_mm, "0.000005");
  for (const char *bad : {"Available", "", "all"})
    EXPECT_EQ(list_stock(ws.conn, std::string(bad)).error(),
              issue("E_UNKNOWN_FIELD", {{"field", "status"}}))
        << bad;
}

TEST_F(StockTest, ProfileArticlesWithTheirBarLengths) {
  // A second PR-10 article with bar lengths; the glass item must not appear. Expected order: 7 and
  // 8 (both PR-10), then 5.
  ws.item(8, "profile", "PR-10", R"(["6000mm"])", "Zeta");
  ws.item(9, "glass", "G4");
  auto profiles = list_stock_profiles(ws.conn);
  ASSERT_TRUE(profiles.has_value());
  EXPECT_EQ(*profiles, (std::vector<StockProfile>{{7, "PR-10", "Name PR-10", {}},
                                                  {8, "PR-10", "Name PR-10", {"6000"}},
                                                  {5, "PR-50", "Name PR-50", {"6000", "6500"}}}));
  // Each damaged value of item 8's bar_lengths turns the whole listing into E_INTERNAL.
  for (const char *damaged : {R"(["6000"])", R"({"a":"6000mm"})", "[6000]", "not json"}) {
    auto stmt = ws.conn.prepare("UPDATE items SET bar_lengths = ?1 WHERE id = 8");
    stmt->bind(1, damaged);
    ASSERT_TRUE(stmt->run().has_value());
    EXPECT_EQ(list_stock_profiles(ws.conn).error(), issue("E_INTERNAL", {})) << damaged;
  }
}

} // namespace
} // namespace tobrek::app::cutting
