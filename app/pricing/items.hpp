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

#include "pricing/item_kind.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// One article as read with `item_columns` (the time stamps are not read).
struct ItemRow {
  std::int64_t id = 0;
  ItemKind kind = ItemKind::profile;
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
  ItemKind kind = ItemKind::profile;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::string price_unit;
  std::optional<std::string> bar_lengths;
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
  bool operator==(const ValidItem &) const = default;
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
load_supplier_items(store::Connection &conn, std::string_view supplier, ItemKind kind);
// Every article of a kind, by code then supplier.
std::expected<std::vector<ItemRow>, store::AppError> load_items_of_kind(store::Connection &conn,
                                                                        ItemKind kind);

// find_item, or E_NOT_FOUND {what: "item"}.
std::expected<ItemRow, store::AppError> require_item(store::Connection &conn, std::int64_t id);
// Deletes the article row (its prices and import history go with it); true
// when exactly one row went.
std::expected<bool, store::AppError> delete_item_row(store::Connection &conn, std::int64_t id);
// Replaces every column of the article but its origin and creation time.
std::expected<void, store::AppError> update_item_row(store::Connection &conn, std::int64_t id,
                                                     const ValidItem &item, std::string_view time);

// The texts joined with ", ", as the refusals list codes and names.
std::string join_texts(std::span<const std::string> texts);

// The refusals the article, finish, colour and family handlers share.
store::AppError item_exists_error(std::string_view supplier, std::string_view code);
store::AppError not_found_what(std::string_view what);
store::AppError name_exists_error(std::string_view name);

// Inserts the article with both time stamps set to `time`; the new id.
std::expected<std::int64_t, store::AppError> insert_item(store::Connection &conn,
                                                         const ValidItem &item,
                                                         std::string_view origin,
                                                         std::string_view time);

// The stored form of bar lengths: a compact JSON array of the texts, in
// order, e.g. ["6000mm","6500mm"].
std::string bar_lengths_to_json(std::span<const std::string> lengths);

} // namespace tobrek::app::pricing
