// The plan input digest has two roads: recomputed from the database with a
// fresh row digest cache, and from the cache the workspace thread keeps up
// to date after every edit, undo and redo. Over random sequences of row
// edits, undos and redos, with the cache sometimes dropped, both must give
// the same text after every step.
#include <gtest/gtest.h>

#include <random>

#include "cutting/input_digest.hpp"
#include "lines/edit_ops.hpp"
#include "lines/testdata/workspace.hpp"
#include "workspace/project_rows.hpp"
#include "workspace/project_state.hpp"
#include "workspace/refresh.hpp"
#include "workspace/undo_redo.hpp"

namespace tobrek::app::workspace {
namespace {

namespace calc = core::calc;

class DigestRoads : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  calc::WorkshopPolicies rounding;
  ProjectCaches caches;
  ProjectContext ctx{ws.conn, {example, published}, rounding, caches};
  int clock = 0;
  int written = 0; // edits that changed something

  std::string warm() {
    return cutting::current_plan_input_digest(ws.conn, ctx.systems, rounding, caches.row_digests, 1,
                                              false)
        .value();
  }
  std::string cold() {
    cutting::RowDigestCache fresh;
    return cutting::current_plan_input_digest(ws.conn, ctx.systems, rounding, fresh, 1, false)
        .value();
  }

  // One row operation, written and refreshed as an edit is: one
  // transaction, one history entry, then the cached state.
  void edit(const lines::RowEditOp &op) {
    lines::EditContext e;
    e.systems.emplace("example_system", example);
    e.default_system_id = "example_system";
    e.now = "2025-02-01T00:00:" + std::to_string(10000 + ++clock) + "Z";
    e.next_construction_id = lines::next_construction_id(ws.conn).value();
    e.next_manual_line_id = lines::next_manual_line_id(ws.conn).value();
    const auto project = load_project(ws.conn, 1).value().value();
    const auto rows = lines::load_project_constructions(ws.conn, 1).value();
    auto outcome = lines::apply_row_edit_op(e, project, rows, op);
    if (!outcome || outcome->changes.empty())
      return;
    {
      auto tx = store::Transaction::begin(ws.conn).value();
      ASSERT_TRUE(lines::save_constructions(ws.conn, outcome->changes, false).has_value());
      ASSERT_TRUE(tx.commit().has_value());
    }
    auto &history = caches.histories[1];
    history.undo.push_back(lines::HistoryEntry{outcome->label, outcome->changes, outcome->focus});
    history.redo.clear();
    ASSERT_TRUE(refresh_project_state(ctx, 1, outcome->changes, false, outcome->focus).has_value());
    ++written;
  }
};

TEST_F(DigestRoads, AgreeAfterEveryEditUndoAndRedo) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    written = 0;
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    ws.exec("DELETE FROM constructions");
    caches = ProjectCaches{};
    ASSERT_EQ(warm(), cold());
    for (int step = 0; step < 60; ++step) {
      const auto rows = lines::load_project_constructions(ws.conn, 1).value();
      auto some_row = [&]() -> std::int64_t {
        return rows.empty() ? 999 : rows[pick(rows.size())].id;
      };
      switch (pick(rows.empty() ? 2 : 8)) {
      case 0:
        edit(lines::InsertAfter{rows.empty() || pick(2) == 0 ? std::nullopt
                                                             : std::optional(some_row())});
        break;
      case 1:
        edit(lines::InsertManual{std::nullopt});
        break;
      case 2:
      case 3:
        edit(lines::Duplicate{some_row()});
        break;
      case 4:
        edit(lines::Delete{some_row()});
        break;
      case 5:
        edit(lines::SetSize{some_row(), std::to_string(500 + pick(5) * 100) + "x1000"});
        break;
      case 6:
        (void)undo_redo_project(ctx, 1, true);
        break;
      case 7:
        (void)undo_redo_project(ctx, 1, false);
        break;
      }
      if (pick(10) == 0)
        caches.row_digests.erase(1); // a later judgement fills it afresh
      ASSERT_EQ(warm(), cold()) << "seed " << seed << " step " << step;
    }
    EXPECT_GT(written, 15) << "seed " << seed;
  }
}

} // namespace
} // namespace tobrek::app::workspace
