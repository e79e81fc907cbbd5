/*
 * Reads authored decimal texts into exact Rationals at the internal scale. parse_quantity
 * classifies the text by its unit suffix (or as a plain number), checks the suffix against the
 * expected dimension, hands the remaining digits to parse_decimal with that unit's digit limits,
 * multiplies by the unit's power of ten and finally applies check_quantity_range. parse_count and
 * parse_value build on the same pieces with stricter rules of their own, and every refusal is a
 * coded diagnostic.
 */
#include "numbers/quantity.hpp"

#include <array>

namespace tobrek::core::numbers {

namespace {

std::unexpected<Diagnostic> fail(DiagnosticCode code) {
  return std::unexpected(make_diagnostic(code));
}

// In recognition order: a longer suffix before its prefix.
constexpr std::array<UnitSpec, 4> units = {{
    {"mm2", Dim::area, 12, 6, 12},
    {"mm", Dim::length, 9, 6, 6},
    {"m2", Dim::area, 6, 12, 18},
    {"m", Dim::length, 6, 9, 9},
}};

// A plain number: 9 integer and 6 fraction digits, no scaling. In the table above "mm" also
// precedes "m", since any text ending in "mm" ends in "m" too.
constexpr UnitSpec plain = {"", Dim::dimensionless, 9, 6, 0};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

// Callers keep exp at 18 or below, so the result also fits a signed 64-bit value.
std::uint64_t small_pow10(std::size_t exp) {
  std::uint64_t p = 1;
  for (std::size_t i = 0; i < exp; ++i) {
    p *= 10;
  }
  return p;
}

// Expects exp >= 0. Larger powers, such as 10^24 for the area limit, are built by repeated
// multiplication in BigInt.
Rational pow10(std::int64_t exp) {
  if (exp <= 18) {
    return Rational(static_cast<std::int64_t>(small_pow10(static_cast<std::size_t>(exp))));
  }
  BigInt p(1);
  for (std::int64_t i = 0; i < exp; ++i) {
    p = p * BigInt(10);
  }
  return Rational(p);
}

} // namespace

std::string_view dim_name(Dim dim) { return enum_name(dim); }

std::optional<Dim> dim_from_name(std::string_view name) { return enum_from_name<Dim>(name); }

std::expected<Rational, Diagnostic> parse_decimal(std::string_view text, bool allow_minus,
                                                  unsigned max_int_digits,
                                                  unsigned max_frac_digits) {
  bool negative = false;
  if (text.starts_with('-')) {
    if (!allow_minus) {
      return fail(DiagnosticCode::E_SYNTAX);
    }
    negative = true;
    text.remove_prefix(1);
  }
  // Splits at the first dot only, so "1.2.3" leaves "2.3" as the fraction, which fails the digit
  // test.
  const auto dot = text.find('.');
  const std::string_view int_part = text.substr(0, dot);
  const bool has_dot = dot != std::string_view::npos;
  const std::string_view frac_part = has_dot ? text.substr(dot + 1) : std::string_view{};

  // All shape checks come before the digit limits, so "0123456789012" is E_SYNTAX rather than too
  // long.
  if (int_part.empty() || !all_digits(int_part) || !all_digits(frac_part) ||
      (has_dot && frac_part.empty()) || (int_part.size() > 1 && int_part.front() == '0')) {
    return fail(DiagnosticCode::E_SYNTAX);
  }
  if (int_part.size() > max_int_digits || frac_part.size() > max_frac_digits) {
    return fail(DiagnosticCode::E_LITERAL_TOO_LONG);
  }
  const std::size_t count = int_part.size() + frac_part.size();
  // Up to 18 digits fit a machine word: no text, no GMP.
  if (count <= 18) {
    // At most 18 digits stay below 10^18, so v cannot overflow. Example: "12.75" gives v = 1275
    // over 10^2, which from_fraction reduces to 51/4; "-0" gives 0.
    std::int64_t v = 0;
    for (const char c : int_part) {
      v = v * 10 + (c - '0');
    }
    for (const char c : frac_part) {
      v = v * 10 + (c - '0');
    }
    return Rational::from_fraction(negative ? -v : v, small_pow10(frac_part.size()));
  }
  // Reached only with more than 18 digits; the unit limits in this file allow at most 18 (12 + 6
  // for "mm2", 6 + 12 for "m2"), so only callers with larger limits get here. The sign stays in
  // the digit string and the whole is divided by 10^(fraction digits).
  std::string digits;
  digits.reserve(count + 1);
  if (negative) {
    digits += '-';
  }
  digits.append(int_part).append(frac_part);
  // The digits were checked above, so the text reads.
  const BigInt whole = *BigInt::from_text(digits);
  return Rational(whole) / pow10(static_cast<std::int64_t>(frac_part.size()));
}

std::optional<UnitSpec> unit_suffix_of(std::string_view text) {
  for (const UnitSpec &unit : units) {
    if (text.ends_with(unit.suffix)) {
      return unit;
    }
  }
  return std::nullopt;
}

UnitSpec plain_number_spec() { return plain; }

std::expected<Quantity, Diagnostic> parse_quantity(std::string_view text, Dim expected,
                                                   bool allow_non_positive) {
  // The unit is examined before the number, so a wrong unit is reported even
  // when the number is malformed too.
  UnitSpec unit = plain;
  // Suffixes match case-sensitively in table order: "6cm" matches "m" and then fails as the number
  // "6c"; "6MM" matches nothing.
  if (const auto suffix = unit_suffix_of(text)) {
    if (expected == Dim::boolean) {
      return fail(DiagnosticCode::E_STRUCTURE);
    }
    if (suffix->dim != expected) {
      return fail(DiagnosticCode::E_UNIT_DIM_MISMATCH);
    }
    unit = *suffix;
  } else {
    // Without a known suffix, a trailing letter means an unknown unit ("6in"), and a
    // non-dimensionless expectation means the unit is missing; both are E_STRUCTURE. The empty
    // text passes here when dimensionless is expected and fails later in parse_decimal.
    if (!text.empty() && is_ascii_letter(text.back())) {
      return fail(DiagnosticCode::E_STRUCTURE);
    }
    if (expected != Dim::dimensionless) {
      return fail(DiagnosticCode::E_STRUCTURE);
    }
  }
  const std::string_view number = text.substr(0, text.size() - unit.suffix.size());
  auto parsed = parse_decimal(number, true, unit.max_int_digits, unit.max_frac_digits);
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  // Scales to internal units: "6.5m" is 13/2 times 10^9 = 6,500,000,000. A refusal from
  // checked_mul is passed on as it is.
  auto scaled = checked_mul(*parsed, pow10(unit.scale_exp10));
  if (!scaled) {
    return std::unexpected(std::move(scaled.error()));
  }
  if (auto range = check_quantity_range(*scaled, unit.dim, allow_non_positive); !range) {
    return std::unexpected(std::move(range.error()));
  }
  // The authored text is stored whole, suffix included.
  return Quantity{std::string(text), std::move(*scaled), unit.dim};
}

std::expected<void, Diagnostic> check_quantity_range(const Rational &value, Dim dim,
                                                     bool allow_non_positive) {
  // Limits are inclusive and apply to the magnitude, so -10^12 passes as a length when
  // non-positive values are allowed while 10^12 + 1/3 does not.
  std::int64_t limit_exp10 = 0;
  switch (dim) {
  case Dim::boolean:
    return fail(DiagnosticCode::E_STRUCTURE);
  case Dim::length:
    limit_exp10 = 12;
    break;
  case Dim::area:
    limit_exp10 = 24;
    break;
  case Dim::dimensionless:
    limit_exp10 = 9;
    break;
  }
  const Rational magnitude = value.sign() < 0 ? -value : value;
  if (magnitude > pow10(limit_exp10)) {
    return fail(DiagnosticCode::E_OUT_OF_RANGE);
  }
  // The sign test follows the magnitude test, so a too-large negative value reports E_OUT_OF_RANGE
  // either way.
  if (!allow_non_positive && value.sign() <= 0) {
    return fail(DiagnosticCode::E_OUT_OF_RANGE);
  }
  return {};
}

std::expected<Quantity, Diagnostic> parse_count(std::string_view text) {
  // Read as dimensionless with non-positive values allowed, so the integer test runs before the
  // range test: "-0.5" reports E_COUNT_NOT_INTEGER, "-1" E_OUT_OF_RANGE, and "2.0" passes as 2.
  auto q = parse_quantity(text, Dim::dimensionless, true);
  if (!q) {
    return q;
  }
  if (!q->value.is_integer()) {
    return fail(DiagnosticCode::E_COUNT_NOT_INTEGER);
  }
  if (q->value.sign() < 0 || q->value > Rational(1'000'000)) {
    return fail(DiagnosticCode::E_OUT_OF_RANGE);
  }
  return q;
}

std::expected<Angle, Diagnostic> parse_value(std::string_view text) {
  // No minus sign and 9 integer plus 6 fraction digits; every failure, from syntax to range, is
  // reported with the same code and the authored text as detail.
  const auto parsed = parse_decimal(text, false, 9, 6);
  if (!parsed || parsed->sign() <= 0 || *parsed >= Rational(180)) {
    return std::unexpected(
        core::with_detail(make_diagnostic(DiagnosticCode::E_INVALID_ANGLE), "value", text));
  }
  return Angle{std::string(text), *parsed};
}

} // namespace tobrek::core::numbers
