/*
 * Exercises the row store against a test workspace database. It checks id reservation across
 * insert, delete and undo, and reordering under the unique sort-key index. It also covers round
 * trips of project and construction rows, lookups of missing rows and unreadable bar lengths, and
 * a wrongly typed column surfacing as a database error. Small helpers build the RowChange values
 * for created and moved rows and plain manual lines of kind "other".
 */
#include "lines/rows.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"

namespace tobrek::app::lines {
namespace {

using testdata::Workspace;

// With no before state, a forward write inserts the row and a backward write deletes it.
RowChange created(const Construction &c) {
  return RowChange{std::nullopt, RowState(c), c.id, RowKind::construction};
}
RowChange created(const ManualLine &m) {
  return RowChange{std::nullopt, RowState(m), m.id, RowKind::manual_line};
}
// The before and after states differ only in the sort key.
RowChange moved(const Construction &before, std::int64_t sort_key) {
  Construction after = before;
  after.sort_key = sort_key;
  return RowChange{RowState(before), RowState(after), before.id, RowKind::construction};
}

// The label follows the id, so two lines with different ids never compare equal.
ManualLine line(std::int64_t id, std::int64_t construction, std::int64_t sort_key) {
  ManualLine m;
  m.id = id;
  m.construction_id = construction;
  m.sort_key = sort_key;
  m.kind = ManualLineKind::other;
  m.label = "Line " + std::to_string(id);
  m.updated_at = "2025-01-01T00:00:00.000000Z";
  return m;
}

// A fresh workspace answers 1 for both counters. After one construction and two lines they move to
// 2 and 3, and they stay there after the rows are deleted and re-inserted under ids 1 and 2.
TEST(RowStore, IdsAreReservedAboveEveryIdEverUsed) {
  Workspace ws;
  EXPECT_EQ(next_construction_id(ws.conn).value(), 1);
  EXPECT_EQ(next_manual_line_id(ws.conn).value(), 1);

  // A manual construction and its two lines, as one edit writes them.
  Construction manual = ws.row(next_construction_id(ws.conn).value(), "", "{}");
  manual.kind = lines::ConstructionKind::manual;
  std::int64_t first_line = next_manual_line_id(ws.conn).value();
  std::vector<RowChange> insert{created(manual), created(line(first_line, manual.id, 0)),
                                created(line(first_line + 1, manual.id, 1))};
  ASSERT_TRUE(save_constructions(ws.conn, insert, false).has_value());
  EXPECT_EQ(next_construction_id(ws.conn).value(), 2);
  EXPECT_EQ(next_manual_line_id(ws.conn).value(), 3);

  // Its delete lists the lines before their construction; undo replays it
  // backwards, so the construction comes back first, under its old ids.
  std::vector<RowChange> remove{
      RowChange{RowState(line(1, 1, 0)), std::nullopt, 1, RowKind::manual_line},
      RowChange{RowState(line(2, 1, 1)), std::nullopt, 2, RowKind::manual_line},
      RowChange{RowState(manual), std::nullopt, 1, RowKind::construction}};
  // The forward write deletes both lines, then their construction.
  ASSERT_TRUE(save_constructions(ws.conn, remove, false).has_value());
  EXPECT_EQ(ws.query("SELECT count(*) FROM manual_lines"), 0);
  EXPECT_EQ(load_construction(ws.conn, RowKind::construction, 1).value(), std::nullopt);
  // The backward write re-inserts the construction before the lines that name it.
  ASSERT_TRUE(save_constructions(ws.conn, remove, true).has_value());
  EXPECT_EQ(load_construction(ws.conn, RowKind::construction, 1).value(),
            std::optional<RowState>(manual));
  auto lines = load_manual_lines(ws.conn, 1).value();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], line(2, 1, 1));
  // The re-inserted ids leave the counters where they were.
  EXPECT_EQ(next_construction_id(ws.conn).value(), 2);
  EXPECT_EQ(next_manual_line_id(ws.conn).value(), 3);
}

// The first case swaps a and b, giving ids 2, 1, 3 by key. The second rotates a to 2, b to 0 and c
// to 1, giving 2, 3, 1. Both pass the unique index only because save_constructions parks the rows
// first.
TEST(RowStore, ReorderingSwapsAndRotatesKeysUnderTheUniqueIndex) {
  Workspace ws;
  Construction a = ws.row(1, "", "{}"), b = ws.row(2, "", "{}"), c = ws.row(3, "", "{}");
  for (const auto &row : {a, b, c})
    ws.insert(row);
  struct Case {
    std::vector<RowChange> changes;
    std::vector<std::int64_t> order; // ids by ascending sort key after the write
  };
  const std::vector<Case> cases = {
      {{moved(a, 1), moved(b, 0)}, {2, 1, 3}},
      {{moved(a, 2), moved(b, 0), moved(c, 1)}, {2, 3, 1}},
  };
  for (const auto &[changes, order] : cases) {
    ASSERT_TRUE(save_constructions(ws.conn, changes, false).has_value());
    std::vector<std::int64_t> ids;
    auto rows = load_project_constructions(ws.conn, 1).value();
    for (const auto &row : rows)
      ids.push_back(row.id);
    EXPECT_EQ(ids, order);
    // Undoing restores a, b and c exactly, so each case starts from the same rows.
    ASSERT_TRUE(save_constructions(ws.conn, changes, true).has_value());
    EXPECT_EQ(load_project_constructions(ws.conn, 1).value(), (std::vector{a, b, c}));
  }
}

// Name, customer and notes change, yet the stored customer id is expected to stay 1 while name and
// notes take the new values.
TEST(RowStore, HeaderWriteKeepsTheCustomerAndRowsRoundTrip) {
  Workspace ws;
  ws.exec("INSERT INTO customers (id, name) VALUES (2, 'Other')");
  ProjectRow before = *projects::load_project(ws.conn, 1).value();
  ProjectRow after = before;
  after.name = "Villa B";
  after.customer_id = 2;
  after.notes = "n";
  RowChange change{RowState(before), RowState(after), 1, RowKind::project};
  ASSERT_TRUE(save_constructions(ws.conn, std::span(&change, 1), false).has_value());
  ProjectRow stored = *projects::load_project(ws.conn, 1).value();
  EXPECT_EQ(stored.name, "Villa B");
  EXPECT_EQ(stored.notes, "n");
  EXPECT_EQ(stored.customer_id, 1);

  // Every optional column survives a write and a load.
  Construction full = ws.row(7, "fixed_window", R"({"H":"1200mm","W":"900mm"})");
  full.handing = "left";
  full.colour = "RAL 9016";
  full.glazing = "4/16/4";
  full.notes = "note";
  full.price_override_centimes = 12345;
  ws.insert(full);
  EXPECT_EQ(load_construction(ws.conn, RowKind::construction, 7).value(),
            std::optional<RowState>(full));
}

TEST(RowStore, LookupsLeaveMissingRowsOut) {
  Workspace ws;
  ws.item(5, "profile", "P5", R"(["6500mm","6000mm"])");
  // The duplicate 5 is looked up once and 9 has no row, so one item remains.
  const std::int64_t ids[] = {5, 9, 5};
  auto items = load_line_items(ws.conn, ids).value();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.at(5).bar_lengths, (std::vector<std::string>{"6500mm", "6000mm"}));
  EXPECT_TRUE(check_edit_items(ws.conn, 9).value().empty());
  EXPECT_EQ(load_construction(ws.conn, RowKind::manual_line, 4).value(), std::nullopt);

  // An object, an array holding a number, and text that is not JSON all give the empty list.
  for (const char *unreadable : {"{\"a\":1}", "[1]", "not json"})
    EXPECT_TRUE(parse_bar_lengths(std::string(unreadable)).empty()) << unreadable;
  EXPECT_TRUE(parse_bar_lengths(std::nullopt).empty());
}

// Text stored in the integer sort_key column must fail the load with a Db error rather than yield
// a row.
TEST(RowStore, AStoredValueOfTheWrongTypeIsADatabaseError) {
  Workspace ws;
  ws.insert(ws.row(1, "", "[]"));
  ws.exec("UPDATE constructions SET sort_key = 'x' WHERE id = 1");
  auto loaded = load_construction(ws.conn, RowKind::construction, 1);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind(), store::AppErrorKind::Db);
}

} // namespace
} // namespace tobrek::app::lines
