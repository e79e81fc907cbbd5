// Exact numbers for every length, area, count and money amount of the core.
// `BigInt` and `Rational` are values of arbitrary precision; those whose parts
// fit a machine word live inline without heap storage, larger ones in GMP.
// Lengths are nanometres, areas square nanometres. No floating point.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <gmpxx.h>

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"

namespace tobrek::core::numbers {

// Sums of many lengths are formed in 128 bits before they become exact values.
__extension__ typedef unsigned __int128 uint128;

// A signed integer of arbitrary precision.
class BigInt {
public:
  BigInt() = default;
  // Implicit: a machine integer is a BigInt.
  BigInt(std::int64_t value) : rep_(value) {}
  static BigInt from_mpz(const mpz_class &value);
  // Decimal digits with an optional leading "-"; none for anything else.
  static std::optional<BigInt> from_text(std::string_view text);

  int sign() const;
  bool is_zero() const { return sign() == 0; }
  bool is_even() const;
  // The value when it fits a signed 64-bit integer.
  std::optional<std::int64_t> to_int64() const;
  // True when held inline (no heap storage).
  bool is_small() const { return std::holds_alternative<std::int64_t>(rep_); }
  mpz_class to_mpz() const;
  // Decimal digits, "-" before a negative value.
  std::string to_text() const;

  friend BigInt operator+(const BigInt &a, const BigInt &b);
  friend BigInt operator-(const BigInt &a, const BigInt &b);
  friend BigInt operator*(const BigInt &a, const BigInt &b);
  friend BigInt operator-(const BigInt &a);
  friend bool operator==(const BigInt &a, const BigInt &b);
  friend std::strong_ordering operator<=>(const BigInt &a, const BigInt &b);

private:
  // Invariant: the inline form exactly when the value fits std::int64_t.
  std::variant<std::int64_t, mpz_class> rep_{std::int64_t{0}};
  friend class Rational;
  friend struct BigIntAccess; // the GMP paths of rational.cpp
};

// Number of bits of the magnitude without leading zeros; 0 has size 0.
std::size_t bit_size(const BigInt &n);
// n + 1.
BigInt bigint_increment(const BigInt &n);
std::ostream &operator<<(std::ostream &out, const BigInt &n);

// An exact fraction, always in lowest terms with a positive denominator
// (zero is 0/1), so equal values have identical parts and identical texts.
class Rational {
public:
  Rational() = default;
  // Copies and moves of inline values skip the variant's dispatch: formulas
  // and sums copy values at every step.
  Rational(const Rational &other) : rep_(other.copy_rep()) {}
  Rational(Rational &&other) noexcept : rep_(other.move_rep()) {}
  Rational &operator=(const Rational &other) {
    if (const Small *from = std::get_if<Small>(&other.rep_))
      if (Small *to = std::get_if<Small>(&rep_)) {
        *to = *from;
        return *this;
      }
    rep_ = other.rep_;
    return *this;
  }
  Rational &operator=(Rational &&other) noexcept {
    if (const Small *from = std::get_if<Small>(&other.rep_))
      if (Small *to = std::get_if<Small>(&rep_)) {
        *to = *from;
        return *this;
      }
    rep_ = std::move(other.rep_);
    return *this;
  }
  ~Rational() = default;
  explicit Rational(std::int64_t whole);
  explicit Rational(const BigInt &whole);
  // numerator / denominator reduced. The denominator must not be zero (a
  // programming error: std::domain_error).
  static Rational from_fraction(std::int64_t numerator, std::uint64_t denominator);
  static Rational from_bigints(const BigInt &numerator, const BigInt &denominator);
  static Rational from_mpq(const mpq_class &value);
  static Rational from_uint128(uint128 whole);

  BigInt numerator() const;
  BigInt denominator() const;
  int sign() const;
  bool is_zero() const { return sign() == 0; }
  bool is_integer() const;
  // The value when it is whole and fits a signed 64-bit integer.
  std::optional<std::int64_t> to_int64() const;
  // True when held inline (no heap storage).
  bool is_small() const { return std::holds_alternative<Small>(rep_); }
  mpq_class to_mpq() const;

  // Unlimited exact arithmetic (the rational_*_raw functions below); the
  // divisor of `/` must not be zero (std::domain_error).
  friend Rational operator+(const Rational &a, const Rational &b);
  friend Rational operator-(const Rational &a, const Rational &b);
  friend Rational operator*(const Rational &a, const Rational &b);
  friend Rational operator/(const Rational &a, const Rational &b);
  friend Rational operator-(const Rational &a);
  Rational &operator+=(const Rational &b) { return *this = *this + b; }
  Rational &operator-=(const Rational &b) { return *this = *this - b; }
  Rational &operator*=(const Rational &b) { return *this = *this * b; }
  Rational &operator/=(const Rational &b) { return *this = *this / b; }

  friend bool operator==(const Rational &a, const Rational &b);
  friend std::strong_ordering operator<=>(const Rational &a, const Rational &b);

private:
  // Numerator in (-2^63, 2^63), denominator in [1, 2^63): every sum of two
  // cross products fits in 128 bits, so the fast path never overflows
  // before it can check.
  struct Small {
    std::int64_t num = 0;
    std::int64_t den = 1;
  };
  // Parts held in GMP, in lowest terms. Two integers rather than one mpq so
  // that moving a value never allocates.
  struct Big {
    mpz_class num;
    mpz_class den;
  };
  using Rep = std::variant<Small, Big>;
  // Invariant: the inline form exactly when both reduced parts fit Small.
  Rep rep_{Small{}};

  explicit Rational(Small small) : rep_(std::in_place_index<0>, small) {}
  Rep copy_rep() const {
    if (const Small *small = std::get_if<Small>(&rep_))
      return Rep(std::in_place_index<0>, *small);
    return rep_;
  }
  Rep move_rep() noexcept {
    if (const Small *small = std::get_if<Small>(&rep_))
      return Rep(std::in_place_index<0>, *small);
    return std::move(rep_);
  }

  static Rational from_canonical(Big value);
  friend struct RationalAccess; // the free functions of rational.cpp
};

std::ostream &operator<<(std::ostream &out, const Rational &x);

// ---- Unlimited arithmetic: the operators above (exact, no size limit, never
// fail; b must not be zero for a / b), and: ----
Rational rational_floor(const Rational &x);
Rational rational_ceil(const Rational &x);
std::strong_ordering rational_compare(const Rational &a, const Rational &b);
// numerator / denominator truncated toward zero.
BigInt whole_part(const Rational &x);

// ---- Size-limited arithmetic of formulas: a result whose numerator or
// denominator needs more than 256 bits is refused with E_VALUE_TOO_COMPLEX;
// the diagnostic carries only its code. ----
inline constexpr std::size_t max_value_bits = 256;
bool is_too_complex(const Rational &x);
std::expected<Rational, Diagnostic> checked_add(const Rational &a, const Rational &b);
std::expected<Rational, Diagnostic> checked_sub(const Rational &a, const Rational &b);
std::expected<Rational, Diagnostic> checked_mul(const Rational &a, const Rational &b);
// E_DIVISION_BY_ZERO when b is zero (nothing computed), else as above.
std::expected<Rational, Diagnostic> checked_div(const Rational &a, const Rational &b);

// ---- Rounding to an integer. ----
enum class RoundingMode : std::uint8_t { half_even, half_away_from_zero, floor, ceil };
TOBREK_ENUM_NAMES(RoundingMode, "half_even", "half_away_from_zero", "floor", "ceil")
BigInt round_with_mode(const Rational &x, RoundingMode mode);
// "half_even", "half_away_from_zero", "floor", "ceil".
std::string_view rounding_mode_name(RoundingMode mode);
std::optional<RoundingMode> rounding_mode_from_name(std::string_view name);
// "HalfEven", "HalfAwayFromZero", "Floor", "Ceil" (the form in finding details).
std::string_view rounding_mode_display(RoundingMode mode);

// ---- Fixed-width lengths for the optimiser and other consumers. ----
struct BoundedFraction {
  std::int64_t numerator = 0;
  std::uint32_t denominator = 1;
  friend bool operator==(const BoundedFraction &, const BoundedFraction &) = default;
};
inline constexpr std::uint32_t max_bounded_denominator = 1u << 20;
// x when 0 < x <= 10^12 and its denominator is at most 2^20, else
// E_OUT_OF_RANGE with no location or details.
std::expected<BoundedFraction, Diagnostic> to_bounded_fraction(const Rational &x);

// ---- Text forms. ----
// "6000000", "-12", "1/3", "-5/2".
std::string rational_to_text(const Rational &x);
// Reads back what rational_to_text writes ("n" or "n/d", d > 0, any sign on
// n, not necessarily reduced); none for anything else.
std::optional<Rational> rational_from_text(std::string_view text);
// Decimal with at most 12 fraction digits, truncated, "…" (U+2026) appended
// when the expansion goes on: "2.5", "-0.125", "0.333333333333…".
std::string exact_decimal_text(const Rational &x);
// rational_to_text of numerator / denominator; denominator at least 1.
std::string format_ratio(std::int64_t numerator, std::uint32_t denominator);
// A length in nanometres shown in millimetres: exact_decimal_text(x / 10^6).
std::string nm_to_mm_text(const Rational &x);

} // namespace tobrek::core::numbers
