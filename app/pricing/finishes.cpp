/*
 * Keeps two name lists, finishes and colours, where a colour may point to a finish. Names are
 * trimmed by checked_name, then, inside one transaction, looked up by exact name, refused with
 * E_NAME_EXISTS when another row holds them, and written. Changes by id go through change_one,
 * which turns a missing id into E_NOT_FOUND. A colour's finish is checked with require_finish
 * before its transaction opens. A finish is deleted only while no price names it.
 */
#include "pricing/finishes.hpp"

#include <algorithm>

#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

using store::AppError;

namespace {

// The shared lookup: `sql` must bind the name as ?1 and select the id first; none when no row
// matches.
std::expected<std::optional<std::int64_t>, AppError>
find_id(store::Connection &conn, std::string_view sql, std::string_view name) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, name);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::nullopt;
  auto id = (*stmt)->read_int(0);
  TOBREK_TRY(id);
  return *id;
}

std::expected<std::optional<std::int64_t>, AppError> find_finish_id(store::Connection &conn,
                                                                    std::string_view name) {
  return find_id(conn, "SELECT id FROM finishes WHERE name = ?1", name);
}

std::expected<std::optional<std::int64_t>, AppError> find_colour_id(store::Connection &conn,
                                                                    std::string_view name) {
  return find_id(conn, "SELECT id FROM colours WHERE name = ?1", name);
}

// E_NAME_EXISTS when another row than `self` holds the name.
std::expected<void, AppError> check_free(std::expected<std::optional<std::int64_t>, AppError> found,
                                         std::optional<std::int64_t> self, std::string_view name) {
  // A failed lookup passes straight through; create gives no `self`, so any holder clashes, while
  // rename gives its id, so a row keeping its own name passes.
  TOBREK_TRY(found);
  if (*found && *found != self)
    return std::unexpected(name_exists_error(name));
  return {};
}

// Runs a one-row change; E_NOT_FOUND {what} unless exactly one row changed.
std::expected<void, AppError> change_one(store::Connection &conn, store::CachedStatement &stmt,
                                         std::string_view what) {
  TOBREK_TRY(stmt->run());
  // A run that changes no row means the id is absent.
  if (conn.changes() != 1)
    return std::unexpected(not_found_what(what));
  return {};
}

std::expected<std::string, AppError> checked_name(std::string_view name) {
  return trim_field(name, name_limit, "name", true);
}

} // namespace

// Steps the cached statement until it reports no row; a read failure on any row drops the whole
// list.
std::expected<std::vector<FinishView>, AppError> load_finishes(store::Connection &conn) {
  auto stmt = conn.cached("SELECT id, name FROM finishes ORDER BY name, id");
  TOBREK_TRY(stmt);
  std::vector<FinishView> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    FinishView finish;
    store::RowReader r(**stmt);
    r.take(finish.id);
    r.take(finish.name);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(std::move(finish));
  }
}

std::expected<std::vector<ColourView>, AppError> load_colours(store::Connection &conn) {
  auto stmt = conn.cached("SELECT id, name, finish_id FROM colours ORDER BY name, id");
  TOBREK_TRY(stmt);
  std::vector<ColourView> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    ColourView colour;
    store::RowReader r(**stmt);
    r.take(colour.id);
    r.take(colour.name);
    r.take(colour.finish_id);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(std::move(colour));
  }
}

std::expected<void, AppError> require_finish(store::Connection &conn,
                                             std::optional<std::int64_t> finish) {
  if (!finish)
    return {};
  // Loads every finish and scans the list for the id.
  auto finishes = load_finishes(conn);
  TOBREK_TRY(finishes);
  if (std::none_of(finishes->begin(), finishes->end(),
                   [&](const FinishView &f) { return f.id == *finish; }))
    return std::unexpected(not_found_what("finish"));
  return {};
}

std::expected<void, AppError> create_finish(store::Connection &conn, std::string_view typed) {
  auto name = checked_name(typed);
  TOBREK_TRY(name);
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Lookup, insert and commit share one transaction; any early return leaves it uncommitted.
  TOBREK_TRY(check_free(find_finish_id(conn, *name), std::nullopt, *name));
  auto stmt = conn.cached("INSERT INTO finishes (name) VALUES (?1)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, *name);
  TOBREK_TRY((*stmt)->run());
  return tx->commit();
}

std::expected<void, AppError> rename_finish(store::Connection &conn, std::int64_t id,
                                            std::string_view typed) {
  auto name = checked_name(typed);
  TOBREK_TRY(name);
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Passing `id` lets a finish be renamed to the name it already has.
  TOBREK_TRY(check_free(find_finish_id(conn, *name), id, *name));
  auto stmt = conn.cached("UPDATE finishes SET name = ?2 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id).bind(2, *name);
  TOBREK_TRY(change_one(conn, *stmt, "finish"));
  return tx->commit();
}

namespace {

std::expected<std::int64_t, AppError> count_of(store::Connection &conn, std::string_view sql,
                                               std::int64_t id) {
  // `sql` must take the id as ?1 and yield one integer; COUNT(*) always gives one row, so the
  // step's row flag needs no check.
  auto count = conn.cached(sql);
  TOBREK_TRY(count);
  (*count)->bind(1, id);
  TOBREK_TRY((*count)->step());
  auto value = (*count)->read_int(0);
  (*count)->reset();
  return value;
}

// Example: three prices on the finish give E_FINISH_IN_USE {count: "3"}.
AppError finish_in_use(std::int64_t prices) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_FINISH_IN_USE), "count",
                                 std::to_string(prices));
}

} // namespace

std::expected<void, AppError> delete_finish(store::Connection &conn, std::int64_t id) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Counted in the same transaction as the delete that follows.
  auto prices = count_of(conn, "SELECT COUNT(*) FROM prices WHERE finish_id = ?1", id);
  TOBREK_TRY(prices);
  if (*prices > 0)
    return std::unexpected(finish_in_use(*prices));
  // The import history rows of the finish go with it by their foreign key:
  // a revert of those imports then no longer knows the prices they wrote for
  // it, which were cleared before this delete could pass anyway.
  auto stmt = conn.cached("DELETE FROM finishes WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  TOBREK_TRY(change_one(conn, *stmt, "finish"));
  return tx->commit();
}

std::expected<void, AppError> create_colour(store::Connection &conn, std::string_view typed,
                                            std::optional<std::int64_t> finish) {
  auto name = checked_name(typed);
  TOBREK_TRY(name);
  // Checked before the transaction opens; a colour without a finish passes.
  TOBREK_TRY(require_finish(conn, finish));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(check_free(find_colour_id(conn, *name), std::nullopt, *name));
  auto stmt = conn.cached("INSERT INTO colours (name, finish_id) VALUES (?1, ?2)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, *name).bind(2, finish);
  TOBREK_TRY((*stmt)->run());
  return tx->commit();
}

std::expected<void, AppError> update_colour(store::Connection &conn, std::int64_t id,
                                            std::string_view typed,
                                            std::optional<std::int64_t> finish) {
  auto name = checked_name(typed);
  TOBREK_TRY(name);
  TOBREK_TRY(require_finish(conn, finish));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Passing `id` lets a colour keep its own name while its finish changes.
  TOBREK_TRY(check_free(find_colour_id(conn, *name), id, *name));
  auto stmt = conn.cached("UPDATE colours SET name = ?2, finish_id = ?3 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id).bind(2, *name).bind(3, finish);
  TOBREK_TRY(change_one(conn, *stmt, "colour"));
  return tx->commit();
}

std::expected<void, AppError> delete_colour(store::Connection &conn, std::int64_t id) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto stmt = conn.cached("DELETE FROM colours WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  // A missing id fails in change_one and the transaction stays uncommitted.
  TOBREK_TRY(change_one(conn, *stmt, "colour"));
  return tx->commit();
}

} // namespace tobrek::app::pricing
