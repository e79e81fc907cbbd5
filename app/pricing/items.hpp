// The workshop's articles (`items`): one row per supplier and code. These are
// the row readers and the insert shared by every handler that looks articles
// up or creates them: the catalogue item sync, the article commands, the
// price import, the lines, the cutting job and the offcut stock. Other
// folders read the table only through here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// One article as read with `item_columns` (the time stamps are not read).
struct ItemRow {
  std::int64_t id = 0;
  std::string kind;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::string price_unit;
  std::optional<std::string> bar_lengths; // the stored JSON array
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
  std::string origin;
  friend bool operator==(const ItemRow &, const ItemRow &) = default;
};

// Everything an article row stores but its id, origin and time stamps.
struct ValidItem {
  std::string kind;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::string price_unit;
  std::optional<std::string> bar_lengths;
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
};

inline constexpr std::string_view item_columns =
    "id, kind, supplier, code, name, measure, family_id, price_unit, bar_lengths, kg_per_m, "
    "pack_size, origin";

std::expected<std::optional<ItemRow>, store::AppError> find_item(store::Connection &conn,
                                                                 std::int64_t id);
// Exact text comparison of both: case and white space count.
std::expected<std::optional<ItemRow>, store::AppError>
find_item_by_code(store::Connection &conn, std::string_view supplier, std::string_view code);
// Every article, by supplier then code.
std::expected<std::vector<ItemRow>, store::AppError> load_all_items(store::Connection &conn);
// The articles of one supplier and kind, in no set order.
std::expected<std::vector<ItemRow>, store::AppError>
load_supplier_items(store::Connection &conn, std::string_view supplier, std::string_view kind);
// Every article of a kind, by code then supplier.
std::expected<std::vector<ItemRow>, store::AppError> load_items_of_kind(store::Connection &conn,
                                                                        std::string_view kind);

// Inserts the article with both time stamps set to `time`; the new id.
std::expected<std::int64_t, store::AppError> insert_item(store::Connection &conn,
                                                         const ValidItem &item,
                                                         std::string_view origin,
                                                         std::string_view time);

// The stored form of bar lengths: a compact JSON array of the texts, in
// order, e.g. ["6000mm","6500mm"].
std::string bar_lengths_to_json(std::span<const std::string> lengths);

} // namespace tobrek::app::pricing
