// The number texts of the quote records: amounts as the user types them
// back, and the reading of a typed amount that may be left empty.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::quotes {

// 1234,50 in French and Arabic, 1234.50 in English: what the entry reads
// back as the same centimes.
std::string plain_money(std::int64_t centimes, store::Lang lang);

// A typed amount in centimes, none for a missing or blank text; the money
// codes with {field}, E_MONEY_RANGE above 1 000 000 000.00.
std::expected<std::optional<std::int64_t>, store::AppError>
read_optional_money(const std::optional<std::string> &text, store::Lang lang,
                    std::string_view field);

} // namespace tobrek::app::quotes
