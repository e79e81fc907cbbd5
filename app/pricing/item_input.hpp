// The check every hand-entered or imported article goes through, and the
// small readers it is built from: the name rule, the weight per metre and
// its stored text. Stored decimal texts always use ".", whatever the
// language the user typed in, so a value sent back in another language can
// never be read as a different number.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pricing/items.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// An article as the user edits it (the argument of items_create and
// items_update), untrimmed and unchecked.
struct ItemInput {
  std::string kind;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::string price_unit;
  std::vector<std::string> bar_lengths;
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
  store::Lang lang = store::Lang::fr;
  bool operator==(const ItemInput &) const = default;
};

inline constexpr std::size_t supplier_limit = 120;
inline constexpr std::size_t code_limit = 64;
inline constexpr std::size_t name_limit = 200;
inline constexpr std::size_t bar_lengths_limit = 16;
inline constexpr std::int64_t pack_size_limit = 1000000;

// Trimmed; E_TEXT_TOO_LONG {field} over `limit` characters, and, when
// `required`, E_ENTRY_INVALID {field} when nothing is left.
std::expected<std::string, store::AppError> trim_field(std::string_view text, std::size_t limit,
                                                       std::string_view field, bool required);

// Thousandths of a kilogram per metre, 1 to 100,000,000,000, at most three
// decimals in the language's mark; the E_QTY_ codes otherwise.
std::expected<std::int64_t, store::ErrorCode> parse_kg_per_m(std::string_view text,
                                                             store::Lang lang);
// 1500 -> "1.5", 2000 -> "2", 1 -> "0.001".
std::string format_thousandths(std::int64_t value);

// The checked article, or the first refusal in the order of the fields
// (supplier, code, name, kind, price unit, measure, bar lengths, the one bar
// length of a per-bar price, weight per metre, pack size, family).
std::expected<ValidItem, store::AppError> validate_item_input(store::Connection &conn,
                                                              const ItemInput &input);

} // namespace tobrek::app::pricing
