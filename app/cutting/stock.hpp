// The workshop's stock of offcuts: reusable leftovers of profile bars, one
// profile article in one colour each, with a length and a unique code.
// Offcuts come from released plans or are added by hand ("M" + row id); a
// plan that may use offcuts is offered the available ones; the user can
// discard an available offcut. Also the profile articles with their bar
// lengths, for the stock screen.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutting/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting {

using store::AppError;

// One stored offcut, all columns but the time stamps.
struct OffcutRow {
  std::int64_t id = 0;
  std::string code;
  std::string system_id;
  std::string profile_id; // the profile article's code
  std::string colour;
  std::int64_t length_nm = 0;
  OffcutStatus status = OffcutStatus::available;
  std::optional<std::int64_t> source_plan_id;
  std::optional<std::int64_t> used_by_plan_id;
  std::optional<std::int64_t> item_id;
  bool operator==(const OffcutRow &) const = default;
};

// Every offcut (no status) or those of one status, oldest id first.
std::expected<std::vector<OffcutRow>, AppError>
list_offcut_rows(store::Connection &conn, std::optional<OffcutStatus> status);

// A new available offcut; the new row id. The caller owns the transaction.
struct NewOffcut {
  std::string code;
  std::string system_id;
  std::string profile_id;
  std::optional<std::int64_t> item_id;
  std::string colour;
  std::int64_t length_nm = 0;
  std::optional<std::int64_t> source_plan_id;
};
std::expected<std::int64_t, AppError> insert_offcut(store::Connection &conn,
                                                    const NewOffcut &offcut, std::string_view time);

// Whether some offcut of that system's profile is kept against no article.
std::expected<bool, AppError> has_unlinked_offcuts(store::Connection &conn,
                                                   std::string_view system_id,
                                                   std::string_view profile_id);
// Keeps every such offcut against the article `item_id`.
std::expected<void, AppError> link_offcuts_to_item(store::Connection &conn,
                                                   std::string_view system_id,
                                                   std::string_view profile_id,
                                                   std::int64_t item_id);

// E_NOT_FOUND {id} when no row has that id.
std::expected<void, AppError> set_offcut_status(store::Connection &conn, std::int64_t id,
                                                OffcutStatus status,
                                                std::optional<std::int64_t> used_by_plan_id,
                                                std::string_view time);

// ws_stock_list: E_UNKNOWN_FIELD {field: "status"} for a status filter other
// than "available", "used" or "discarded".
std::expected<std::vector<OffcutView>, AppError>
list_stock(store::Connection &conn, const std::optional<std::string> &status);

// ws_stock_profiles: every profile article by code, then supplier.
std::expected<std::vector<StockProfile>, AppError> list_stock_profiles(store::Connection &conn);

// ws_stock_add: an offcut typed in by hand, coded "M" + its row id.
std::expected<OffcutView, AppError> add_stock_offcut(store::Connection &conn, std::int64_t item_id,
                                                     std::string_view colour,
                                                     std::string_view length,
                                                     std::string_view time);

// ws_stock_discard: only an available offcut can be discarded.
std::expected<void, AppError> discard_offcut(store::Connection &conn, std::int64_t id,
                                             std::string_view time);

} // namespace tobrek::app::cutting
