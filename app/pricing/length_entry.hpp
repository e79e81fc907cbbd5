// The one reader of a length the user types as free text (bar lengths of a
// profile, cutting settings, stock lengths, manual lines): millimetres or
// metres with either decimal mark, no thousands separators, nothing that
// could be read two ways; the result is the canonical length text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.hpp"

namespace tobrek::app::pricing {

// Nothing for a blank text; else the canonical text ("6500mm", "6.5m",
// "0.500m": digits as typed, "." before the fraction, then the unit), or the
// kind of the first refusal: Ambiguous, Thousands, Invalid, NotPositive or
// Decimals, tested in that order of the steps.
std::expected<std::optional<std::string>, store::EntryError>
parse_length_entry(std::string_view text);

} // namespace tobrek::app::pricing
