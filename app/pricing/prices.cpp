/*
 * Stores, reads and shows prices: `load_all_prices` reads the prices table, `upsert_price` and
 * `delete_price` write it inside the caller's transaction, and `read_money` turns typed text into
 * centimes. `set_price` checks the amount, article and finish before opening a transaction, then
 * upserts. `clear_price` deletes one price and reports it missing when no row went. `price_views`
 * formats each row, and `net_centimes` derives the net amount from a family's rates.
 */
#include "pricing/prices.hpp"

#include "pricing/finishes.hpp"
#include "store/format.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

using store::AppError;

// `finish_id IS NOT NULL` is false for the all-finishes row, and false sorts before true, so that
// row comes first for each article.
std::expected<std::vector<PriceRow>, AppError> load_all_prices(store::Connection &conn) {
  auto stmt = conn.cached("SELECT item_id, finish_id, amount_centimes FROM prices ORDER BY "
                          "item_id, finish_id IS NOT NULL, finish_id");
  TOBREK_TRY(stmt);
  std::vector<PriceRow> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    // A false step means the rows are used up, so the collected list is the result.
    if (!*row)
      return out;
    PriceRow price;
    store::RowReader r(**stmt);
    r.take(price.item_id);
    r.take(price.finish_id);
    r.take(price.amount_centimes);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(price);
  }
}

std::expected<void, AppError> upsert_price(store::Connection &conn, std::int64_t item,
                                           std::optional<std::int64_t> finish,
                                           std::int64_t centimes, std::string_view time) {
  // `IS ?2` matches NULL to NULL where `=` would not, so the all-finishes price is found too.
  auto update = conn.cached("UPDATE prices SET amount_centimes = ?3, updated_at = ?4 WHERE "
                            "item_id = ?1 AND finish_id IS ?2");
  TOBREK_TRY(update);
  (*update)->bind(1, item).bind(2, finish).bind(3, centimes).bind(4, time);
  TOBREK_TRY((*update)->run());
  // `changes()` counts the rows the update touched. None means no price existed yet, so the insert
  // below creates it.
  if (conn.changes() > 0)
    return {};
  auto insert = conn.cached("INSERT INTO prices (item_id, finish_id, amount_centimes, updated_at) "
                            "VALUES (?1, ?2, ?3, ?4)");
  TOBREK_TRY(insert);
  (*insert)->bind(1, item).bind(2, finish).bind(3, centimes).bind(4, time);
  return (*insert)->run();
}

std::expected<bool, AppError> delete_price(store::Connection &conn, std::int64_t item,
                                           std::optional<std::int64_t> finish) {
  auto stmt = conn.cached("DELETE FROM prices WHERE item_id = ?1 AND finish_id IS ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, item).bind(2, finish);
  TOBREK_TRY((*stmt)->run());
  // True only when exactly one row was removed. Zero rows is reported as false, not as an error.
  return conn.changes() == 1;
}

std::expected<std::int64_t, AppError> read_money(std::string_view text, store::Lang lang,
                                                 std::string_view field) {
  auto centimes =
      store::parse_decimal_entry(text, store::decimal_mark(lang), 2, store::money_codes);
  // An amount that parses but exceeds `money_limit` becomes a range fault, so both kinds of fault
  // get the field parameter below.
  if (centimes && *centimes > money_limit)
    centimes = std::unexpected(store::ErrorCode::E_MONEY_RANGE);
  if (!centimes)
    return std::unexpected(
        store::error_with_param(store::coded_error(centimes.error()), "field", field));
  return *centimes;
}

std::int64_t net_centimes(std::int64_t centimes, std::int64_t discount_bp,
                          std::int64_t surcharge_bp) {
  // The whole product can pass 64 bits (10^11 x 10^4 x 1.1 x 10^5), so the
  // hundred-millions of the first factor are taken apart: they divide exactly.
  constexpr std::int64_t scale = 100000000;
  const std::int64_t first = centimes * (10000 - discount_bp);
  const std::int64_t second = 10000 + surcharge_bp;
  const std::int64_t whole = first / scale;
  const std::int64_t rest = first % scale;
  // The whole part multiplies exactly, and the rest is rounded half up by adding half the divisor.
  // For 10000 centimes, a 1000 bp discount and a 500 bp surcharge: first is 90,000,000, whole is
  // 0, rest is 90,000,000, and (1,890,000,000,000 + 100,000,000) / 200,000,000 gives 9450.
  return whole * second + (2 * rest * second + scale) / (2 * scale);
}

std::vector<PriceView> price_views(std::span<const PriceRow> prices,
                                   std::optional<std::pair<std::int64_t, std::int64_t>> rates,
                                   store::Lang lang) {
  std::vector<PriceView> out;
  out.reserve(prices.size());
  for (const PriceRow &price : prices) {
    std::string amount = store::format_money(price.amount_centimes, lang);
    // Without rates, the net amount shown is the same text as the amount.
    std::string net =
        rates ? store::format_money(
                    net_centimes(price.amount_centimes, rates->first, rates->second), lang)
              : amount;
    out.push_back(
        PriceView{price.finish_id, price.amount_centimes, std::move(amount),
                  store::format_plain_money(price.amount_centimes, store::decimal_mark(lang)),
                  std::move(net)});
  }
  return out;
}

std::expected<void, AppError> set_price(store::Connection &conn, std::int64_t item,
                                        std::optional<std::int64_t> finish, std::string_view amount,
                                        store::Lang lang, std::string_view time) {
  auto centimes = read_money(amount, lang, "amount");
  TOBREK_TRY(centimes);
  // All checks run before the transaction opens, and the amount is checked first, so a bad entry
  // fails before any query.
  TOBREK_TRY(require_item(conn, item));
  TOBREK_TRY(require_finish(conn, finish));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(upsert_price(conn, item, finish, *centimes, time));
  return tx->commit();
}

std::expected<void, AppError> clear_price(store::Connection &conn, std::int64_t item,
                                          std::optional<std::int64_t> finish) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto deleted = delete_price(conn, item, finish);
  TOBREK_TRY(deleted);
  // When nothing was deleted, the function returns without committing.
  if (!*deleted)
    return std::unexpected(not_found_what("price"));
  return tx->commit();
}

} // namespace tobrek::app::pricing
