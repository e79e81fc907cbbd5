/*
 * Turns result rows of the manual_lines table into ManualLine values, either one row at a time or
 * for a whole project. The row mapper reads columns strictly by position, so the SELECT list and
 * the order of the take calls must match. The project loader runs one cached query and files each
 * mapped line under its construction id.
 */
#include "lines/manual_line_rows.hpp"

#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::lines {

std::expected<ManualLine, AppError> map_manual_line_row(const store::Statement &row) {
  ManualLine m;
  store::RowReader r(row);
  r.take(m.id);
  r.take(m.construction_id);
  r.take(m.sort_key);
  r.take(m.kind);
  r.take(m.item_id);
  r.take(m.label);
  r.take(m.quantity);
  r.take(m.length);
  r.take(m.start_angle);
  r.take(m.end_angle);
  r.take(m.convention);
  r.take(m.width);
  r.take(m.height);
  r.take(m.updated_at);
  // The reader keeps its first failure, so one check after all the takes covers every column.
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return m;
}

std::expected<ProjectManualLines, AppError> load_project_manual_lines(store::Connection &conn,
                                                                      std::int64_t project_id) {
  auto stmt = conn.cached(
      "SELECT id, construction_id, sort_key, kind, item_id, label, quantity, length, "
      "start_angle, end_angle, convention, width, height, updated_at FROM manual_lines WHERE "
      "construction_id IN\n         (SELECT id FROM constructions WHERE project_id = ?1 AND kind "
      "= 'manual') ORDER BY construction_id, sort_key");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  ProjectManualLines out;
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    // A step with no row ends the result set, so the lines collected so far are returned.
    if (!*row)
      return out;
    auto line = map_manual_line_row(**stmt);
    TOBREK_TRY(line);
    out[line->construction_id].push_back(std::move(*line));
  }
}

} // namespace tobrek::app::lines
