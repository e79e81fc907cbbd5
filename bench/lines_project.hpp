// A project of 500 mixed constructions of the built-in example catalogue
// (every typology at several sizes and handings, rows still missing a size,
// rows with unreadable entries, and manual constructions with typed-in
// lines), shared by the benchmarks of project lines.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "backup/backup.hpp"
#include "lines/rows.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"
#include "workspace/project_state.hpp"

namespace tobrek::bench {

using namespace tobrek::app;

// The modular rules below are counted against this total: every 25th row is manual, which gives 20
// manual constructions with three lines each, so 60 manual lines.
constexpr int rows_in_project = 500;

// The seeded workspace and the settings that context() lends out, so a Project must outlive every
// context made from it.
struct Project {
  store::TempDir dir;
  store::Connection conn;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  // One policy per output kind, each rounding to 1mm half-even.
  tobrek::core::calc::WorkshopPolicies rounding;
  workspace::ProjectCaches caches;

  // The workspace file is made through backup::open_workspace_db before a connection is opened on
  // it, and only then are the rows inserted.
  Project() {
    auto path = dir / "tobrek-workspace.sqlite";
    (void)backup::open_workspace_db(path).value();
    conn = std::move(store::open_workspace_connection(path).value());
    for (auto kind : {tobrek::core::catalog::OutputKind::cut_length,
                      tobrek::core::catalog::OutputKind::glass_dimension,
                      tobrek::core::catalog::OutputKind::gasket_length})
      rounding.emplace(
          kind, tobrek::core::calc::WorkshopPolicy{tobrek::core::calc::workshop_policy_key(kind),
                                                   *tobrek::core::calc::parse_increment("1mm"),
                                                   tobrek::core::numbers::RoundingMode::half_even});
    (void)conn.exec("INSERT INTO customers (id, name) VALUES (1, 'Client');"
                    "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Tower', 1);"
                    "INSERT INTO items (id, kind, code, name, price_unit, bar_lengths, origin, "
                    "created_at, updated_at) VALUES (1, 'profile', 'P1', 'Tube', 'bar', "
                    "'[\"6000mm\",\"6500mm\"]', 'quick', 'x', 'x'), (2, 'accessory', 'A1', "
                    "'Bracket', 'piece', NULL, 'quick', 'x', 'x')");
    // Each entry is a typology id with its lowest and highest width in mm, kept as text.
    const char *typologies[][3] = {{"fixed_window", "300", "3000"}, {"sliding_2", "1000", "2400"},
                                   {"casement_1", "400", "1200"},   {"casement_2", "800", "2400"},
                                   {"door_1", "700", "1200"},       {"door_2", "1200", "2400"}};
    std::vector<lines::RowChange> changes;
    std::int64_t line_id = 0;
    for (int i = 0; i < rows_in_project; ++i) {
      lines::Construction c;
      c.id = i + 1;
      c.project_id = 1;
      c.sort_key = i;
      c.position_code = fmt::format("P{}", i + 1);
      c.system_id = "example_system";
      c.quantity = 1 + i % 3;
      c.updated_at = "2025-01-01T00:00:00.000000Z";
      const auto &t = typologies[i % 6];
      // Width starts at the lowest width and stays below the highest; for i=1 (sliding_2) it is
      // 1000 + 37 % 1400 = 1037.
      int width = std::stoi(t[1]) + (i * 37) % (std::stoi(t[2]) - std::stoi(t[1]));
      // This test runs before the typology rules, so a manual row such as i=49 ignores i%10==9.
      if (i % 25 == 24) { // a manual construction with three lines
        c.kind = lines::ConstructionKind::manual;
        // The construction's change goes in before its lines.
        changes.push_back({std::nullopt, lines::RowState(c), c.id, lines::RowKind::construction});
        const lines::ManualLineKind kinds[] = {lines::ManualLineKind::piece,
                                               lines::ManualLineKind::accessory,
                                               lines::ManualLineKind::other};
        for (int k = 0; k < 3; ++k) {
          lines::ManualLine m;
          // Line ids come from one counter across all manual constructions, so they run from 1 to
          // 60.
          m.id = ++line_id;
          m.construction_id = c.id;
          m.sort_key = k;
          m.kind = kinds[k];
          // Items 1 and 2 are the profile P1 and the accessory A1 inserted above. Only the piece
          // line gets a length, which is 524mm for i=24.
          if (k < 2)
            m.item_id = k + 1;
          if (k == 0)
            m.length = fmt::format("{}mm", 500 + i);
          m.label = k == 2 ? std::optional<std::string>("Sealant") : std::nullopt;
          m.quantity = 2;
          m.updated_at = "2025-01-01T00:00:00.000000Z";
          changes.push_back({std::nullopt, lines::RowState(m), m.id, lines::RowKind::manual_line});
        }
        continue;
      }
      c.typology_id = t[0];
      // Missing heights (i%10==9) and unreadable widths (i%20==13) never fall on the same row. For
      // i=13 the width is written as "1481,5".
      if (i % 10 == 9)
        c.inputs = fmt::format(R"({{"W":"{}mm"}})", width); // height still missing
      else if (i % 20 == 13)
        c.inputs = fmt::format(R"({{"H":"1200mm","W":"{},5"}})", width); // unreadable
      else
        c.inputs = fmt::format(R"({{"H":"{}mm","W":"{}mm"}})", 1900 + i % 400, width);
      // Odd rows are handed left and even rows have no handing.
      c.handing = i % 2 ? std::optional<std::string>("left") : std::nullopt;
      changes.push_back({std::nullopt, lines::RowState(c), c.id, lines::RowKind::construction});
    }
    (void)lines::save_constructions(conn, changes, false).value();
  }

  // The context holds the connection, the systems, the rounding and the caches of this Project,
  // not copies of them.
  workspace::ProjectContext context() {
    return workspace::ProjectContext{conn, {example, published}, rounding, caches};
  }
};

} // namespace tobrek::bench
