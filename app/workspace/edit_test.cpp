/*
 * Tests `apply_project_edit` and `undo_redo_project` against a workspace test database with the
 * example system, shared caches and a fixed clock. Each check compares a full text dump of the
 * stored rows, the cached evaluations and the size of the undo history before and after edits. The
 * cases cover row and manual-line operations with their undo and redo, refused edits that must
 * leave everything as it was, edits that change nothing, keeping the evaluation of a notes-only
 * edit, the last-system default, the 1000-step history and random edit sequences undone exactly. A
 * last case runs the same calls through the running workspace thread.
 */
#include "workspace/edit.hpp"

#include <gtest/gtest.h>

#include <random>

#include "lines/testdata/workspace.hpp"
#include "workspace/testdata/running_workspace.hpp"
#include "workspace/undo_redo.hpp"

namespace tobrek::app::workspace {
namespace {

using namespace std::chrono;
using lines::Construction;
using lines::ManualLine;

// Builds the error a refused field gives: the code plus a single "field" parameter naming the
// rejected key.
store::AppError field_error(const char *code, std::string_view field) {
  return store::AppError{store::IssueError{code, {{"field", std::string(field)}}}};
}

// Members are built in declaration order, so `ws`, `example`, `published`, `rounding` and `caches`
// must stay above `ctx`, which holds references into them.
class Edits : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  // The example system is loaded once per test and given to the context together with the
  // published systems.
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  core::calc::WorkshopPolicies rounding;
  ProjectCaches caches;
  ProjectContext ctx{ws.conn, {example, published}, rounding, caches};
  store::FixedClock clock{sys_days(year(2025) / 3 / 1) + hours(8), 0};

  // The clock moves before the edit, so the first edit of a test is stamped one second after the
  // clock's start (see the expected `updated_at` below).
  std::expected<EditReply, store::AppError> edit(const lines::EditOp &op) {
    clock.advance(seconds(1)); // every step its own time stamp
    // Every fixture edit targets project 1.
    return apply_project_edit(ctx, clock, 1, op);
  }
  EditReply ok(const lines::EditOp &op) {
    auto reply = edit(op);
    EXPECT_TRUE(reply.has_value()) << store::fmt_app_error(reply.error());
    return reply ? *reply : EditReply{};
  }
  // `true` undoes the last step of project 1 and `false` redoes one.
  std::expected<EditReply, store::AppError> step(bool undo) {
    return undo_redo_project(ctx, 1, undo);
  }

  // Every stored row as text, ids and time stamps included, each value
  // quoted so NULL and text stay apart.
  std::string dump() {
    std::string out;
    auto add = [&](std::string_view table, std::string_view columns) {
      std::string expr;
      // Turns "key, value, updated_at" into "quote(key) || '|' || quote(value) || '|' ||
      // quote(updated_at)". `at = end + 2` skips the ", " separator; after the last column `at`
      // passes the end and the loop stops.
      for (std::size_t at = 0; at < columns.size();) {
        std::size_t end = columns.find(", ", at);
        if (end == std::string_view::npos)
          end = columns.size();
        expr += (expr.empty() ? "" : " || '|' || ") + std::string("quote(") +
                std::string(columns.substr(at, end - at)) + ")";
        at = end + 2;
      }
      // Ordering by the first column, the id or key, makes two dumps of the same rows compare
      // equal as text.
      auto stmt = ws.conn.prepare("SELECT " + expr + " FROM " + std::string(table) + " ORDER BY 1");
      EXPECT_TRUE(stmt.has_value());
      // The loop stops at the last row, and also when a step fails.
      while (stmt->step().value_or(false))
        out += stmt->column_text(0) + "\n";
    };
    add("projects", projects::project_columns);
    add("constructions", lines::construction_columns);
    add("manual_lines", lines::manual_line_columns);
    add("kv", "key, value, updated_at");
    return out;
  }

  // The cached evaluations as the views built from them, and their ids.
  std::pair<std::vector<std::int64_t>, std::vector<lines::ConstructionView>> cached() {
    std::vector<std::int64_t> ids;
    for (const auto &[id, evaluation] : caches.project_states[1])
      ids.push_back(id);
    return {ids, build_construction_views(ctx, 1, rows()).value()};
  }

  std::vector<Construction> rows() { return lines::load_project_constructions(ws.conn, 1).value(); }
};

TEST_F(Edits, RowOperationsThroughTheTransactionAndBack) {
  // An insert into an empty project gives id 1 the code "P1", focuses its position code and
  // becomes the undoable step "insert".
  auto first = ok(lines::InsertAfter{});
  ASSERT_EQ(first.changed.size(), 1u);
  EXPECT_EQ(first.changed[0].position_code, "P1");
  EXPECT_EQ(first.focus, (Focus{1, "positionCode"}));
  ASSERT_TRUE(first.project.has_value());
  EXPECT_EQ(first.project->updated_at, "2025-03-01T08:00:01.000000Z");
  EXPECT_TRUE(first.can_undo);
  EXPECT_EQ(first.undo_label, "insert");

  // A manual row inserted after row 1 takes id 2, which the two added lines belong to.
  ok(lines::InsertManual{1});
  ok(lines::AddLine{2, std::nullopt, "other", {{"label", "Foam"}}});
  ok(lines::AddLine{2, std::nullopt, "piece", {}});
  const std::string before_duplicate = dump();
  // Duplicating row 2 gives id 3 and copies its two manual lines along with it.
  auto copy = ok(lines::Duplicate{2});
  EXPECT_EQ(copy.focus, (Focus{3, "positionCode"}));
  EXPECT_EQ(lines::load_manual_lines(ws.conn, 3)->size(), 2u);
  const std::string before_delete = dump();
  auto removed = ok(lines::Delete{2});
  EXPECT_EQ(removed.removed, std::vector<std::int64_t>{2});
  EXPECT_EQ(rows().front().sort_key, 0);

  // Undo of the delete brings back the very same ids and time stamps.
  auto undone = step(true);
  ASSERT_TRUE(undone.has_value()) << store::fmt_app_error(undone.error());
  EXPECT_EQ(dump(), before_delete);
  // The second undo takes back the duplicate as well.
  ASSERT_TRUE(step(true).has_value());
  EXPECT_EQ(dump(), before_duplicate);
  // The next new construction still takes an id above every id used.
  auto next = ok(lines::InsertAfter{});
  // The new edit also empties the redo stack, so the redo below has nothing left to do.
  EXPECT_EQ(next.focus, (Focus{4, "positionCode"}));
  EXPECT_EQ(step(false).error(), store::coded_error(store::ErrorCode::E_NOTHING_TO_REDO));
}

TEST_F(Edits, AFailureLeavesDatabaseCacheAndHistoryAsTheyWere) {
  ws.item(1, "profile", "P1");
  ws.item(2, "glass", "G1");
  ok(lines::InsertAfter{});
  ok(lines::InsertManual{});
  const std::string stored = dump();
  const auto states = cached();
  const std::size_t undo_entries = caches.histories[1].undo.size();
  // Each refused edit and the exact error it must return. Glass "1" names a profile article. "x"
  // is not a number. The quantity 0 is out of range, and the colour given with it must not be
  // applied either. Item "-" and "" are invalid for a new line. Row 1 is not manual, so it takes
  // no lines.
  const std::pair<lines::EditOp, store::AppError> refused[] = {
      {lines::UpdateFields{1, {{"glass_item_id", "1"}}},
       field_error("E_ENTRY_INVALID", "glass_item_id")},
      {lines::UpdateFields{1, {{"glass_item_id", "x"}}},
       field_error("E_ENTRY_INVALID", "glass_item_id")},
      {lines::UpdateFields{1, {{"glass_item_id", "77"}}}, store::not_found_error(77)},
      {lines::UpdateFields{1, {{"colour", "c"}, {"quantity", "0"}}},
       field_error("E_QUANTITY_RANGE", "quantity")},
      {lines::UpdateFields{1, {{"system_id", "missing"}}},
       store::AppError{store::IssueError{"E_SYSTEM_NOT_PUBLISHED", {{"system", "missing"}}}}},
      {lines::AddLine{2, std::nullopt, "piece", {{"item_id", "-"}}},
       field_error("E_ENTRY_INVALID", "item_id")},
      {lines::AddLine{2, std::nullopt, "piece", {{"item_id", ""}}},
       field_error("E_ENTRY_INVALID", "item_id")},
      {lines::AddLine{2, std::nullopt, "piece", {{"item_id", "99"}}}, store::not_found_error(99)},
      {lines::AddLine{1, std::nullopt, "piece", {}},
       store::coded_error(store::ErrorCode::E_NOT_MANUAL)},
      {lines::Delete{42}, store::not_found_error(42)},
  };
  // After every refusal, the rows, the cache and the history are unchanged and no transaction is
  // left open.
  for (const auto &[op, error] : refused) {
    auto reply = edit(op);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), error);
    EXPECT_EQ(dump(), stored);
    EXPECT_EQ(cached(), states);
    EXPECT_EQ(caches.histories[1].undo.size(), undo_entries);
    EXPECT_FALSE(ws.conn.in_transaction());
  }
  // An edit of a project that does not exist is refused with that project's id.
  EXPECT_EQ(apply_project_edit(ctx, clock, 9, lines::InsertAfter{}).error(),
            store::not_found_error(9));

  // Blanks clear the glass without an article check; a glass article is taken.
  ok(lines::UpdateFields{1, {{"glass_item_id", "2"}}});
  EXPECT_EQ(rows()[0].glass_item_id, 2);
  ok(lines::UpdateFields{1, {{"glass_item_id", "  "}}});
  EXPECT_EQ(rows()[0].glass_item_id, std::nullopt);
}

TEST_F(Edits, NoChangeWritesNothingAndKeepsTheHistory) {
  // Setting a colour and undoing it leaves one step to redo.
  ok(lines::InsertAfter{});
  ok(lines::UpdateFields{1, {{"colour", "white"}}});
  ASSERT_TRUE(step(true).has_value());
  const std::string stored = dump();
  // Clearing a colour that the undo already cleared changes nothing. The reply has no changed rows
  // and no project, and the redo step survives because the history is not touched.
  auto same = ok(lines::UpdateFields{1, {{"colour", ""}}});
  EXPECT_TRUE(same.changed.empty());
  EXPECT_EQ(same.project, std::nullopt);
  EXPECT_TRUE(same.can_undo);
  EXPECT_TRUE(same.can_redo);
  EXPECT_EQ(dump(), stored);
}

TEST_F(Edits, RefreshKeepsTheEvaluationOfANotesOnlyEdit) {
  ok(lines::InsertAfter{});
  // A typology and a size give row 1 a cached evaluation, which the marker below is planted into.
  ok(lines::UpdateFields{1, {{"typology_id", "fixed_window"}}});
  ok(lines::SetSize{1, "1200x1000"});
  // A mark that only a kept evaluation still carries.
  const std::vector<lines::IssueView> marker{{"marker", {}}};
  caches.project_states[1][1].issues = marker;
  auto noted = ok(lines::UpdateFields{1, {{"notes", "north side"}}});
  EXPECT_EQ(caches.project_states[1][1].issues, marker);
  ASSERT_EQ(noted.changed.size(), 1u);
  EXPECT_EQ(noted.changed[0].notes, "north side");
  ok(lines::UpdateFields{1, {{"input:W", "1200mm"}}}); // same number, same text: kept
  EXPECT_EQ(caches.project_states[1][1].issues, marker);
  // The same length written as different text counts as a change, so the row is evaluated again
  // and the planted marker is gone.
  ok(lines::UpdateFields{1, {{"input:W", "1.2m"}}});
  EXPECT_NE(caches.project_states[1][1].issues, marker);
}

TEST_F(Edits, TheLastSystemGivenToARowIsTheDefaultOfAFirstRow) {
  ok(lines::InsertAfter{});
  // The inserted row already has this system, so the update gives it no other system and nothing
  // is stored under the last-system key.
  ok(lines::UpdateFields{1, {{"system_id", "example_system"}}});
  EXPECT_EQ(ws.query("SELECT count(*) FROM kv WHERE key = 'workspace:lastSystem'"), 0);
  // A system that cannot be made available fails the edit.
  EXPECT_EQ(edit(lines::UpdateFields{1, {{"system_id", "other"}}}).error(),
            (store::AppError{store::IssueError{"E_SYSTEM_NOT_PUBLISHED", {{"system", "other"}}}}));
  // A stored last system that is no longer available gives way to the example.
  ws.exec("INSERT INTO kv (key, value, updated_at) VALUES ('workspace:lastSystem', 'gone', 'x')");
  // A second project starts empty, so its first row takes the default system, which here falls
  // back from "gone" to the example.
  ws.exec("INSERT INTO projects (id, name, customer_id) VALUES (2, 'Other', 1)");
  auto other = apply_project_edit(ctx, clock, 2, lines::InsertAfter{});
  ASSERT_TRUE(other.has_value()) << store::fmt_app_error(other.error());
  EXPECT_EQ(other->changed[0].system_id, "example_system");
  // Changing a row's manual kind keeps its system and writes no last system.
  ok(lines::UpdateFields{1, {{"kind", "manual"}}});
  EXPECT_EQ(ws.query("SELECT count(*) FROM kv WHERE key = 'workspace:lastSystem' AND "
                     "value = 'gone'"),
            1);
  // A manual row may be given a typology of its system on its own.
  ok(lines::UpdateFields{1, {{"typology_id", "casement_1"}}});
  EXPECT_EQ(rows()[0].typology_id, "casement_1");
  // An empty list of changes names no changed system.
  EXPECT_EQ(changed_system_of({}), std::nullopt);
}

TEST_F(Edits, AThousandAndOneEditsKeepAThousandSteps) {
  // One insert and 1000 notes edits are 1001 steps; the history keeps the newest 1000.
  ok(lines::InsertAfter{});
  for (int i = 0; i < 1000; ++i)
    ok(lines::UpdateFields{1, {{"notes", std::to_string(i)}}});
  EXPECT_EQ(caches.histories[1].undo.size(), 1000u);
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(step(true).has_value()) << i;
  EXPECT_EQ(rows()[0].notes, std::nullopt); // the insert itself was dropped
  EXPECT_EQ(step(true).error(), store::coded_error(store::ErrorCode::E_NOTHING_TO_UNDO));
  // All 1000 undone steps now sit on the redo stack.
  EXPECT_EQ(caches.histories[1].redo.size(), 1000u);
}

// Random sequences of edits, some of them refused, then undone one by one:
// the rows come back byte for byte; redone, they are again what the edits
// left.
TEST_F(Edits, UndoingAnyEditSequenceRestoresTheRowsExactly) {
  // Item 1 is a profile with one stock length, and item 2 a glass, so line and glass edits can
  // refer to real articles.
  ws.item(1, "profile", "P1", R"(["6000mm"])");
  ws.item(2, "glass", "G1");
  // The note, size and kind choices mix valid values with blanks, non-ASCII text, an unreadable
  // size and an unknown kind, so some edits are refused.
  const char *notes[] = {"", "a", "  b ", "\u00E9t\u00E9"};
  const char *sizes[] = {"1200x1000", "1.5m x 900", "abc", "800*600"};
  const char *kinds[] = {"piece", "glass", "accessory", "other", "bad"};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    // A fixed seed makes each of the four sequences repeat exactly from run to run.
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string start = dump();
    std::size_t steps = 0;
    for (int i = 0; i < 60; ++i) {
      auto current = rows();
      auto some_row = [&]() -> std::int64_t {
        // One pick in ten, or any pick on an empty project, targets the missing id 999, so
        // refusals on missing rows are mixed in.
        return current.empty() || pick(10) == 0 ? 999 : current[pick(current.size())].id;
      };
      // The last manual row in the list is the one whose lines the line operations use.
      std::optional<std::int64_t> manual;
      for (const auto &r : current)
        if (r.kind == lines::ConstructionKind::manual)
          manual = r.id;
      std::vector<ManualLine> lines;
      if (manual)
        lines = lines::load_manual_lines(ws.conn, *manual).value();
      auto some_line = [&]() -> std::int64_t {
        // With no lines to pick from, 999 stands for a missing line.
        return lines.empty() ? 999 : lines[pick(lines.size())].id;
      };
      lines::EditOp op;
      // Cases 0 to 10 each pick one operation, and the default takes the remaining pick, 11.
      switch (pick(12)) {
      case 0:
        op = lines::InsertAfter{pick(2) ? std::optional<std::int64_t>(some_row()) : std::nullopt};
        break;
      case 1:
        op = lines::InsertManual{std::nullopt};
        break;
      case 2:
        op = lines::Duplicate{some_row()};
        break;
      case 3:
        op = lines::Delete{some_row()};
        break;
      case 4:
        op = lines::SetSize{some_row(), sizes[pick(4)]};
        break;
      case 5:
        op = lines::UpdateFields{
            some_row(), {{"notes", notes[pick(4)]}, {"quantity", std::to_string(pick(3))}}};
        break;
      case 6:
        op = lines::UpdateFields{some_row(),
                                 {{"typology_id", pick(2) ? "fixed_window" : "casement_1"},
                                  {"handing", pick(2) ? "left" : ""}}};
        break;
      case 7:
        op = lines::UpdateFields{some_row(), {{"kind", pick(2) ? "manual" : "catalogue"}}};
        break;
      case 8:
        op = lines::AddLine{manual.value_or(999),
                            pick(2) ? std::optional<std::int64_t>(some_line()) : std::nullopt,
                            kinds[pick(5)],
                            {{"quantity", std::to_string(1 + pick(3))}}};
        break;
      case 9:
        op = lines::UpdateLine{manual.value_or(999),
                               some_line(),
                               {{"label", notes[pick(4)]}, {"item_id", pick(2) ? "1" : ""}}};
        break;
      case 10:
        op = lines::DeleteLine{manual.value_or(999), some_line()};
        break;
      default:
        // The target position ranges from 0 to the number of lines, both ends included.
        op = lines::MoveLine{manual.value_or(999), some_line(), pick(lines.size() + 1)};
        break;
      }
      const std::string before = dump();
      const std::size_t entries = caches.histories[1].undo.size();
      auto reply = edit(op);
      // An edit that fails or adds no undo step must leave the dump unchanged and is not counted.
      // Only counted steps are undone below.
      if (!reply || caches.histories[1].undo.size() == entries) {
        EXPECT_EQ(dump(), before) << seed << " " << i;
        continue;
      }
      ++steps;
    }
    // More than ten counted steps ensure a sequence is not mostly refusals.
    EXPECT_GT(steps, 10u) << seed;
    const std::string end = dump();
    // Undoing exactly the counted steps must restore the dump taken at the start of this seed, ids
    // and time stamps included.
    for (std::size_t k = 0; k < steps; ++k)
      ASSERT_TRUE(step(true).has_value()) << seed << " undo " << k;
    EXPECT_EQ(dump(), start) << seed;
    for (std::size_t k = 0; k < steps; ++k)
      ASSERT_TRUE(step(false).has_value()) << seed << " redo " << k;
    EXPECT_EQ(dump(), end) << seed;
    // The cache follows: every row is evaluated as a fresh load evaluates it.
    auto kept = cached();
    ASSERT_TRUE(load_project_state(ctx, 1, core::make_cancel_flag()).has_value());
    EXPECT_EQ(kept, cached()) << seed;
  }
}

TEST(EditThread, EditsAndListsThroughTheWorkspaceThread) {
  // Runs a real workspace thread, whose clock stamps every write with `testing::fixed_stamp`.
  testing::RunningWorkspace ws;
  ws.exec("INSERT INTO customers (id, name) VALUES (1, 'C');"
          "INSERT INTO projects (id, name, customer_id) VALUES (1, 'P', 1)");
  ws.start();
  // Requests go through `ws.call` as messages. A successful edit comes back as `reply::Edited`.
  auto inserted = ws.call(Edit{1, lines::InsertManual{}});
  ASSERT_TRUE(inserted.has_value()) << testing::error_text(inserted);
  const auto &edited = std::get<reply::Edited>(*inserted).value;
  ASSERT_EQ(edited.changed.size(), 1u);
  EXPECT_EQ(edited.changed[0].position_code, "P1");
  EXPECT_EQ(edited.project->updated_at, testing::fixed_stamp);
  ASSERT_TRUE(
      ws.call(Edit{1, lines::AddLine{1, std::nullopt, "other", {{"label", "Foam"}}}}).has_value());
  auto listed = ws.call(ManualLines{1});
  ASSERT_TRUE(listed.has_value()) << testing::error_text(listed);
  const auto &views = std::get<reply::ManualLines>(*listed).value;
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].label, "Foam");
  // A line added with only a label is listed with quantity "1".
  EXPECT_EQ(views[0].quantity, "1");
  auto undone = ws.call(Undo{1});
  ASSERT_TRUE(undone.has_value());
  EXPECT_TRUE(std::get<reply::Edited>(*undone).value.can_redo);
  // Undoing the added line leaves construction 1 with no lines.
  EXPECT_TRUE(std::get<reply::ManualLines>(ws.call(ManualLines{1}).value()).value.empty());
  // Listing the lines of a missing construction gives E_NOT_FOUND with its id.
  EXPECT_EQ(testing::issue_of(ws.call(ManualLines{9})),
            (store::IssueError{"E_NOT_FOUND", {{"id", "9"}}}));
}

} // namespace
} // namespace tobrek::app::workspace
