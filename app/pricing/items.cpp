#include "pricing/items.hpp"

#include <fmt/format.h>

#include "store/try.hpp"
#include "json/writer.hpp"

namespace tobrek::app::pricing {

using store::AppError;

namespace {

ItemRow read_item_row(const store::Statement &stmt) {
  return ItemRow{
      .id = stmt.column_int(0),
      .kind = stmt.column_text(1),
      .supplier = stmt.column_text(2),
      .code = stmt.column_text(3),
      .name = stmt.column_text(4),
      .measure = stmt.column_opt_text(5),
      .family_id = stmt.column_opt_int(6),
      .price_unit = stmt.column_text(7),
      .bar_lengths = stmt.column_opt_text(8),
      .kg_per_m = stmt.column_opt_text(9),
      .pack_size = stmt.column_opt_int(10),
      .origin = stmt.column_text(11),
  };
}

std::expected<std::optional<ItemRow>, AppError> first_row(store::Statement &stmt) {
  auto row = stmt.step();
  TOBREK_TRY(row);
  if (!*row)
    return std::optional<ItemRow>{};
  return std::optional<ItemRow>{read_item_row(stmt)};
}

std::expected<std::vector<ItemRow>, AppError> all_rows(store::Statement &stmt) {
  std::vector<ItemRow> rows;
  for (;;) {
    auto row = stmt.step();
    TOBREK_TRY(row);
    if (!*row)
      return rows;
    rows.push_back(read_item_row(stmt));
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
load_supplier_items(store::Connection &conn, std::string_view supplier, std::string_view kind) {
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM items WHERE supplier = ?1 AND kind = ?2", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, supplier).bind(2, kind);
  return all_rows(**stmt);
}

std::expected<std::vector<ItemRow>, AppError> load_items_of_kind(store::Connection &conn,
                                                                 std::string_view kind) {
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM items WHERE kind = ?1 ORDER BY code, supplier", item_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, kind);
  return all_rows(**stmt);
}

std::expected<std::int64_t, AppError> insert_item(store::Connection &conn, const ValidItem &item,
                                                  std::string_view origin, std::string_view time) {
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
  return conn.last_insert_rowid();
}

std::string bar_lengths_to_json(std::span<const std::string> lengths) {
  core::json::TextWriter writer;
  writer.begin_array();
  for (const auto &length : lengths)
    writer.string(length);
  writer.end_array();
  return writer.take();
}

} // namespace tobrek::app::pricing
