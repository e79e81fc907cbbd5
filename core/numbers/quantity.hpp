// Numbers as users and catalogue authors type them: short decimal texts with
// a unit ("6.5m", "1mm", "0.25m2", "3", "45"), read exactly into values at
// the internal scale (nanometres, square nanometres). Anything that is not
// exactly one of the accepted forms is refused with a coded finding.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "numbers/rational.hpp"

namespace tobrek::core::numbers {

// Dimension of a constant, derived value, formula node or authored quantity.
enum class Dim : std::uint8_t { length, area, dimensionless, boolean };
TOBREK_ENUM_NAMES(Dim, "length", "area", "dimensionless", "boolean")
// "length", "area", "dimensionless", "boolean".
std::string_view dim_name(Dim dim);
std::optional<Dim> dim_from_name(std::string_view name);

// An authored number: the text as typed (unit included) and its exact value
// at the scale of its dimension. Never boolean.
struct Quantity {
  std::string authored;
  Rational value;
  Dim dim = Dim::dimensionless;
  friend bool operator==(const Quantity &, const Quantity &) = default;
};

// An authored angle in degrees: the text as typed and its value.
struct Angle {
  std::string authored;
  Rational value;
  friend bool operator==(const Angle &, const Angle &) = default;
};

// Scale factors from user units to internal units.
inline constexpr std::int64_t nm_per_mm = 1'000'000;
inline constexpr std::int64_t nm_per_m = 1'000'000'000;

// The shared decimal grammar (also for formula literals): optional "-" when
// allowed, integer digits (no leading zero unless the part is "0"), optional
// "." with at least one fraction digit. Nothing is trimmed. E_SYNTAX for a
// malformed text, E_LITERAL_TOO_LONG for too many digits on either side.
std::expected<Rational, Diagnostic> parse_decimal(std::string_view text, bool allow_minus,
                                                  unsigned max_int_digits,
                                                  unsigned max_frac_digits);

// Digit limits and scale of one unit suffix.
struct UnitSpec {
  std::string_view suffix; // "" for a plain number
  Dim dim;
  unsigned max_int_digits;
  unsigned max_frac_digits;
  std::int64_t scale_exp10; // the value is multiplied by 10^scale_exp10
};
// The unit a text ends with ("mm2", "mm", "m2", "m", first match wins), or
// none. Case-sensitive.
std::optional<UnitSpec> unit_suffix_of(std::string_view text);
// The limits of a plain number without unit.
UnitSpec plain_number_spec();

// Reads a number with its unit for the expected dimension and checks its
// range. Errors: E_SYNTAX, E_LITERAL_TOO_LONG, E_STRUCTURE (missing or
// unknown unit, boolean expected), E_UNIT_DIM_MISMATCH, E_OUT_OF_RANGE.
std::expected<Quantity, Diagnostic> parse_quantity(std::string_view text, Dim expected,
                                                   bool allow_non_positive);

// Magnitude limit of the dimension (10^12 nm, 10^24 nm², 10^9) and, unless
// allowed, strict positivity: E_OUT_OF_RANGE; boolean: E_STRUCTURE.
std::expected<void, Diagnostic> check_quantity_range(const Rational &value, Dim dim,
                                                     bool allow_non_positive);

// A whole count from 0 to 1,000,000 written without unit.
std::expected<Quantity, Diagnostic> parse_count(std::string_view text);

// An angle in degrees, strictly between 0 and 180, plain unsigned decimal.
// Every refusal is E_INVALID_ANGLE with the detail "value" = the text.
std::expected<Angle, Diagnostic> parse_value(std::string_view text);

} // namespace tobrek::core::numbers
