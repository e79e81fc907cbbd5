#include "opt/kerf.hpp"

#include "numbers/quantity.hpp"

namespace tobrek::opt {

using core::numbers::Rational;

namespace {

Rational from_u64(std::uint64_t value) { return Rational::from_mpq(mpq_class(mpz_class(value))); }

} // namespace

std::optional<std::uint64_t> kerf_along_bar(std::uint64_t kerf, const Rational &angle_degrees) {
  const Rational right(90);
  if (angle_degrees > right) {
    return std::nullopt;
  }
  if (angle_degrees == right) {
    return kerf;
  }
  // No builder makes such an angle; the series would vanish or turn negative.
  if (angle_degrees.sign() <= 0) {
    return std::nullopt;
  }
  // Unlimited arithmetic on purpose: the terms reach about 1,500 bits, far
  // beyond what formulas may use.
  const Rational pi = Rational::from_fraction(314159265358979323, 100000000000000000);
  const Rational x = angle_degrees * pi / Rational(180);
  const Rational x2 = x * x;
  Rational term = x;
  Rational sum;
  for (std::int64_t k = 0; k < 8; ++k) {
    sum = k % 2 == 0 ? sum + term : sum - term;
    term = term * x2 / Rational((2 * k + 2) * (2 * k + 3));
  }
  const Rational ceiling = core::numbers::rational_ceil(from_u64(kerf) / sum);
  const mpz_class whole = ceiling.numerator().to_mpz();
  if (whole < 0 || !whole.fits_ulong_p()) {
    return std::nullopt;
  }
  static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
  return static_cast<std::uint64_t>(whole.get_ui());
}

std::optional<std::uint64_t> kerf_for_angle_text(std::uint64_t kerf, std::string_view angle_text) {
  const auto angle = core::numbers::parse_value(angle_text);
  if (!angle) {
    return std::nullopt;
  }
  return kerf_along_bar(kerf, angle->value);
}

} // namespace tobrek::opt
