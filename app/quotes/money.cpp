/*
 * Formats centimes for the typed-entry fields and reads back an optional typed amount, treating a
 * missing or blank text as no amount and trimming the rest before `pricing::read_money` judges it.
 */
#include "quotes/money.hpp"

#include "base/text.hpp"
#include "pricing/prices.hpp"
#include "store/format.hpp"

namespace tobrek::app::quotes {

std::string plain_money(std::int64_t centimes, store::Lang lang) {
  return store::format_plain_money(centimes, store::decimal_mark(lang));
}

std::expected<std::optional<std::int64_t>, store::AppError>
read_optional_money(const std::optional<std::string> &text, store::Lang lang,
                    std::string_view field) {
  // Blank, not just empty, counts as none, so spaces alone never become an error.
  if (!text || core::is_blank(*text))
    return std::optional<std::int64_t>{};
  auto centimes = pricing::read_money(core::trim_white_space(*text), lang, field);
  if (!centimes)
    return std::unexpected(std::move(centimes.error()));
  return std::optional<std::int64_t>{*centimes};
}

} // namespace tobrek::app::quotes
