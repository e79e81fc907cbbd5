/*
 * Updates a project's header inside one transaction. It loads the stored row, then validates the
 * new fields against the stored customer and creation time. If only the update time would differ,
 * it returns the stored header unchanged. Otherwise it writes the change as a project row change
 * through lines::save_constructions and commits.
 */
#include "workspace/project_header.hpp"

#include <span>

#include "projects/project_rows.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::workspace {

std::expected<HeaderUpdate, AppError> update_project(Connection &conn, const store::Clock &clock,
                                                     std::int64_t id, const ProjectFields &fields) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto stored = projects::load_project(conn, id);
  TOBREK_TRY(stored);
  // A missing project is an error, and the transaction is never committed.
  if (!*stored) {
    return std::unexpected(store::not_found_error(id));
  }
  const ProjectRow &before = **stored;
  auto row = projects::validate_project_fields(fields, id, before.customer_id, before.created_at,
                                               store::now_rfc3339(clock));
  TOBREK_TRY(row);
  // The stored update time is copied in before comparing, so a fresh timestamp alone does not
  // count as a change.
  ProjectRow same_time = *row;
  same_time.updated_at = before.updated_at;
  if (same_time == before) {
    // No write and no commit here; both sides of the change are the stored header.
    return HeaderUpdate{before,
                        lines::RowChange{lines::RowState(before), lines::RowState(before), id,
                                         lines::RowKind::project},
                        false};
  }
  lines::RowChange change{lines::RowState(before), lines::RowState(*row), id,
                          lines::RowKind::project};
  // A one-element span over the local change; the commit below is reached only if this write
  // succeeds.
  TOBREK_TRY(lines::save_constructions(conn, std::span(&change, 1), false));
  TOBREK_TRY(tx->commit());
  return HeaderUpdate{std::move(*row), std::move(change), true};
}

} // namespace tobrek::app::workspace
