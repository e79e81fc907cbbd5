/*
 * Reads whole article rows from the items table and finds one article by id or by supplier and
 * code. Both lookups build their SQL from item_columns once, take the connection's cached
 * statement, bind the keys and hand it to first_item, which steps once and decodes the row with
 * read_item_row. The order of read_item_row's takes must match item_columns.
 */
#include "pricing/item_lookup.hpp"

#include <fmt/format.h>

#include "store/row_reader.hpp"

namespace tobrek::app::pricing {

// Each take reads the next column in item_columns order; the RowReader error is checked once at
// the end, so moving a take or a column shifts every later field.
std::expected<ItemRow, AppError> read_item_row(const store::Statement &row) {
  ItemRow item;
  store::RowReader r(row);
  r.take(item.id);
  r.take(item.kind);
  r.take(item.supplier);
  r.take(item.code);
  r.take(item.name);
  r.take(item.measure);
  r.take(item.family_id);
  r.take(item.price_unit);
  r.take(item.bar_lengths);
  r.take(item.kg_per_m);
  r.take(item.pack_size);
  r.take(item.origin);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return item;
}

namespace {

// Only the first row is read; no row gives an empty optional rather than an error.
std::expected<std::optional<ItemRow>, AppError> first_item(store::Statement &stmt) {
  auto found = stmt.step();
  if (!found)
    return std::unexpected(std::move(found.error()));
  if (!*found)
    return std::nullopt;
  auto item = read_item_row(stmt);
  if (!item)
    return std::unexpected(std::move(item.error()));
  return std::optional<ItemRow>(std::move(*item));
}

} // namespace

std::expected<std::optional<ItemRow>, AppError> find_item(store::Connection &conn,
                                                          std::int64_t id) {
  // The text is built once per process and the connection's statement cache reuses the prepared
  // statement on later calls.
  static const std::string sql = fmt::format("SELECT {} FROM items WHERE id = ?1", item_columns);
  auto stmt = conn.cached(sql);
  if (!stmt)
    return std::unexpected(std::move(stmt.error()));
  (*stmt)->bind(1, id);
  return first_item(**stmt);
}

std::expected<std::optional<ItemRow>, AppError>
find_item_by_code(store::Connection &conn, std::string_view supplier, std::string_view code) {
  static const std::string sql =
      fmt::format("SELECT {} FROM items WHERE supplier = ?1 AND code = ?2", item_columns);
  auto stmt = conn.cached(sql);
  if (!stmt)
    return std::unexpected(std::move(stmt.error()));
  (*stmt)->bind(1, supplier).bind(2, code);
  return first_item(**stmt);
}

} // namespace tobrek::app::pricing
