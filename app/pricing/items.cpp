/*
 * Reads and writes rows of the items table for the pricing handlers. Every query selects
 * item_columns and passes each stepped row to read_item_row, which takes the columns in the same
 * order, so the list and the reader must change together. first_row keeps only the first match,
 * while all_rows collects rows until the statement is done. The refusal builders produce the
 * shared coded errors with their parameters. insert_item and bar_lengths_to_json produce the
 * stored forms written by the sync and the price import.
 */
#include "pricing/items.hpp"

#include <fmt/format.h>

#include "store/row_reader.hpp"
#include "store/try.hpp"
#include "json/writer.hpp"

namespace tobrek::app::pricing {

using store::AppError;

namespace {

// The take calls follow item_columns position by position; a column added to one without the other
// shifts every later field. Errors are checked once, after all takes.
std::expected<ItemRow, AppError> read_item_row(const store::Statement &stmt) {
  ItemRow row;
  store::RowReader r(stmt);
  r.take(row.id);
  r.take(row.kind);
  r.take(row.supplier);
  r.take(row.code);
  r.take(row.name);
  r.take(row.measure);
  r.take(row.family_id);
  r.take(row.price_unit);
  r.take(row.bar_lengths);
  r.take(row.kg_per_m);
  r.take(row.pack_size);
  r.take(row.origin);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return row;
}

// Steps once: an empty optional when the query gives no row, else the first row read. Any further
// rows are not looked at.
std::expected<std::optional<ItemRow>, AppError> first_row(store::Statement &stmt) {
  auto row = stmt.step();
  TOBREK_TRY(row);
  if (!*row)
    return std::optional<ItemRow>{};
  auto item = read_item_row(stmt);
  TOBREK_TRY(item);
  return std::optional<ItemRow>{std::move(*item)};
}

// Loops until step reports no more rows. The first step or read error ends the loop and is
// returned, dropping the rows gathered so far.
std::expected<std::vector<ItemRow>, AppError> all_rows(store::Statement &stmt) {
  std::vector<ItemRow> rows;
  for (;;) {
    auto row = stmt.step();
    TOBREK_TRY(row);
    if (!*row)
      return rows;
    auto item = read_item_row(stmt);
    TOBREK_TRY(item);
    rows.push_back(std::move(*item));
  }
}

} // namespace

std::expected<std::optional<ItemRow>, AppError> find_item(store::Connection &conn,
                                                          std::int64_t id) {
  auto stmt = conn.cached(fmt::format("SELECT {} FROM items WHERE id = ?1", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  return first_row(**stmt);
}

std::expected<std::optional<ItemRow>, AppError>
find_item_by_code(store::Connection &conn, std::string_view supplier, std::string_view code) {
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM items WHERE supplier = ?1 AND code = ?2", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, supplier).bind(2, code);
  return first_row(**stmt);
}

std::expected<std::vector<ItemRow>, AppError> load_all_items(store::Connection &conn) {
  auto stmt =
      conn.prepare(fmt::format("SELECT {} FROM items ORDER BY supplier, code", item_columns));
  TOBREK_TRY(stmt);
  return all_rows(*stmt);
}

std::expected<std::vector<ItemRow>, AppError>
load_supplier_items(store::Connection &conn, std::string_view supplier, ItemKind kind) {
  // There is no ORDER BY here, so callers must not rely on the order of the result.
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM items WHERE supplier = ?1 AND kind = ?2", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, supplier).bind(2, kind);
  return all_rows(**stmt);
}

std::expected<std::vector<ItemRow>, AppError> load_items_of_kind(store::Connection &conn,
                                                                 ItemKind kind) {
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM items WHERE kind = ?1 ORDER BY code, supplier", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, kind);
  return all_rows(**stmt);
}

std::expected<ItemRow, AppError> require_item(store::Connection &conn, std::int64_t id) {
  auto found = find_item(conn, id);
  TOBREK_TRY(found);
  if (!*found)
    return std::unexpected(not_found_what("item"));
  return std::move(**found);
}

std::expected<bool, AppError> delete_item_row(store::Connection &conn, std::int64_t id) {
  auto stmt = conn.cached("DELETE FROM items WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  TOBREK_TRY((*stmt)->run());
  // The DELETE succeeds even when no row has the id; the change count tells the cases apart and
  // gives false for an unknown id.
  return conn.changes() == 1;
}

std::expected<void, AppError> update_item_row(store::Connection &conn, std::int64_t id,
                                              const ValidItem &item, std::string_view time) {
  // Origin and created_at are left out of the SET list, so they keep what insert_item wrote.
  auto stmt = conn.cached("UPDATE items SET kind = ?2, supplier = ?3, code = ?4, name = ?5, "
                          "measure = ?6, family_id = ?7, price_unit = ?8,\n"
                          "bar_lengths = ?9, kg_per_m = ?10, pack_size = ?11, updated_at = ?12 "
                          "WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, id)
      .bind(2, item.kind)
      .bind(3, item.supplier)
      .bind(4, item.code)
      .bind(5, item.name)
      .bind(6, item.measure)
      .bind(7, item.family_id)
      .bind(8, item.price_unit)
      .bind(9, item.bar_lengths)
      .bind(10, item.kg_per_m)
      .bind(11, item.pack_size)
      .bind(12, time);
  return (*stmt)->run();
}

// The separator goes only between texts: {"EX-200", "EX-K1"} gives "EX-200, EX-K1", one text gives
// itself, and none gives an empty string.
std::string join_texts(std::span<const std::string> texts) {
  std::string out;
  for (const auto &text : texts) {
    if (!out.empty())
      out += ", ";
    out += text;
  }
  return out;
}

AppError item_exists_error(std::string_view supplier, std::string_view code) {
  AppError error = store::coded_error(store::ErrorCode::E_ITEM_EXISTS);
  error = store::error_with_param(std::move(error), "supplier", supplier);
  return store::error_with_param(std::move(error), "code", code);
}

// E_NOT_FOUND carries the kind of thing looked for in its "what" param, such as "item", "finish"
// or "import".
AppError not_found_what(std::string_view what) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_NOT_FOUND), "what", what);
}

AppError name_exists_error(std::string_view name) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_NAME_EXISTS), "name", name);
}

std::expected<std::int64_t, AppError> insert_item(store::Connection &conn, const ValidItem &item,
                                                  std::string_view origin, std::string_view time) {
  // ?12 is bound once and used for both created_at and updated_at, so a new row starts with equal
  // stamps.
  auto stmt =
      conn.cached("INSERT INTO items (kind, supplier, code, name, measure, family_id, price_unit, "
                  "bar_lengths, kg_per_m, pack_size, origin, created_at, updated_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, item.kind)
      .bind(2, item.supplier)
      .bind(3, item.code)
      .bind(4, item.name)
      .bind(5, item.measure)
      .bind(6, item.family_id)
      .bind(7, item.price_unit)
      .bind(8, item.bar_lengths)
      .bind(9, item.kg_per_m)
      .bind(10, item.pack_size)
      .bind(11, origin)
      .bind(12, time);
  TOBREK_TRY((*stmt)->run());
  // The rowid of the insert just run on this connection; it must be read before any other insert
  // on it.
  return conn.last_insert_rowid();
}

// Each length is written as a JSON string in the given order, with no parsing or checking of the
// texts.
std::string bar_lengths_to_json(std::span<const std::string> lengths) {
  core::json::TextWriter writer;
  writer.begin_array();
  for (const auto &length : lengths)
    writer.string(length);
  writer.end_array();
  return writer.take();
}

} // namespace tobrek::app::pricing
