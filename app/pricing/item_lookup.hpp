// Whole article rows as every reader of the articles table sees them, and the
// lookups by id and by supplier and code.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

using store::AppError;

struct ItemRow {
  std::int64_t id = 0;
  std::string kind;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::string price_unit;
  std::optional<std::string> bar_lengths; // the stored JSON array text
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
  std::string origin;
  bool operator==(const ItemRow &) const = default;
};

inline constexpr std::string_view item_columns = "id, kind, supplier, code, name, measure, "
                                                 "family_id, price_unit, bar_lengths, kg_per_m, "
                                                 "pack_size, origin";

std::expected<ItemRow, AppError> read_item_row(const store::Statement &row);

// Nothing when no article has the id.
std::expected<std::optional<ItemRow>, AppError> find_item(store::Connection &conn, std::int64_t id);
// Exact text comparison of both.
std::expected<std::optional<ItemRow>, AppError>
find_item_by_code(store::Connection &conn, std::string_view supplier, std::string_view code);

} // namespace tobrek::app::pricing
