/*
 * Reads the stored header of a project or a customer from a statement row, looks one up by id, and
 * writes or removes a project's header row. The readers take columns in the order of
 * project_columns or customer_columns from column `first`, so any SELECT that lists those columns
 * can share them. load_one gives both lookups one path: bind the id, step once, read the row or
 * answer nothing.
 */
#include "projects/project_rows.hpp"

#include <fmt/format.h>

#include "projects/project_writes.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::projects {

// RowReader keeps its first failure, so one check after all the takes is enough; the takes must
// follow project_columns' order.
std::expected<ProjectRow, AppError> read_project_row(const store::Statement &row, int first) {
  ProjectRow out;
  store::RowReader r(row, first);
  r.take(out.id);
  r.take(out.name);
  r.take(out.customer_id);
  r.take(out.reference);
  r.take(out.date);
  r.take(out.notes);
  r.take(out.created_at);
  r.take(out.updated_at);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return out;
}

std::expected<CustomerRow, AppError> read_customer_row(const store::Statement &row, int first) {
  CustomerRow out;
  store::RowReader r(row, first);
  r.take(out.id);
  r.take(out.name);
  r.take(out.phone);
  r.take(out.address);
  r.take(out.notes);
  r.take(out.created_at);
  r.take(out.updated_at);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return out;
}

namespace {

// Only the first row is read; a missing row is no error here but an empty answer that the caller
// judges.
template <class Row, class Read>
std::expected<std::optional<Row>, AppError> load_one(store::Connection &conn, std::string_view sql,
                                                     std::int64_t id, Read read) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  auto found = (*stmt)->step();
  TOBREK_TRY(found);
  if (!*found)
    return std::nullopt;
  auto row = read(**stmt, 0);
  TOBREK_TRY(row);
  return std::optional<Row>(std::move(*row));
}

} // namespace

std::expected<std::optional<ProjectRow>, AppError> load_project(store::Connection &conn,
                                                                std::int64_t id) {
  // Formatted once on first call, so each call hands `cached` the same text.
  static const std::string sql =
      fmt::format("SELECT {} FROM projects WHERE id = ?1", project_columns);
  return load_one<ProjectRow>(conn, sql, id, read_project_row);
}

std::expected<std::optional<CustomerRow>, AppError> load_customer(store::Connection &conn,
                                                                  std::int64_t id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM customers WHERE id = ?1", customer_columns);
  return load_one<CustomerRow>(conn, sql, id, read_customer_row);
}

std::expected<void, AppError> write_project_row(store::Connection &conn, const ProjectRow &row) {
  // An existing id keeps its customer_id and has every other field overwritten; a missing one is
  // inserted under its old id, so replaying undo restores the same project.
  auto stmt = conn.cached("INSERT INTO projects (id, name, customer_id, reference, date, notes, "
                          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                          "ON CONFLICT(id) DO UPDATE SET name = excluded.name, reference = "
                          "excluded.reference, date = excluded.date, notes = excluded.notes, "
                          "created_at = excluded.created_at, updated_at = excluded.updated_at");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, row.id).bind(2, row.name).bind(3, row.customer_id);
  (*stmt)->bind(4, row.reference).bind(5, row.date).bind(6, row.notes);
  (*stmt)->bind(7, row.created_at).bind(8, row.updated_at);
  return (*stmt)->run();
}

std::expected<void, AppError> remove_project_row(store::Connection &conn, std::int64_t id) {
  // Deletes by id; no row having the id is not reported as an error here.
  auto stmt = conn.cached("DELETE FROM projects WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  return (*stmt)->run();
}

} // namespace tobrek::app::projects
