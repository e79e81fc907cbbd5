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
// Arithmetic, comparison and copies of inline values run inline from here:
// formulas and sums do little else. Whatever overflows a machine word, or
// is held in GMP, goes to rational.cpp.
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
  explicit Rational(std::int64_t whole) {
    if (whole != INT64_MIN) [[likely]]
      rep_.emplace<Small>(Small{whole, 1});
    else
      set_whole_big(whole);
  }
  explicit Rational(const BigInt &whole);
  // numerator / denominator reduced. The denominator must not be zero (a
  // programming error: std::domain_error).
  static Rational from_fraction(std::int64_t numerator, std::uint64_t denominator);
  static Rational from_bigints(const BigInt &numerator, const BigInt &denominator);
  static Rational from_mpq(const mpq_class &value);
  static Rational from_uint128(uint128 whole);

  BigInt numerator() const;
  BigInt denominator() const;
  int sign() const {
    if (const Small *s = std::get_if<Small>(&rep_))
      return (s->num > 0) - (s->num < 0);
    return big_sign();
  }
  bool is_zero() const { return sign() == 0; }
  bool is_integer() const;
  // The value when it is whole and fits a signed 64-bit integer.
  std::optional<std::int64_t> to_int64() const;
  // True when held inline (no heap storage).
  bool is_small() const { return std::holds_alternative<Small>(rep_); }
  mpq_class to_mpq() const;

  // Unlimited exact arithmetic (the rational_*_raw functions below); the
  // divisor of `/` must not be zero (std::domain_error).
  friend Rational operator+(const Rational &a, const Rational &b) {
    if (both_small(a, b))
      if (const Small r = small_add(a.small(), b.small()); r.den != 0)
        return Rational(r);
    return add_general(a, b);
  }
  friend Rational operator-(const Rational &a, const Rational &b) {
    if (both_small(a, b))
      if (const Small r = small_add(a.small(), negated(b.small())); r.den != 0)
        return Rational(r);
    return sub_general(a, b);
  }
  friend Rational operator*(const Rational &a, const Rational &b) {
    if (both_small(a, b))
      if (const Small r = small_mul(a.small(), b.small()); r.den != 0)
        return Rational(r);
    return mul_general(a, b);
  }
  friend Rational operator/(const Rational &a, const Rational &b) {
    if (both_small(a, b) && b.small().num != 0)
      if (const Small r = small_mul(a.small(), reciprocal(b.small())); r.den != 0)
        return Rational(r);
    return div_general(a, b);
  }
  friend Rational operator-(const Rational &a) {
    if (const Small *x = std::get_if<Small>(&a.rep_))
      return Rational(negated(*x));
    return neg_general(a);
  }
  // In place when the result stays inline.
  Rational &operator+=(const Rational &b) {
    if (both_small(*this, b))
      if (const Small r = small_add(small(), b.small()); r.den != 0)
        return set_small(r);
    return *this = add_general(*this, b);
  }
  Rational &operator-=(const Rational &b) {
    if (both_small(*this, b))
      if (const Small r = small_add(small(), negated(b.small())); r.den != 0)
        return set_small(r);
    return *this = sub_general(*this, b);
  }
  Rational &operator*=(const Rational &b) {
    if (both_small(*this, b))
      if (const Small r = small_mul(small(), b.small()); r.den != 0)
        return set_small(r);
    return *this = mul_general(*this, b);
  }
  Rational &operator/=(const Rational &b) {
    if (both_small(*this, b) && b.small().num != 0)
      if (const Small r = small_mul(small(), reciprocal(b.small())); r.den != 0)
        return set_small(r);
    return *this = div_general(*this, b);
  }

  friend bool operator==(const Rational &a, const Rational &b) {
    // Both forms are canonical and the inline form is used whenever it
    // fits, so equal values always share their form.
    if (both_small(a, b))
      return a.small().num == b.small().num && a.small().den == b.small().den;
    return equal_general(a, b);
  }
  friend std::strong_ordering operator<=>(const Rational &a, const Rational &b) {
    if (both_small(a, b)) {
      // Numerators below 2^63 and denominators below 2^63: the cross
      // products fit 128 bits.
      const Small &x = a.small();
      const Small &y = b.small();
      return static_cast<Wide>(x.num) * y.den <=> static_cast<Wide>(y.num) * x.den;
    }
    return compare_general(a, b);
  }

private:
  __extension__ typedef __int128 Wide;

  // Numerator in (-2^63, 2^63), denominator in [1, 2^63): every sum of two
  // cross products fits in 128 bits, so the word-sized paths never overflow
  // before they can check.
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

  static bool both_small(const Rational &a, const Rational &b) {
    return a.rep_.index() == 0 && b.rep_.index() == 0;
  }
  // Only after is_small() or both_small().
  const Small &small() const { return *std::get_if<0>(&rep_); }
  Rational &set_small(Small r) {
    *std::get_if<0>(&rep_) = r;
    return *this;
  }

  static std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  static std::uint64_t lowest_bit(std::uint64_t v) { return v & (std::uint64_t{0} - v); }
  // v / g where g > 0 divides v: a shift when g is a power of two.
  static std::int64_t div_exact(std::int64_t v, std::int64_t g) {
    if ((g & (g - 1)) == 0)
      return v >> __builtin_ctzll(static_cast<std::uint64_t>(g));
    return v / g;
  }
  // v mod g for g > 0: a mask when g is a power of two.
  static std::uint64_t mod(std::uint64_t v, std::uint64_t g) {
    if ((g & (g - 1)) == 0)
      return v & (g - 1);
    return v % g;
  }
  static Small negated(const Small &x) { return Small{-x.num, x.den}; }
  // 1 / y for y != 0; both parts stay in range.
  static Small reciprocal(const Small &y) {
    return y.num < 0 ? Small{-y.den, -y.num} : Small{y.den, y.num};
  }

public:
  // Greatest common divisor of two values below 2^63, the range of inline
  // parts (gcd(0, b) = b). Binary: shifts and subtractions instead of
  // divisions, the next shift computed while the smaller operand is chosen,
  // so each step is a short dependency chain. When one is far smaller (a
  // length against a denominator) one division first: halving the large one
  // bit by bit would take dozens of steps.
  static std::uint64_t gcd(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0)
      return a | b;
    // Denominators are mostly powers of two: their gcd is a lowest set bit.
    if ((b & (b - 1)) == 0)
      return lowest_bit(a) < b ? lowest_bit(a) : b;
    if ((a & (a - 1)) == 0)
      return lowest_bit(b) < a ? lowest_bit(b) : a;
    if (a < b) {
      const std::uint64_t t = a;
      a = b;
      b = t;
    }
    if ((a >> 8) > b) {
      a %= b;
      if (a == 0)
        return b;
    }
    int az = __builtin_ctzll(a);
    const int bz = __builtin_ctzll(b);
    const int shift = az < bz ? az : bz;
    b >>= bz;
    // b is odd from here, a after each shift; their difference is even, and
    // |a - b| < 2^63 keeps it signed.
    while (a != 0) {
      a >>= az;
      const auto diff = static_cast<std::int64_t>(b - a);
      az = __builtin_ctzll(static_cast<std::uint64_t>(diff) | (std::uint64_t{1} << 63));
      b = a < b ? a : b;
      a = magnitude(diff);
    }
    return b << shift;
  }

private:
  // Returned by the word-sized paths when a result or an intermediate needs
  // more than a word. Small values travel in two registers, not memory.
  static constexpr Small wide{0, 0};

  // x + y, or `wide`.
  [[gnu::always_inline]] static Small small_add(const Small x, const Small y) {
    std::int64_t n = 0;
    if (x.den == y.den) {
      if (__builtin_add_overflow(x.num, y.num, &n) || n == INT64_MIN)
        return wide;
      if (x.den == 1 || n == 0) {
        return Small{n, n == 0 ? 1 : x.den};
      }
      // Over one denominator, what cancels divides it.
      const auto g = static_cast<std::int64_t>(gcd(
          static_cast<std::uint64_t>(x.den), mod(magnitude(n), static_cast<std::uint64_t>(x.den))));
      return Small{div_exact(n, g), div_exact(x.den, g)};
    }
    // A whole number and a fraction: w + p/q = (wq + p)/q, and wq + p shares
    // no factor with q that p does not.
    if (x.den == 1 || y.den == 1) {
      // Chosen by value: selecting a reference would put both in memory.
      const std::int64_t whole = x.den == 1 ? x.num : y.num;
      const std::int64_t p = x.den == 1 ? y.num : x.num;
      const std::int64_t q = x.den == 1 ? y.den : x.den;
      if (__builtin_mul_overflow(whole, q, &n) || __builtin_add_overflow(n, p, &n) ||
          n == INT64_MIN)
        return wide;
      return Small{n, q};
    }
    // Cross products over the common factor g of the denominators; what is
    // left to cancel divides g (both operands are reduced).
    const auto g = static_cast<std::int64_t>(
        gcd(static_cast<std::uint64_t>(x.den), static_cast<std::uint64_t>(y.den)));
    const std::int64_t xd = div_exact(x.den, g);
    const std::int64_t yd = div_exact(y.den, g);
    std::int64_t p = 0;
    std::int64_t d = 0;
    if (__builtin_mul_overflow(x.num, yd, &n) || __builtin_mul_overflow(y.num, xd, &p) ||
        __builtin_add_overflow(n, p, &n) || n == INT64_MIN || __builtin_mul_overflow(xd, y.den, &d))
      return wide;
    if (n == 0) {
      return Small{0, 1};
    }
    if (g == 1) {
      return Small{n, d};
    }
    const auto g2 = static_cast<std::int64_t>(
        gcd(static_cast<std::uint64_t>(g), mod(magnitude(n), static_cast<std::uint64_t>(g))));
    return Small{div_exact(n, g2), div_exact(d, g2)};
  }

  // x * y, or `wide`. Cancels crosswise first, so the products are already
  // reduced.
  [[gnu::always_inline]] static Small small_mul(const Small x, const Small y) {
    if (x.num == 0 || y.num == 0) {
      return Small{0, 1};
    }
    const auto g1 =
        static_cast<std::int64_t>(gcd(magnitude(x.num), static_cast<std::uint64_t>(y.den)));
    const auto g2 =
        static_cast<std::int64_t>(gcd(magnitude(y.num), static_cast<std::uint64_t>(x.den)));
    std::int64_t n = 0;
    std::int64_t d = 0;
    if (__builtin_mul_overflow(div_exact(x.num, g1), div_exact(y.num, g2), &n) || n == INT64_MIN ||
        __builtin_mul_overflow(div_exact(x.den, g2), div_exact(y.den, g1), &d))
      return wide;
    return Small{n, d};
  }

  // The paths of rational.cpp: values held in GMP, and word-sized values
  // whose result or intermediates need more than a word.
  void set_whole_big(std::int64_t whole);
  int big_sign() const;
  static Rational add_general(const Rational &a, const Rational &b);
  static Rational sub_general(const Rational &a, const Rational &b);
  static Rational mul_general(const Rational &a, const Rational &b);
  static Rational div_general(const Rational &a, const Rational &b);
  static Rational neg_general(const Rational &a);
  static bool equal_general(const Rational &a, const Rational &b);
  static std::strong_ordering compare_general(const Rational &a, const Rational &b);
  static bool too_complex_big(const Rational &x);
  static Rational floor_general(const Rational &x, bool ceiling);

  static Rational from_canonical(Big value);
  friend struct RationalAccess; // the free functions of rational.cpp
  friend bool is_too_complex(const Rational &x);
  friend Rational rational_floor(const Rational &x);
  friend Rational rational_ceil(const Rational &x);
};

std::ostream &operator<<(std::ostream &out, const Rational &x);

// ---- Unlimited arithmetic: the operators above (exact, no size limit, never
// fail; b must not be zero for a / b), and: ----
inline Rational rational_floor(const Rational &x) {
  if (x.is_small()) {
    const Rational::Small &s = x.small();
    if (s.den == 1)
      return x;
    // Truncation toward zero, one lower for a negative fraction.
    return Rational(Rational::Small{s.num / s.den - (s.num < 0 ? 1 : 0), 1});
  }
  return Rational::floor_general(x, false);
}
inline Rational rational_ceil(const Rational &x) {
  if (x.is_small()) {
    const Rational::Small &s = x.small();
    if (s.den == 1)
      return x;
    return Rational(Rational::Small{s.num / s.den + (s.num > 0 ? 1 : 0), 1});
  }
  return Rational::floor_general(x, true);
}
inline std::strong_ordering rational_compare(const Rational &a, const Rational &b) {
  return a <=> b;
}
// numerator / denominator truncated toward zero.
BigInt whole_part(const Rational &x);

// ---- Size-limited arithmetic of formulas: a result whose numerator or
// denominator needs more than 256 bits is refused with E_VALUE_TOO_COMPLEX;
// the diagnostic carries only its code. ----
inline constexpr std::size_t max_value_bits = 256;
inline bool is_too_complex(const Rational &x) {
  return !x.is_small() && Rational::too_complex_big(x); // inline parts are below 2^63
}
// x, or E_VALUE_TOO_COMPLEX when is_too_complex(x).
std::expected<Rational, Diagnostic> within_size_limit(Rational x);
inline std::expected<Rational, Diagnostic> checked_add(const Rational &a, const Rational &b) {
  Rational r = a + b;
  if (r.is_small())
    return r;
  return within_size_limit(std::move(r));
}
inline std::expected<Rational, Diagnostic> checked_sub(const Rational &a, const Rational &b) {
  Rational r = a - b;
  if (r.is_small())
    return r;
  return within_size_limit(std::move(r));
}
inline std::expected<Rational, Diagnostic> checked_mul(const Rational &a, const Rational &b) {
  Rational r = a * b;
  if (r.is_small())
    return r;
  return within_size_limit(std::move(r));
}
// The error E_DIVISION_BY_ZERO.
std::expected<Rational, Diagnostic> division_by_zero();
// E_DIVISION_BY_ZERO when b is zero (nothing computed), else as above.
inline std::expected<Rational, Diagnostic> checked_div(const Rational &a, const Rational &b) {
  if (b.is_zero())
    return division_by_zero();
  Rational r = a / b;
  if (r.is_small())
    return r;
  return within_size_limit(std::move(r));
}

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
