#include "quotes/money.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "pricing/prices.hpp"
#include "store/format.hpp"

namespace tobrek::app::quotes {

std::string plain_money(std::int64_t centimes, store::Lang lang) {
  return store::format_plain_money(centimes, store::decimal_mark(lang));
}

std::string quantity_text(std::int64_t milli, store::Lang lang) {
  const std::int64_t whole = milli / 1000;
  const std::int64_t rest = milli % 1000;
  // The whole part of -0.5 is 0: the sign comes from the remainder then.
  std::string out = rest < 0 && whole == 0 ? "-0" : std::to_string(whole);
  if (rest == 0)
    return out;
  const std::int64_t digits = rest < 0 ? -rest : rest;
  std::string fraction = fmt::format("{:03}", digits);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  out += store::decimal_mark(lang);
  out += fraction;
  return out;
}

std::expected<std::optional<std::int64_t>, store::AppError>
read_optional_money(const std::optional<std::string> &text, store::Lang lang,
                    std::string_view field) {
  if (!text || core::is_blank(*text))
    return std::optional<std::int64_t>{};
  auto centimes = pricing::read_money(core::trim_white_space(*text), lang, field);
  if (!centimes)
    return std::unexpected(std::move(centimes.error()));
  return std::optional<std::int64_t>{*centimes};
}

} // namespace tobrek::app::quotes
