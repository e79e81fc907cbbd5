/*
 * Tests undo and redo against a test workspace, mostly by calling undo_redo_project directly with
 * a project context built from the fixture's members, and once through the workspace thread. The
 * fixture's edit() writes the changes, pushes a history entry the way a user's step would, then
 * refreshes the cached state. Each test builds a history this way and steps through it, checking
 * the database rows, the reply's labels, focus and removed ids, and the cached evaluations.
 */
#include "workspace/undo_redo.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "workspace/refresh.hpp"
#include "workspace/reply.hpp"
#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::workspace {
namespace {

using lines::Construction;
using lines::RowChange;
using lines::RowKind;
using lines::RowState;

class UndoRedo : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  core::calc::WorkshopPolicies rounding;
  ProjectCaches caches;
  // The context refers to the fixture's own members, so tests can read and change the caches it
  // works on.
  ProjectContext ctx{ws.conn, {example, published}, rounding, caches};

  // Writes an edit's changes and records it as the user's step would.
  EditReply edit(std::string label, std::vector<RowChange> changes,
                 std::optional<Focus> focus = std::nullopt) {
    EXPECT_TRUE(lines::save_constructions(ws.conn, changes, false).has_value());
    lines::push_project_history(caches.histories[1],
                                lines::HistoryEntry{std::move(label), changes, focus});
    // value() throws on a refresh error, which fails the test.
    return refresh_project_state(ctx, 1, changes, false, focus).value();
  }

  static RowChange changed(const Construction &before, const Construction &after) {
    // An update: both states are present and the id is taken from the row before.
    return RowChange{RowState(before), RowState(after), before.id, RowKind::construction};
  }

  std::vector<Construction> rows() { return lines::load_project_constructions(ws.conn, 1).value(); }
};

TEST_F(UndoRedo, StepsBackAndForthWithExactRows) {
  Construction a = ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1200mm"})");
  ws.insert(a);
  ASSERT_TRUE(ensure_project_state(ctx, 1).has_value());
  // Nothing is recorded yet, so the first undo finds the stack empty.
  EXPECT_EQ(undo_redo_project(ctx, 1, true).error(),
            store::coded_error(store::ErrorCode::E_NOTHING_TO_UNDO));

  // A notes-only change keeps the evaluation; an input change replaces it.
  Construction noted = a;
  noted.notes = "n";
  noted.updated_at = "2025-02-02T00:00:00.000000Z";
  // A mark that only a kept evaluation still carries.
  const std::vector<lines::IssueView> marker{{"marker", {}}};
  // The marker sits on construction 1's cached evaluation and survives only if the notes edit
  // keeps that evaluation.
  caches.project_states[1][1].issues = marker;
  auto reply = edit("update_fields", {changed(a, noted)}, Focus{1, "notes"});
  EXPECT_EQ(caches.project_states[1][1].issues, marker);
  ASSERT_EQ(reply.changed.size(), 1u);
  EXPECT_EQ(reply.changed[0].notes, "n");
  EXPECT_EQ(reply.undo_label, "update_fields");
  Construction wider = noted;
  wider.inputs = R"({"H":"1000mm","W":"1300mm"})";
  edit("set_size", {changed(noted, wider)});
  // The input change evaluates the row again, so the marker is gone.
  EXPECT_NE(caches.project_states[1][1].issues, marker);

  auto undone = undo_redo_project(ctx, 1, true);
  ASSERT_TRUE(undone.has_value()) << store::fmt_app_error(undone.error());
  EXPECT_EQ(rows(), std::vector{noted});
  EXPECT_TRUE(undone->can_redo);
  EXPECT_EQ(undone->redo_label, "set_size");
  // set_size recorded no focus, so the first changed row's positionCode is chosen.
  EXPECT_EQ(undone->focus, (Focus{1, "positionCode"}));
  auto redone = undo_redo_project(ctx, 1, false);
  ASSERT_TRUE(redone.has_value());
  EXPECT_EQ(rows(), std::vector{wider});
  // After one redo the redo stack is empty again.
  EXPECT_EQ(undo_redo_project(ctx, 1, false).error(),
            store::coded_error(store::ErrorCode::E_NOTHING_TO_REDO));
  ASSERT_TRUE(undo_redo_project(ctx, 1, true).has_value());
  // Undoing set_size and then update_fields returns to a; the second undo brings back the notes
  // focus recorded with it.
  auto first = undo_redo_project(ctx, 1, true);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->focus, (Focus{1, "notes"}));
  EXPECT_EQ(rows(), std::vector{a});
}

TEST_F(UndoRedo, AnUndoneInsertIsRemovedAndAnEditElsewhereIsAConflict) {
  ASSERT_TRUE(ensure_project_state(ctx, 1).has_value());
  Construction a = ws.row(1, "", "{}");
  // An insert has no before state, so undoing it deletes the row.
  edit("insert", {RowChange{std::nullopt, RowState(a), 1, RowKind::construction}}, Focus{1, "x"});
  auto undone = undo_redo_project(ctx, 1, true).value();
  EXPECT_EQ(undone.removed, std::vector<std::int64_t>{1});
  // The focused row was removed and nothing changed, so no focus is given.
  EXPECT_EQ(undone.focus, std::nullopt);
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(caches.project_states[1].contains(1));
  auto redone = undo_redo_project(ctx, 1, false).value();
  ASSERT_EQ(redone.changed.size(), 1u);

  // Changing the row outside the history makes it differ from the entry's after state.
  ws.exec("UPDATE constructions SET notes = 'elsewhere' WHERE id = 1");
  EXPECT_EQ(undo_redo_project(ctx, 1, true).error(),
            store::coded_error(store::ErrorCode::E_UNDO_CONFLICT));
  EXPECT_TRUE(caches.histories[1].undo.empty());
  EXPECT_TRUE(caches.histories[1].redo.empty());
  // The outside edit stays, because the conflicting undo wrote nothing.
  EXPECT_EQ(rows().front().notes, "elsewhere");
}

TEST_F(UndoRedo, ManualLineChangesReReadTheirConstructionOnce) {
  Construction manual = ws.row(1, "", "{}");
  manual.kind = lines::ConstructionKind::manual;
  ws.insert(manual);
  ASSERT_TRUE(ensure_project_state(ctx, 1).has_value());
  // A manual construction with no lines starts incomplete.
  EXPECT_EQ(caches.project_states[1][1].status, lines::RowStatus::incomplete);
  lines::ManualLine line;
  line.id = 1;
  line.construction_id = 1;
  line.kind = lines::ManualLineKind::other;
  line.label = "Foam";
  line.updated_at = "x";
  lines::ManualLine second = line;
  second.id = 2;
  second.sort_key = 1;
  auto reply =
      edit("add_line", {RowChange{std::nullopt, RowState(line), 1, RowKind::manual_line},
                        RowChange{std::nullopt, RowState(second), 2, RowKind::manual_line}});
  // Two line changes on one construction give a single changed row.
  ASSERT_EQ(reply.changed.size(), 1u);
  EXPECT_TRUE(reply.removed.empty());
  EXPECT_EQ(caches.project_states[1][1].status, lines::RowStatus::ready);
}

TEST(UndoRedoThread, NothingToUndoThroughTheThread) {
  testing::RunningWorkspace ws;
  ws.exec("INSERT INTO customers (id, name) VALUES (1, 'C');"
          "INSERT INTO projects (id, name, customer_id) VALUES (1, 'P', 1)");
  ws.start();
  EXPECT_EQ(testing::issue_of(ws.call(Undo{1})), (store::IssueError{"E_NOTHING_TO_UNDO", {}}));
  EXPECT_EQ(testing::issue_of(ws.call(Redo{1})), (store::IssueError{"E_NOTHING_TO_REDO", {}}));
  // An unknown project fails with not found and its id before any history is looked at.
  EXPECT_EQ(testing::issue_of(ws.call(Undo{7})), (store::IssueError{"E_NOT_FOUND", {{"id", "7"}}}));
}

} // namespace
} // namespace tobrek::app::workspace
