// Prices: what one unit of an article costs, per finish or for all
// finishes, in whole centimes. The shared writer, remover and reader, the
// two price handlers, and the price views the article list shows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "pricing/records.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

inline constexpr std::int64_t money_limit = 100000000000; // 1 000 000 000.00

struct PriceRow {
  std::int64_t item_id = 0;
  std::optional<std::int64_t> finish_id;
  std::int64_t amount_centimes = 0;
  bool operator==(const PriceRow &) const = default;
};

// Every price: by article, its price for all finishes first, then by finish.
std::expected<std::vector<PriceRow>, store::AppError> load_all_prices(store::Connection &conn);
// Writes the price of (article, finish), replacing one already there. Inside
// the caller's transaction; the article, finish and amount are not checked.
std::expected<void, store::AppError> upsert_price(store::Connection &conn, std::int64_t item,
                                                  std::optional<std::int64_t> finish,
                                                  std::int64_t centimes, std::string_view time);
// True when that one price was there and is gone.
std::expected<bool, store::AppError> delete_price(store::Connection &conn, std::int64_t item,
                                                  std::optional<std::int64_t> finish);

// A typed amount in the language's mark, 0 to money_limit centimes; the
// E_MONEY_ codes with {field}.
std::expected<std::int64_t, store::AppError> read_money(std::string_view text, store::Lang lang,
                                                        std::string_view field);

// The amount after a family's discount and surcharge (basis points), to the
// nearest centime, halves up.
std::int64_t net_centimes(std::int64_t centimes, std::int64_t discount_bp,
                          std::int64_t surcharge_bp);
// One view per price, in the given order; (0, 0) rates without a family.
std::vector<PriceView> price_views(std::span<const PriceRow> prices,
                                   std::optional<std::pair<std::int64_t, std::int64_t>> rates,
                                   store::Lang lang);

std::expected<void, store::AppError> set_price(store::Connection &conn, std::int64_t item,
                                               std::optional<std::int64_t> finish,
                                               std::string_view amount, store::Lang lang,
                                               std::string_view time);
std::expected<void, store::AppError> clear_price(store::Connection &conn, std::int64_t item,
                                                 std::optional<std::int64_t> finish);

} // namespace tobrek::app::pricing
