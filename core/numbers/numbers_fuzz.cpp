// Arbitrary bytes through the number readers and the arithmetic: nothing may
// crash, accepted texts read back to the same value, and the word-sized
// path agrees with GMP.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "numbers/quantity.hpp"

using namespace tobrek::core::numbers;

namespace {

// Aborting makes the fuzzer record the input as a crash, so any broken property below surfaces as
// one.
void require(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// Every dimension is tried with and without non-positive values; an accepted quantity must keep
// its exact text and dimension, pass the range check again and survive a trip through rational
// text. Dim::boolean is always refused by parse_quantity, so for it only the refusal path runs.
void check_readers(std::string_view text) {
  for (const Dim dim : {Dim::length, Dim::area, Dim::dimensionless, Dim::boolean}) {
    for (const bool allow : {false, true}) {
      if (const auto q = parse_quantity(text, dim, allow)) {
        require(q->authored == text && q->dim == dim);
        require(check_quantity_range(q->value, dim, allow).has_value());
        require(rational_from_text(rational_to_text(q->value)) == q->value);
      }
    }
  }
  if (const auto c = parse_count(text)) {
    require(c->value.is_integer() && c->value.sign() >= 0);
  }
  // An accepted angle must lie strictly between 0 and 180, and every refusal must carry the input
  // under the detail "value".
  if (const auto a = parse_value(text)) {
    require(a->value.sign() > 0 && a->value < Rational(180));
  } else {
    require(a.error().details.at("value") == text);
  }
}

// Each operation is checked against the same operation on GMP fractions, which serve as the
// reference.
void check_arithmetic(const Rational &a, const Rational &b) {
  const mpq_class x = a.to_mpq();
  const mpq_class y = b.to_mpq();
  require((a + b).to_mpq() == x + y);
  require((a - b).to_mpq() == x - y);
  require((a * b).to_mpq() == x * y);
  require((a < b) == (x < y) && (a == b) == (x == y));
  if (!b.is_zero()) {
    require((a / b).to_mpq() == x / y);
  }
  // The in-place forms, also on themselves, and the inline invariant.
  Rational sum = a;
  sum += b;
  Rational prod = a;
  prod *= b;
  Rational twice = a;
  // Adds a value to itself so the in-place form runs with target and operand being the same
  // object.
  twice += twice;
  require(sum == a + b && prod == a * b && twice.to_mpq() == x + x);
  // A value must be held inline exactly when its numerator's magnitude and its denominator are at
  // most INT64_MAX; a numerator of INT64_MIN counts as too large.
  const mpz_class word_max(static_cast<long>(INT64_MAX));
  for (const Rational &r : {sum, prod, twice}) {
    const mpq_class v = r.to_mpq();
    require(r.is_small() == (abs(v.get_num()) <= word_max && v.get_den() <= word_max));
  }
  // With a zero divisor checked_div must refuse; with a non-zero one it may refuse only when the
  // quotient is too complex.
  require(checked_div(a, b).has_value() != b.is_zero() || is_too_complex(a / b));
  for (const auto mode : {RoundingMode::half_even, RoundingMode::half_away_from_zero,
                          RoundingMode::floor, RoundingMode::ceil}) {
    const Rational r(round_with_mode(a, mode));
    require(rational_floor(a) <= r && r <= rational_ceil(a));
  }
  require(rational_from_text(rational_to_text(a)) == a);
  (void)exact_decimal_text(a);
  (void)nm_to_mm_text(a);
  // An accepted bounded fraction must rebuild the same value.
  if (const auto f = to_bounded_fraction(a)) {
    require(Rational::from_fraction(f->numerator, f->denominator) == a);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 256) {
    return 0; // long texts only make slow big numbers, not new paths
  }
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  // The first line is read both as reader input and as the first operand, the rest as the second;
  // without a newline the second operand is empty, reads as nothing, and the arithmetic checks are
  // skipped.
  const auto cut = input.find('\n');
  const std::string_view first = input.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  check_readers(first);
  const auto a = rational_from_text(first);
  const auto b = rational_from_text(second);
  if (a && b) {
    check_arithmetic(*a, *b);
  }
  return 0;
}
