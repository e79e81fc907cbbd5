// Numbers typed by the user, read into scaled integers, and the shared
// display of money and percentages in the user's language.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::store {

// The codes one kind of value reports: unreadable, out of range, too many
// decimals.
struct EntryCodes {
  ErrorCode format;
  ErrorCode range;
  ErrorCode decimals;
};

inline constexpr EntryCodes money_codes{ErrorCode::E_MONEY_FORMAT, ErrorCode::E_MONEY_RANGE,
                                        ErrorCode::E_MONEY_DECIMALS};
inline constexpr EntryCodes percent_codes{ErrorCode::E_PERCENT_FORMAT, ErrorCode::E_PERCENT_RANGE,
                                          ErrorCode::E_PERCENT_DECIMALS};
inline constexpr EntryCodes quantity_codes{ErrorCode::E_QTY_FORMAT, ErrorCode::E_QTY_RANGE,
                                           ErrorCode::E_QTY_DECIMALS};

// "," in French and Arabic, "." in English.
constexpr char decimal_mark(Lang lang) { return lang == Lang::en ? '.' : ','; }

// The typed number times 10^decimals, from 0 to the largest signed 64-bit
// value; the mark not chosen as decimal mark separates thousands. Signs are
// refused with the range code.
std::expected<std::int64_t, ErrorCode> parse_decimal_entry(std::string_view text, char mark,
                                                           unsigned decimals, EntryCodes codes);

// 1 234,56 DH (no-break spaces) in French and Arabic, 1,234.56 DH in English.
std::string format_money(std::int64_t centimes, Lang lang);
// The same without the currency: the text of an amount in answer records.
std::string format_amount(std::int64_t centimes, Lang lang);
// Non-negative centimes as an editable number: the whole units, the mark and
// two digits, without grouping or currency (1234,50).
std::string format_plain_money(std::int64_t centimes, char mark);
// 20,5 % (no-break space) in French and Arabic, 20.5% in English.
std::string format_basis_points(std::int64_t basis_points, Lang lang);

} // namespace tobrek::app::store
