/*
 * Implements BigInt and Rational as two-form numbers: a BigInt holds an int64_t when the value
 * fits and a GMP mpz_class otherwise, and a Rational holds a reduced Small pair of words (positive
 * denominator, numerator never INT64_MIN) or a Big pair of GMP integers. Results are normalised
 * back through BigIntAccess::take, from_reduced or from_canonical, so a value that fits is held
 * inline and each value has one form, which equality and the inline tests rely on. Word-sized
 * operands go through 128-bit intermediates and gcd-based cancellation; the rest borrow GMP views
 * of both operands (MpzOf, MpqOf) instead of copying. Rounding, bounded fractions and the text
 * forms build on these.
 */
#include "numbers/rational.hpp"

#include <array>
#include <bit>
#include <climits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace tobrek::core::numbers {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

namespace {

constexpr std::int64_t small_max = INT64_MAX;

// Computed by unsigned subtraction so that INT64_MIN gives 2^63 without signed overflow.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Binary gcd over the whole word range, for fractions given as two words
// (Rational::gcd takes parts below 2^63).
std::uint64_t gcd_u64(std::uint64_t a, std::uint64_t b) {
  // A 1 ends the search at once; a zero yields the other operand, so gcd(0, 0) is 0.
  if (a == 1 || b == 1) {
    return 1;
  }
  if (a == 0 || b == 0) {
    return a | b;
  }
  // One division first when the sizes differ a lot (a length against a small
  // denominator): the shifting loop would otherwise halve the large one bit
  // by bit.
  if (a < b) {
    std::swap(a, b);
  }
  // The modulo is taken only when a needs more than 32 bits and b fits in 32; a zero remainder
  // means b divides a.
  if ((a >> 32) != 0 && (b >> 32) == 0) {
    a %= b;
    if (a == 0) {
      return b;
    }
  }
  // The common power of two is set aside and restored at the end; the loop strips twos from b and
  // subtracts the smaller from the larger. Example: gcd(12, 18) swaps to a = 18, b = 12, shift =
  // 1, a becomes 9; then b = 3, swap, b = 6, then b = 3, b = 0, returning 3 << 1 = 6.
  const int shift = std::countr_zero(a | b);
  a >>= std::countr_zero(a);
  do {
    b >>= std::countr_zero(b);
    if (a > b) {
      std::swap(a, b);
    }
    b -= a;
  } while (b != 0);
  return a << shift;
}

// Inline numerators are symmetric around zero, so INT64_MIN never becomes inline and negating an
// inline value cannot overflow; inline denominators are positive.
bool fits_small_num(i128 v) { return v >= -static_cast<i128>(small_max) && v <= small_max; }
bool fits_small_den(i128 v) { return v >= 1 && v <= small_max; }

mpz_class mpz_from(std::int64_t v) { return mpz_class(static_cast<long>(v)); }
mpz_class mpz_from_u64(std::uint64_t v) { return mpz_class(static_cast<unsigned long>(v)); }

std::size_t mpz_bits(const mpz_class &v) {
  // mpz_sizeinbase reports 1 for zero; zero has no bits.
  return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 2);
}

bool nonempty_digits(std::string_view s) {
  if (s.empty()) {
    return false;
  }
  for (const char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Digits with an optional "-"; the caller has checked the shape.
mpz_class mpz_from_digits(std::string_view text) {
  mpz_class v;
  v.set_str(std::string(text), 10);
  return v;
}

// MpzView stores the magnitude of an int64_t in a single limb, which requires 64-bit limbs.
static_assert(GMP_LIMB_BITS == 64, "inline values are one 64-bit limb");

// A read-only GMP integer over an inline value, without heap storage.
class MpzView {
public:
  // mpz_roinit_n takes the sign from the size argument (-1, 0 or 1) and keeps a pointer to limb_
  // rather than a copy of it.
  explicit MpzView(std::int64_t v) : limb_(magnitude(v)) {
    mpz_roinit_n(z_, &limb_, v < 0 ? -1 : (v > 0 ? 1 : 0));
  }
  // Copying is deleted because z_ points at this object's own limb_; a copy would still refer to
  // the source's limb.
  MpzView(const MpzView &) = delete;
  MpzView &operator=(const MpzView &) = delete;
  mpz_srcptr get() const { return z_; }

private:
  mp_limb_t limb_;
  mpz_t z_;
};

// Set z to a 128-bit value with at most one allocation.
void mpz_set_u128(mpz_ptr z, u128 m) {
  // Least significant limb first (order -1) in native byte order; the high limb is imported only
  // when it is non-zero.
  const mp_limb_t limbs[2] = {static_cast<mp_limb_t>(m), static_cast<mp_limb_t>(m >> 64)};
  mpz_import(z, limbs[1] == 0 ? 1 : 2, -1, sizeof(mp_limb_t), 0, 0, limbs);
}

void mpz_set_i128(mpz_ptr z, i128 v) {
  mpz_set_u128(z, v < 0 ? static_cast<u128>(-v) : static_cast<u128>(v));
  if (v < 0) {
    mpz_neg(z, z);
  }
}

// Construction from a zero denominator and division by zero both throw std::domain_error through
// here.
[[noreturn]] void zero_divisor() { throw std::domain_error("rational division by zero"); }

} // namespace

// ---------------------------------------------------------------- BigInt

struct BigIntAccess {
  // Valid only for a BigInt held in GMP; std::get throws std::bad_variant_access otherwise.
  static mpz_srcptr gmp(const BigInt &n) { return std::get<mpz_class>(n.rep_).get_mpz_t(); }
  static BigInt take(mpz_class v) {
    BigInt r;
    // Any result that fits a long, INT64_MIN included, goes back inline, so to_int64 gives nullopt
    // only for values beyond the word range.
    if (mpz_fits_slong_p(v.get_mpz_t())) {
      r.rep_ = static_cast<std::int64_t>(v.get_si());
    } else {
      r.rep_ = std::move(v);
    }
    return r;
  }
};

BigInt BigInt::from_mpz(const mpz_class &value) { return BigIntAccess::take(value); }

// One leading "-" is stripped before the digit test, so "-", "--1" and "+5" are refused, while
// leading zeros such as "007" are accepted.
std::optional<BigInt> BigInt::from_text(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (!nonempty_digits(digits)) {
    return std::nullopt;
  }
  return from_mpz(mpz_from_digits(text));
}

int BigInt::sign() const {
  if (const auto *v = std::get_if<std::int64_t>(&rep_)) {
    return (*v > 0) - (*v < 0);
  }
  return sgn(std::get<mpz_class>(rep_));
}

bool BigInt::is_even() const {
  if (const auto *v = std::get_if<std::int64_t>(&rep_)) {
    return (*v & 1) == 0;
  }
  return mpz_even_p(std::get<mpz_class>(rep_).get_mpz_t()) != 0;
}

// nullopt only for a value held in GMP.
std::optional<std::int64_t> BigInt::to_int64() const {
  if (const auto *v = std::get_if<std::int64_t>(&rep_)) {
    return *v;
  }
  return std::nullopt;
}

mpz_class BigInt::to_mpz() const {
  if (const auto *v = std::get_if<std::int64_t>(&rep_)) {
    return mpz_from(*v);
  }
  return std::get<mpz_class>(rep_);
}

std::string BigInt::to_text() const {
  if (const auto *v = std::get_if<std::int64_t>(&rep_)) {
    return fmt::format("{}", *v);
  }
  return std::get<mpz_class>(rep_).get_str();
}

namespace {

// The GMP integer of a BigInt, borrowed when held in GMP, a read-only view
// over the word otherwise; no copy either way.
class MpzOf {
public:
  // A word-sized value gets a view built in view_, which ptr_ then points into; MpzView's deleted
  // copy makes MpzOf non-copyable, which keeps ptr_ from dangling.
  explicit MpzOf(const BigInt &n) {
    if (const auto v = n.to_int64()) {
      view_.emplace(*v);
      ptr_ = view_->get();
    } else {
      ptr_ = BigIntAccess::gmp(n);
    }
  }
  mpz_srcptr get() const { return ptr_; }

private:
  std::optional<MpzView> view_;
  mpz_srcptr ptr_ = nullptr;
};

// The GMP path for the BigInt operators: both operands are read through MpzOf without copies, and
// take returns the result inline when it fits.
template <class Op> BigInt bigint_gmp(const BigInt &a, const BigInt &b, Op op) {
  const MpzOf x(a);
  const MpzOf y(b);
  mpz_class r;
  op(r.get_mpz_t(), x.get(), y.get());
  return BigIntAccess::take(std::move(r));
}

} // namespace

BigInt operator+(const BigInt &a, const BigInt &b) {
  std::int64_t r = 0;
  // The builtin reports overflow; INT64_MAX + 1, for example, overflows and is recomputed in GMP
  // as 2^63, which stays in GMP.
  if (a.is_small() && b.is_small() && !__builtin_add_overflow(*a.to_int64(), *b.to_int64(), &r)) {
    return BigInt(r);
  }
  return bigint_gmp(a, b, mpz_add);
}

BigInt operator-(const BigInt &a, const BigInt &b) {
  std::int64_t r = 0;
  if (a.is_small() && b.is_small() && !__builtin_sub_overflow(*a.to_int64(), *b.to_int64(), &r)) {
    return BigInt(r);
  }
  return bigint_gmp(a, b, mpz_sub);
}

BigInt operator*(const BigInt &a, const BigInt &b) {
  std::int64_t r = 0;
  if (a.is_small() && b.is_small() && !__builtin_mul_overflow(*a.to_int64(), *b.to_int64(), &r)) {
    return BigInt(r);
  }
  return bigint_gmp(a, b, mpz_mul);
}

// Negation as 0 - a, so negating INT64_MIN overflows the word and yields 2^63 in GMP.
BigInt operator-(const BigInt &a) { return BigInt(0) - a; }

bool operator==(const BigInt &a, const BigInt &b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const BigInt &a, const BigInt &b) {
  if (a.is_small() && b.is_small()) {
    return *a.to_int64() <=> *b.to_int64();
  }
  // mpz_cmp's sign-only result is mapped onto strong_ordering.
  const int c = mpz_cmp(MpzOf(a).get(), MpzOf(b).get());
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Bits of the magnitude, 0 for zero: 5 gives 3, and INT64_MIN gives 64 since its magnitude is
// 2^63.
std::size_t bit_size(const BigInt &n) {
  if (const auto v = n.to_int64()) {
    const std::uint64_t m = magnitude(*v);
    return static_cast<std::size_t>(64 - std::countl_zero(m));
  }
  const MpzOf z(n);
  return mpz_sgn(z.get()) == 0 ? 0 : mpz_sizeinbase(z.get(), 2);
}

BigInt bigint_increment(const BigInt &n) { return n + BigInt(1); }

std::ostream &operator<<(std::ostream &out, const BigInt &n) { return out << n.to_text(); }

// -------------------------------------------------------------- Rational

struct RationalAccess {
  using Small = Rational::Small;

  static const Small *small(const Rational &x) { return std::get_if<Small>(&x.rep_); }

  static Rational make_small(std::int64_t num, std::int64_t den) {
    return Rational(Small{num, den});
  }

  // Lowest terms already; inline when it fits, else GMP without arithmetic.
  static Rational from_reduced(i128 num, i128 den) {
    if (fits_small_num(num) && fits_small_den(den)) {
      return make_small(static_cast<std::int64_t>(num), static_cast<std::int64_t>(den));
    }
    // Values that do not fit are copied into GMP as they are, with no gcd, so the caller must pass
    // lowest terms and a positive denominator.
    Rational r;
    auto &b = r.rep_.emplace<Rational::Big>();
    mpz_set_i128(b.num.get_mpz_t(), num);
    mpz_set_i128(b.den.get_mpz_t(), den);
    return r;
  }

  static Rational add(const Small &x, const Small &y) {
    // Example: 1/6 + 1/6 gives t = 2, and reduced_over(2, 6) gives 1/3.
    if (x.den == y.den) {
      const i128 t = static_cast<i128>(x.num) + y.num;
      if (x.den == 1) {
        return from_reduced(t, 1);
      }
      // Over one denominator, what cancels divides it.
      return reduced_over(t, x.den);
    }
    // A whole number and a fraction: x + p/q = (xq + p)/q, and xq + p shares
    // no factor with q that p does not.
    if (x.den == 1) {
      // Example: 2 + 3/4 = (2 * 4 + 3)/4 = 11/4, already in lowest terms.
      return from_reduced(static_cast<i128>(x.num) * y.den + y.num, y.den);
    }
    if (y.den == 1) {
      return from_reduced(static_cast<i128>(y.num) * x.den + x.num, x.den);
    }
    // Cross products over the common factor g of the denominators; what is
    // left to cancel divides g (both operands are reduced).
    const auto g = static_cast<std::int64_t>(Rational::gcd(x.den, y.den));
    // With coprime denominators the cross sum over their product is already reduced.
    if (g == 1) {
      return from_reduced(static_cast<i128>(x.num) * y.den + static_cast<i128>(y.num) * x.den,
                          static_cast<i128>(x.den) * y.den);
    }
    // Example: 1/6 + 1/10 has g = 2, t = 1 * 5 + 1 * 3 = 8, g2 = gcd(2, 8 mod 2) = 2, so num = 4
    // and den = 3 * 5 = 15. Each product is below 2^126, so t fits i128.
    const i128 t = static_cast<i128>(x.num) * (y.den / g) + static_cast<i128>(y.num) * (x.den / g);
    // A zero sum returns the canonical zero; the reduction below would otherwise leave a
    // denominator above 1.
    if (t == 0) {
      return Rational();
    }
    const u128 tm = t < 0 ? static_cast<u128>(-t) : static_cast<u128>(t);
    // Only t mod g reaches gcd, which keeps both arguments below 2^63 even when t needs more than
    // 64 bits.
    const auto g2 =
        static_cast<std::int64_t>(Rational::gcd(static_cast<std::uint64_t>(g), mod_u64(tm, g)));
    const i128 num = g2 == 1 ? t : div_exact(t, g2);
    const i128 den = static_cast<i128>(x.den / g) * (y.den / g2);
    return from_reduced(num, den);
  }

  // t / d in lowest terms, d > 1; |t| < 2^64.
  static Rational reduced_over(i128 t, std::int64_t d) {
    // Zero returns early so the result has denominator 1.
    if (t == 0) {
      return Rational();
    }
    const u128 tm = t < 0 ? static_cast<u128>(-t) : static_cast<u128>(t);
    const auto g =
        static_cast<std::int64_t>(Rational::gcd(static_cast<std::uint64_t>(d), mod_u64(tm, d)));
    if (g == 1) {
      return from_reduced(t, d);
    }
    return from_reduced(div_exact(t, g), d / g);
  }

  // m mod d for d > 0, in one machine division when m fits 64 bits.
  static std::uint64_t mod_u64(u128 m, std::int64_t d) {
    const auto divisor = static_cast<std::uint64_t>(d);
    // The slower 128-bit division is used only when m needs its high word.
    if ((m >> 64) == 0) {
      return static_cast<std::uint64_t>(m) % divisor;
    }
    return static_cast<std::uint64_t>(m % divisor);
  }

  // t / g where g divides t, g > 0; in machine words when |t| fits 64 bits.
  static i128 div_exact(i128 t, std::int64_t g) {
    const u128 tm = t < 0 ? static_cast<u128>(-t) : static_cast<u128>(t);
    if ((tm >> 64) == 0) {
      const auto q =
          static_cast<i128>(static_cast<std::uint64_t>(tm) / static_cast<std::uint64_t>(g));
      return t < 0 ? -q : q;
    }
    return t / g;
  }

  static Rational mul(const Small &x, const Small &y) {
    // Zero returns the canonical 0/1; the gcds below would otherwise leave a denominator above 1.
    if (x.num == 0 || y.num == 0) {
      return Rational();
    }
    // Cancels across before multiplying: g1 between x's numerator and y's denominator, g2 the
    // other way. Example: 2/3 * 9/4 has g1 = 2, g2 = 3, so num = 1 * 3 = 3 and den = 1 * 2 = 2,
    // giving 3/2 with no gcd on the products.
    const auto g1 = static_cast<std::int64_t>(
        Rational::gcd(magnitude(x.num), static_cast<std::uint64_t>(y.den)));
    const auto g2 = static_cast<std::int64_t>(
        Rational::gcd(magnitude(y.num), static_cast<std::uint64_t>(x.den)));
    const i128 num = static_cast<i128>(x.num / g1) * (y.num / g2);
    const i128 den = static_cast<i128>(x.den / g2) * (y.den / g1);
    return from_reduced(num, den);
  }

  // 1 / y for a non-zero inline value; always inline again.
  static Small reciprocal(const Small &y) {
    // The sign moves to the numerator so the denominator stays positive; since neither part is
    // ever INT64_MIN, negating both cannot overflow. Example: -2/3 becomes -3/2.
    return y.num < 0 ? Small{-y.den, -y.num} : Small{y.den, y.num};
  }

  // Valid only for a value held in GMP; std::get throws std::bad_variant_access otherwise.
  static const Rational::Big &big(const Rational &x) { return std::get<Rational::Big>(x.rep_); }

  // The GMP fraction of a value, borrowed when held in GMP, a read-only
  // view over the two words otherwise.
  class MpqOf {
  public:
    // For inline values the two MpzViews hold the limbs and view_ copies their headers; for GMP
    // values view_ copies the headers of x's own integers, so x must outlive this object. Copying
    // is deleted because view_ may point into num_ and den_.
    explicit MpqOf(const Rational &x) {
      if (const auto *s = small(x)) {
        num_.emplace(s->num);
        den_.emplace(s->den);
        *mpq_numref(view_) = *num_->get();
        *mpq_denref(view_) = *den_->get();
      } else {
        // Read-only alias of the two integers; GMP never writes through it.
        *mpq_numref(view_) = *big(x).num.get_mpz_t();
        *mpq_denref(view_) = *big(x).den.get_mpz_t();
      }
      ptr_ = view_;
    }
    MpqOf(const MpqOf &) = delete;
    MpqOf &operator=(const MpqOf &) = delete;
    mpq_srcptr get() const { return ptr_; }

  private:
    std::optional<MpzView> num_;
    std::optional<MpzView> den_;
    mpq_t view_{};
    mpq_srcptr ptr_ = nullptr;
  };

  // Takes the parts of a canonical mpq over, leaving it empty.
  static Rational take(mpq_ptr q) {
    Rational::Big b;
    mpz_swap(b.num.get_mpz_t(), mpq_numref(q));
    mpz_swap(b.den.get_mpz_t(), mpq_denref(q));
    return Rational::from_canonical(std::move(b));
  }

  template <class Op> static Rational gmp(const Rational &a, const Rational &b, Op op) {
    const MpqOf x(a);
    const MpqOf y(b);
    mpq_class r;
    op(r.get_mpq_t(), x.get(), y.get());
    return take(r.get_mpq_t());
  }
};

using A = RationalAccess;

Rational Rational::from_canonical(Big value) {
  // A canonical Big comes back inline when both parts fit a long and the numerator is not
  // LONG_MIN, keeping every value that fits out of GMP.
  if (mpz_fits_slong_p(value.num.get_mpz_t()) && mpz_fits_slong_p(value.den.get_mpz_t())) {
    const long n = value.num.get_si();
    if (n != LONG_MIN) {
      return A::make_small(n, value.den.get_si());
    }
  }
  Rational r;
  r.rep_ = std::move(value);
  return r;
}

// Holds a whole number in GMP form with denominator 1, whatever its size.
void Rational::set_whole_big(std::int64_t whole) { rep_ = Big{mpz_from(whole), mpz_class(1)}; }

Rational::Rational(const BigInt &whole) {
  // INT64_MIN is the one word-sized whole number kept in GMP, since inline numerators exclude it.
  if (const auto v = whole.to_int64(); v && *v != INT64_MIN) {
    rep_ = Small{*v, 1};
  } else {
    rep_ = Big{whole.to_mpz(), mpz_class(1)};
  }
}

Rational Rational::from_fraction(std::int64_t numerator, std::uint64_t denominator) {
  if (denominator == 0) {
    zero_divisor();
  }
  if (numerator == 0) {
    return Rational();
  }
  // gcd_u64 takes the full 64-bit magnitude, as the denominator may exceed 2^63. Example:
  // from_fraction(1275, 100) divides both by 25 to give 51/4.
  const std::uint64_t g = gcd_u64(magnitude(numerator), denominator);
  const std::uint64_t den = denominator / g;
  // INT64_MIN or a reduced denominator above INT64_MAX goes through GMP, and take may still bring
  // the result inline: INT64_MIN over 2 reduces to -2^62.
  if (numerator != INT64_MIN && den <= static_cast<std::uint64_t>(small_max)) {
    return A::make_small(numerator / static_cast<std::int64_t>(g), static_cast<std::int64_t>(den));
  }
  mpq_class q(mpz_from(numerator), mpz_from_u64(denominator));
  q.canonicalize();
  return A::take(q.get_mpq_t());
}

Rational Rational::from_bigints(const BigInt &numerator, const BigInt &denominator) {
  if (denominator.is_zero()) {
    zero_divisor();
  }
  // Always reduced in GMP; take returns the result inline when it fits.
  mpq_class q(numerator.to_mpz(), denominator.to_mpz());
  q.canonicalize();
  return A::take(q.get_mpq_t());
}

Rational Rational::from_uint128(uint128 whole) {
  if (whole <= static_cast<u128>(small_max)) {
    return Rational(static_cast<std::int64_t>(whole));
  }
  Rational r;
  auto &b = r.rep_.emplace<Big>();
  mpz_set_u128(b.num.get_mpz_t(), whole);
  b.den = 1;
  return r;
}

Rational Rational::from_mpq(const mpq_class &value) {
  // Only a zero denominator is refused; the copy is canonicalised, so an unreduced or
  // negative-denominator input is accepted.
  if (sgn(value.get_den()) == 0) {
    zero_divisor();
  }
  mpq_class q = value;
  q.canonicalize();
  return A::take(q.get_mpq_t());
}

BigInt Rational::numerator() const {
  if (const auto *s = A::small(*this)) {
    return BigInt(s->num);
  }
  return BigInt::from_mpz(A::big(*this).num);
}

BigInt Rational::denominator() const {
  if (const auto *s = A::small(*this)) {
    return BigInt(s->den);
  }
  return BigInt::from_mpz(A::big(*this).den);
}

int Rational::big_sign() const { return sgn(A::big(*this).num); }

bool Rational::is_integer() const {
  if (const auto *s = A::small(*this)) {
    return s->den == 1;
  }
  return A::big(*this).den == 1;
}

std::optional<std::int64_t> Rational::to_int64() const {
  if (const auto *s = A::small(*this); s && s->den == 1) {
    return s->num;
  }
  if (!is_small() && is_integer()) {
    return numerator().to_int64(); // INT64_MIN is the one whole value held in GMP
  }
  return std::nullopt;
}

mpq_class Rational::to_mpq() const {
  if (const auto *s = A::small(*this)) {
    // A fresh GMP copy in both forms, unlike the borrowed MpqOf views.
    return mpq_class(mpz_from(s->num), mpz_from(s->den));
  }
  return mpq_class(A::big(*this).num, A::big(*this).den);
}

// The operators' paths beyond their inline fast paths: 128-bit
// intermediates for word-sized operands, GMP for the rest.

Rational Rational::add_general(const Rational &a, const Rational &b) {
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    return A::add(*x, *y);
  }
  return A::gmp(a, b, mpq_add);
}

Rational Rational::neg_general(const Rational &a) {
  // Negating an inline value cannot overflow since INT64_MIN is never inline; negating a GMP value
  // keeps its magnitude, so it still does not fit inline.
  if (const auto *x = A::small(a)) {
    return A::make_small(-x->num, x->den);
  }
  Rational r = a;
  mpz_neg(std::get<Rational::Big>(r.rep_).num.get_mpz_t(), A::big(a).num.get_mpz_t());
  return r;
}

Rational Rational::sub_general(const Rational &a, const Rational &b) {
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    // Subtraction reuses add with y's numerator negated, which cannot overflow since it is never
    // INT64_MIN.
    return A::add(*x, A::Small{-y->num, y->den});
  }
  return A::gmp(a, b, mpq_sub);
}

Rational Rational::mul_general(const Rational &a, const Rational &b) {
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    return A::mul(*x, *y);
  }
  return A::gmp(a, b, mpq_mul);
}

Rational Rational::div_general(const Rational &a, const Rational &b) {
  if (b.is_zero()) {
    zero_divisor();
  }
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    // Dividing by an inline value is multiplying by its reciprocal, which is inline again.
    return A::mul(*x, A::reciprocal(*y));
  }
  return A::gmp(a, b, mpq_div);
}

bool Rational::equal_general(const Rational &a, const Rational &b) {
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    return x->num == y->num && x->den == y->den;
  }
  // With one value inline and the other in GMP they cannot be equal, because every value that fits
  // is held inline.
  if (x || y) {
    return false;
  }
  return A::big(a).num == A::big(b).num && A::big(a).den == A::big(b).den;
}

std::strong_ordering Rational::compare_general(const Rational &a, const Rational &b) {
  const auto *x = A::small(a);
  const auto *y = A::small(b);
  if (x && y) {
    // Denominators are positive, so cross-multiplying in 128 bits keeps the order: 1/3 against 2/5
    // compares 5 with 6, giving less.
    return static_cast<i128>(x->num) * y->den <=> static_cast<i128>(y->num) * x->den;
  }
  const int c = mpq_cmp(A::MpqOf(a).get(), A::MpqOf(b).get());
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::ostream &operator<<(std::ostream &out, const Rational &x) {
  return out << rational_to_text(x);
}

// ------------------------------------------------- unlimited arithmetic

namespace {

// Floor or ceiling of a fraction, as an integer.
BigInt floor_or_ceil(const Rational &x, bool ceiling) {
  if (const auto *s = A::small(x)) {
    // C++ division truncates toward zero, so a non-zero remainder moves the quotient by one: -7/2
    // truncates to -3 and floors to -4, while 7/2 truncates to 3 and ceils to 4.
    std::int64_t q = s->num / s->den;
    const std::int64_t r = s->num % s->den;
    if (r != 0 && (ceiling ? s->num > 0 : s->num < 0)) {
      q += ceiling ? 1 : -1;
    }
    return BigInt(q);
  }
  const auto &q = A::big(x);
  mpz_class out;
  if (ceiling) {
    mpz_cdiv_q(out.get_mpz_t(), q.num.get_mpz_t(), q.den.get_mpz_t());
  } else {
    mpz_fdiv_q(out.get_mpz_t(), q.num.get_mpz_t(), q.den.get_mpz_t());
  }
  return BigIntAccess::take(std::move(out));
}

} // namespace

Rational Rational::floor_general(const Rational &x, bool ceiling) {
  return Rational(floor_or_ceil(x, ceiling));
}

BigInt whole_part(const Rational &x) {
  if (const auto *s = A::small(x)) {
    // Truncates toward zero: -7/2 gives -3.
    return BigInt(s->num / s->den);
  }
  const auto &q = A::big(x);
  mpz_class out;
  mpz_tdiv_q(out.get_mpz_t(), q.num.get_mpz_t(), q.den.get_mpz_t());
  return BigIntAccess::take(std::move(out));
}

// ---------------------------------------------- size-limited arithmetic

bool Rational::too_complex_big(const Rational &x) {
  // Only GMP-held values are measured here; the limit applies to numerator and denominator
  // separately.
  const auto &q = A::big(x);
  return mpz_bits(q.num) > max_value_bits || mpz_bits(q.den) > max_value_bits;
}

std::expected<Rational, Diagnostic> within_size_limit(Rational x) {
  if (is_too_complex(x)) {
    return std::unexpected(core::make_diagnostic(core::DiagnosticCode::E_VALUE_TOO_COMPLEX));
  }
  return x;
}

std::expected<Rational, Diagnostic> division_by_zero() {
  return std::unexpected(core::make_diagnostic(core::DiagnosticCode::E_DIVISION_BY_ZERO));
}

// -------------------------------------------------------------- rounding

BigInt round_with_mode(const Rational &x, RoundingMode mode) {
  switch (mode) {
  case RoundingMode::floor:
    return floor_or_ceil(x, false);
  case RoundingMode::ceil:
    return floor_or_ceil(x, true);
  case RoundingMode::half_even:
  case RoundingMode::half_away_from_zero:
    break;
  }
  const BigInt f = floor_or_ceil(x, false);
  // r = x - f in [0, 1); compare 2r with 1, i.e. 2(num - f*den) with den.
  std::strong_ordering half = std::strong_ordering::equal;
  if (const auto *s = A::small(x)) {
    // For an inline x, f fits a word, so num - f * den is exact in 128 bits and lies in [0, den).
    const i128 rem = static_cast<i128>(s->num) - static_cast<i128>(*f.to_int64()) * s->den;
    half = 2 * rem <=> static_cast<i128>(s->den);
  } else {
    const auto &q = A::big(x);
    const mpz_class rem = q.num - f.to_mpz() * q.den;
    const int c = cmp(mpz_class(2 * rem), q.den);
    half = c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  // Ties decide by mode. Example: 5/2 has f = 2 and 2 * rem = 2 equal to den, so half-even gives 2
  // while 7/2 gives 4; with half-away-from-zero, -5/2 has f = -3 and stays -3.
  if (half < 0) {
    return f;
  }
  if (half > 0) {
    return bigint_increment(f);
  }
  if (mode == RoundingMode::half_away_from_zero) {
    return x.sign() > 0 ? bigint_increment(f) : f;
  }
  return f.is_even() ? f : bigint_increment(f);
}

namespace {
// The words shown in traces, in the enumeration's order.
constexpr std::array<std::string_view, 4> mode_displays = {"HalfEven", "HalfAwayFromZero", "Floor",
                                                           "Ceil"};
} // namespace

std::string_view rounding_mode_name(RoundingMode mode) { return enum_name(mode); }

std::optional<RoundingMode> rounding_mode_from_name(std::string_view name) {
  return enum_from_name<RoundingMode>(name);
}

std::string_view rounding_mode_display(RoundingMode mode) {
  const auto index = static_cast<std::size_t>(mode);
  // A value outside the enumerators falls back to the first display word.
  return index < mode_displays.size() ? mode_displays[index] : mode_displays[0];
}

// ----------------------------------------------------- bounded fraction

std::expected<BoundedFraction, Diagnostic> to_bounded_fraction(const Rational &x) {
  // Accepts only positive values up to 10^12 whose reduced denominator is at most
  // max_bounded_denominator; the bound is checked as num <= 10^12 * den in 128 bits, so 10^12
  // itself passes while zero and negatives are refused.
  constexpr std::int64_t max_value = 1'000'000'000'000;
  const auto *s = A::small(x);
  // Anything held in GMP is far outside these bounds.
  if (s != nullptr && s->den <= static_cast<std::int64_t>(max_bounded_denominator) && s->num > 0 &&
      static_cast<i128>(s->num) <= static_cast<i128>(max_value) * s->den) {
    return BoundedFraction{s->num, static_cast<std::uint32_t>(s->den)};
  }
  return std::unexpected(core::make_diagnostic(core::DiagnosticCode::E_OUT_OF_RANGE));
}

// ------------------------------------------------------------ text forms

std::string rational_to_text(const Rational &x) {
  if (const auto *s = A::small(x)) {
    // The sign sits on the numerator ("-5/2"), and a whole number has no "/1".
    return s->den == 1 ? fmt::format("{}", s->num) : fmt::format("{}/{}", s->num, s->den);
  }
  const auto &q = A::big(x);
  return q.den == 1 ? q.num.get_str() : q.num.get_str() + "/" + q.den.get_str();
}

std::optional<Rational> rational_from_text(std::string_view text) {
  // Accepts "n" or "n/d" with an optional "-" only before n; "+5" and "1/-2" are refused, a zero
  // denominator gives nullopt, and "2/4" reads as 1/2.
  const auto slash = text.find('/');
  const std::string_view num = text.substr(0, slash);
  const std::string_view num_digits = num.starts_with('-') ? num.substr(1) : num;
  if (!nonempty_digits(num_digits)) {
    return std::nullopt;
  }
  if (slash == std::string_view::npos) {
    return Rational(*BigInt::from_text(num));
  }
  const std::string_view den = text.substr(slash + 1);
  if (!nonempty_digits(den)) {
    return std::nullopt;
  }
  const BigInt d = *BigInt::from_text(den);
  if (d.is_zero()) {
    return std::nullopt;
  }
  return Rational::from_bigints(*BigInt::from_text(num), d);
}

namespace {
// At most 12 fraction digits are written; a longer or recurring expansion ends with the ellipsis.
constexpr int max_fraction_digits = 12;
constexpr std::string_view ellipsis = "\u2026";
} // namespace

std::string exact_decimal_text(const Rational &x) {
  std::string out;
  // The sign is written first and the digits come from the magnitude. Example: 1/8 gives "0.125",
  // and -1/3 gives "-0.333333333333" followed by the ellipsis.
  if (x.sign() < 0) {
    out += '-';
  }
  if (const auto *s = A::small(x)) {
    const std::uint64_t mag = magnitude(s->num);
    const auto den = static_cast<std::uint64_t>(s->den);
    out += fmt::format("{}", mag / den);
    std::uint64_t rem = mag % den;
    if (rem == 0) {
      return out;
    }
    out += '.';
    for (int i = 0; i < max_fraction_digits && rem != 0; ++i) {
      // rem is below den, which is below 2^63, so rem * 10 can exceed 64 bits; the 128-bit product
      // keeps each digit exact.
      const u128 wide = static_cast<u128>(rem) * 10;
      out += static_cast<char>('0' + static_cast<int>(wide / den));
      rem = static_cast<std::uint64_t>(wide % den);
    }
    if (rem != 0) {
      out += ellipsis;
    }
    return out;
  }
  const auto &q = A::big(x);
  const mpz_class mag = abs(q.num);
  const mpz_class &den = q.den;
  mpz_class quot;
  mpz_class rem;
  mpz_tdiv_qr(quot.get_mpz_t(), rem.get_mpz_t(), mag.get_mpz_t(), den.get_mpz_t());
  out += quot.get_str();
  if (sgn(rem) == 0) {
    return out;
  }
  out += '.';
  for (int i = 0; i < max_fraction_digits && sgn(rem) != 0; ++i) {
    rem *= 10;
    mpz_tdiv_qr(quot.get_mpz_t(), rem.get_mpz_t(), rem.get_mpz_t(), den.get_mpz_t());
    // Each quotient digit is below 10, so get_si is exact.
    out += static_cast<char>('0' + quot.get_si());
  }
  if (sgn(rem) != 0) {
    out += ellipsis;
  }
  return out;
}

std::string format_ratio(std::int64_t numerator, std::uint32_t denominator) {
  // Reduces first: format_ratio(6, 4) gives "3/2".
  return rational_to_text(Rational::from_fraction(numerator, denominator));
}

// Divides by 10^6: 6,500,000 gives "6.5", and 1 gives "0.000001".
std::string nm_to_mm_text(const Rational &x) { return exact_decimal_text(x / Rational(1'000'000)); }

} // namespace tobrek::core::numbers
