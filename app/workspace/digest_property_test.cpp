// The plan input digest has two roads: recomputed from the database with a
// fresh row digest cache, and from the cache the workspace thread keeps up
// to date after every edit, undo and redo. Over random sequences of edits
// through the edit transaction (row operations, field updates and the lines
// of manual constructions, some of them refused), undos and redos, with the
// cache sometimes dropped, both must give the same text after every step.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "cutting/input_digest.hpp"
#include "lines/testdata/workspace.hpp"
#include "workspace/edit.hpp"
#include "workspace/project_state.hpp"
#include "workspace/undo_redo.hpp"

namespace tobrek::app::workspace {
namespace {

using namespace std::chrono;
namespace calc = core::calc;

class DigestRoads : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  calc::WorkshopPolicies rounding;
  ProjectCaches caches;
  ProjectContext ctx{ws.conn, {example, published}, rounding, caches};
  store::FixedClock clock{sys_days(year(2025) / 2 / 1), 0};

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

  // Whether the edit wrote a history step.
  bool edit(const lines::EditOp &op) {
    clock.advance(seconds(1)); // every step its own time stamp
    const std::size_t entries = caches.histories[1].undo.size();
    auto reply = apply_project_edit(ctx, clock, 1, op);
    return reply && caches.histories[1].undo.size() != entries;
  }
};

// A random edit of the project as it now stands; ids that name nothing now
// and then, so refused edits are among them.
lines::EditOp random_edit(store::Connection &conn, std::mt19937 &random) {
  static const char *const sizes[] = {"1200x1000", "1.5m x 900", "abc", "800*600", "600x600"};
  static const char *const kinds[] = {"piece", "glass", "accessory", "other", "bad"};
  static const char *const texts[] = {"", "a", "  b ", "\u00E9t\u00E9"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto rows = lines::load_project_constructions(conn, 1).value();
  auto some_row = [&]() -> std::int64_t {
    return rows.empty() || pick(12) == 0 ? 999 : rows[pick(rows.size())].id;
  };
  std::optional<std::int64_t> manual;
  for (const auto &r : rows)
    if (r.kind == lines::ConstructionKind::manual && (!manual || pick(2) == 0))
      manual = r.id;
  std::vector<lines::ManualLine> lines;
  if (manual)
    lines = lines::load_manual_lines(conn, *manual).value();
  auto some_line = [&]() -> std::int64_t {
    return lines.empty() || pick(12) == 0 ? 999 : lines[pick(lines.size())].id;
  };
  auto maybe_row = [&]() {
    return pick(2) == 0 ? std::nullopt : std::optional<std::int64_t>(some_row());
  };

  switch (pick(rows.empty() ? 2 : 15)) {
  case 0:
    return lines::InsertAfter{maybe_row()};
  case 1:
    return lines::InsertManual{maybe_row()};
  case 2:
    return lines::Duplicate{some_row()};
  case 3:
    return lines::Delete{some_row()};
  case 4:
    return lines::SetSize{some_row(), sizes[pick(std::size(sizes))]};
  case 5:
    return lines::UpdateFields{some_row(),
                               {{"quantity", std::to_string(pick(4))}, {"notes", texts[pick(4)]}}};
  case 6:
    return lines::UpdateFields{some_row(),
                               {{"typology_id", pick(2) ? "fixed_window" : "casement_1"},
                                {"handing", pick(2) ? "left" : ""}}};
  case 7:
    return lines::UpdateFields{some_row(), {{"kind", pick(2) ? "manual" : "catalogue"}}};
  case 8:
    return lines::UpdateFields{some_row(),
                               {{"input:W", pick(2) ? "1200mm" : "1.2m"}, {"input:H", "900"}}};
  case 9:
    return lines::UpdateFields{some_row(),
                               {{"glass_item_id", pick(3) == 0 ? "" : std::to_string(1 + pick(2))},
                                {"colour", texts[pick(4)]},
                                {"glazing", texts[pick(4)]},
                                {"position_code", pick(2) ? "A" + std::to_string(pick(9)) : "P1"}}};
  case 10:
    return lines::AddLine{manual.value_or(999),
                          pick(2) ? std::optional<std::int64_t>(some_line()) : std::nullopt,
                          kinds[pick(std::size(kinds))],
                          {{"quantity", std::to_string(1 + pick(3))}, {"item_id", "1"}}};
  case 11:
    return lines::UpdateLine{manual.value_or(999),
                             some_line(),
                             {{"label", texts[pick(4)]},
                              {"item_id", pick(2) ? "1" : ""},
                              {"quantity", std::to_string(pick(3))}}};
  case 12:
    return lines::DeleteLine{manual.value_or(999), some_line()};
  case 13:
    return lines::MoveLine{manual.value_or(999), some_line(), pick(lines.size() + 1)};
  default:
    return lines::UpdateFields{some_row(), {{"system_id", pick(4) ? "example_system" : "other"}}};
  }
}

// One table entry: a seed, the number of steps, and how often the cache is
// dropped (one step in `drop_every`) so both cold starts and long warm runs
// are walked.
struct Walk {
  std::uint32_t seed;
  int steps;
  std::size_t drop_every;
};

TEST_F(DigestRoads, AgreeAfterEveryEditUndoAndRedo) {
  ws.item(1, "profile", "P1", R"(["6000mm"])");
  ws.item(2, "glass", "G1");
  const Walk walks[] = {{1, 80, 10}, {2, 80, 10},   {3, 80, 3}, {4, 80, 1000},
                        {5, 60, 5},  {6, 60, 1000}, {7, 60, 2}, {8, 100, 20}};
  int undone = 0, redone = 0;
  for (const Walk &walk : walks) {
    SCOPED_TRACE(::testing::Message() << "seed " << walk.seed);
    ws.exec("DELETE FROM manual_lines; DELETE FROM constructions");
    caches = ProjectCaches{};
    std::mt19937 random(walk.seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    ASSERT_EQ(warm(), cold());
    int written = 0;
    for (int step = 0; step < walk.steps; ++step) {
      const std::size_t what = pick(10);
      if (what < 6) {
        written += edit(random_edit(ws.conn, random)) ? 1 : 0;
      } else if (what < 8) {
        undone += undo_redo_project(ctx, 1, true).has_value() ? 1 : 0;
      } else {
        redone += undo_redo_project(ctx, 1, false).has_value() ? 1 : 0;
      }
      if (pick(walk.drop_every) == 0)
        caches.row_digests.erase(1); // a later judgement fills it afresh
      ASSERT_EQ(warm(), cold()) << "step " << step;
    }
    EXPECT_GT(written, walk.steps / 5); // the walk edits more than it is refused
  }
  // Over the table, undo and redo ran often.
  EXPECT_GT(undone, 40);
  EXPECT_GT(redone, 20);
}

} // namespace
} // namespace tobrek::app::workspace
