/*
 * Maps each RoundingLevel to its stored name by enum position.
 */
#include "calc/records.hpp"

#include <array>

#include "base/enum_names.hpp"

namespace tobrek::core::calc {

namespace {
// The order must follow the enumerators.
constexpr std::array<std::string_view, 3> kLevelNames = {"rule", "system", "workshop"};
} // namespace

std::string_view rounding_level_name(RoundingLevel level) { return enum_name(kLevelNames, level); }

} // namespace tobrek::core::calc
