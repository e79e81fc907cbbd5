/*
 * Tests a rational number type that keeps values in lowest terms with a positive denominator. The
 * checks cover parsing, canonical text, exact arithmetic, ordering, floor, ceil, rounding and
 * decimal output. The type holds a value inline when both parts fit a signed word, and in GMP
 * otherwise. Randomised loops compare every operator with `mpq_class` and check which form each
 * result lands in. Further tests hold the checked operations to a 256-bit size limit and check the
 * conversions to bounded fractions and decimal text. The helpers `q`, `big`, `ones` and `pow2`
 * build operands from text, so case tables can name values far beyond a machine word.
 */
#include "numbers/rational.hpp"

#include <numeric>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tobrek::core::numbers {
namespace {

// Throws `std::invalid_argument` with the offending text when parsing fails, so a malformed
// literal in a case table aborts its test with a visible message.
Rational q(std::string_view text) {
  auto r = rational_from_text(text);
  if (!r) {
    throw std::invalid_argument(std::string(text));
  }
  return *r;
}

// Every call in this file passes a well-formed integer literal.
BigInt big(std::string_view text) { return *BigInt::from_text(text); }

// 2^bits - 1 as text, for values at the size limit.
std::string ones(unsigned bits) {
  mpz_class v = 1;
  v <<= bits;
  v -= 1;
  return v.get_str();
}

// Gives 2^bits as decimal text, for example `pow2(3)` is "8". It pairs with `ones` to build values
// one step above and exactly at a bit limit.
std::string pow2(unsigned bits) {
  mpz_class v = 1;
  v <<= bits;
  return v.get_str();
}

// Each input is parsed and printed back in canonical form. The sign moves to the numerator, the
// gcd is divided out, and a denominator of 1 is dropped. For example "-6/4" has gcd 2 and becomes
// "-3/2".
TEST(Rational, KeepsLowestTermsWithPositiveDenominator) {
  const struct {
    std::string_view in;
    std::string_view text;
  } cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"0/7", "0"},
      {"-6/4", "-3/2"},
      {"10/5", "2"},
      {"6000000", "6000000"},
      {"-12", "-12"},
      {"1/3", "1/3"},
      {"-5/2", "-5/2"},
      {"9223372036854775807/9223372036854775807", "1"},
      // Parts of a machine word and beyond: the same canonical form.
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616/2", "9223372036854775808"},
      {"340282366920938463463374607431768211456/340282366920938463463374607431768211457",
       "340282366920938463463374607431768211456/340282366920938463463374607431768211457"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(rational_to_text(q(c.in)), c.text) << c.in;
  }
  // `from_fraction` reduces and signs its result like the parser does. `INT64_MIN/2` is -2^62,
  // which still fits a word. A denominator of `UINT64_MAX` is above `INT64_MAX` but must survive
  // intact.
  EXPECT_EQ(Rational::from_fraction(-3, 6), q("-1/2"));
  EXPECT_EQ(Rational::from_fraction(INT64_MIN, 2), q("-4611686018427387904"));
  EXPECT_EQ(Rational::from_fraction(1, UINT64_MAX).denominator(), big("18446744073709551615"));
  EXPECT_EQ(Rational::from_bigints(big("4"), big("-6")), q("-2/3"));
  // All 128 bits set gives 2^128-1. `1<<64` is the first value no 64-bit word holds.
  EXPECT_EQ(Rational::from_uint128(~uint128{0}), q("340282366920938463463374607431768211455"));
  EXPECT_EQ(Rational::from_uint128(uint128{1} << 64), q("18446744073709551616"));
  EXPECT_TRUE(Rational::from_uint128(9'223'372'036'854'775'807).is_small());
}

// Only an optional leading minus, decimal digits and an optional "/" followed by a positive
// digit-only denominator are accepted. Plus signs, spaces, points, hex, extra slashes and zero or
// signed denominators all give `nullopt`.
TEST(Rational, ReadsOnlyIntegerAndFractionTexts) {
  for (const std::string_view bad :
       {"", "-", "1/", "/2", "1/0", "1/-2", "+1", "1.5", " 1", "1 ", "1/2/3", "0x10", "--1"}) {
    EXPECT_EQ(rational_from_text(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(BigInt::from_text("12a"), std::nullopt);
}

// The inline range is symmetric. 2^63 and -2^63 both fall outside it, even though `int64` can hold
// -2^63.
TEST(Rational, SmallValuesStayInline) {
  EXPECT_TRUE(q("1000000000000").is_small());
  EXPECT_TRUE((q("1000000000000/3") + q("7/2")).is_small());
  EXPECT_TRUE(q("9223372036854775807").is_small());
  EXPECT_FALSE(q("9223372036854775808").is_small());
  EXPECT_FALSE(q("-9223372036854775808").is_small());
  // A big intermediate that reduces back to a word goes back inline.
  const Rational huge = q("9223372036854775807") * q("9223372036854775807");
  EXPECT_FALSE(huge.is_small());
  EXPECT_TRUE((huge / q("9223372036854775807")).is_small());
  EXPECT_TRUE((huge - huge + q("1/2")).is_small());
}

// Each row gives a, b and the exact lowest-terms texts of a+b, a-b, a*b and a/b. For example,
// 10^12 * 1/2^20 = 5^12*2^12/2^20 = 5^12/2^8 = 244140625/256.
TEST(Rational, UnlimitedArithmetic) {
  const struct {
    std::string_view a, b, sum, diff, prod, quot;
  } cases[] = {
      {"1/2", "1/3", "5/6", "1/6", "1/6", "3/2"},
      {"-7/2", "7/2", "0", "-7", "-49/4", "-1"},
      {"0", "5", "5", "-5", "0", "0"},
      {"1000000000000", "1/1048576", "1048576000000000001/1048576", "1048575999999999999/1048576",
       "244140625/256", "1048576000000000000"},
      // Cross products beyond 64 bits that reduce back to a word.
      {"9223372036854775807/2", "1/2", "4611686018427387904", "4611686018427387903",
       "9223372036854775807/4", "9223372036854775807"},
      {"9223372036854775807", "9223372036854775807", "18446744073709551614", "0",
       "85070591730234615847396907784232501249", "1"},
      {"-9223372036854775807", "-1", "-9223372036854775808", "-9223372036854775806",
       "9223372036854775807", "9223372036854775807"},
      {"1/9223372036854775807", "1/9223372036854775806",
       "18446744073709551613/85070591730234615838173535747377725442",
       "-1/85070591730234615838173535747377725442", "1/85070591730234615838173535747377725442",
       "9223372036854775806/9223372036854775807"},
  };
  for (const auto &c : cases) {
    const Rational a = q(c.a);
    const Rational b = q(c.b);
    EXPECT_EQ(rational_to_text(a + b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(rational_to_text(a - b), c.diff) << c.a << " - " << c.b;
    EXPECT_EQ(rational_to_text(a * b), c.prod) << c.a << " * " << c.b;
    EXPECT_EQ(rational_to_text(a / b), c.quot) << c.a << " / " << c.b;
  }
  // A zero divisor throws `std::domain_error`, both in `/` and in `from_fraction`'s denominator.
  EXPECT_THROW((void)(q("1") / Rational()), std::domain_error);
  EXPECT_THROW((void)Rational::from_fraction(1, 0), std::domain_error);
}

// The inline path must agree with GMP on values spread over the whole word,
// where the cross products overflow 64 bits.
TEST(Rational, InlinePathAgreesWithGmp) {
  // A fixed seed makes every generated failure reproducible.
  std::mt19937_64 gen(20261214);
  // Picks one of four buckets with equal odds: within ±1000, within ±10^12, one of the five values
  // up to `INT64_MAX`, or any 63-bit magnitude with a random sign. `gen()>>1` is at most 2^63-1,
  // so `INT64_MIN` is never produced.
  const auto pick = [&gen]() -> std::int64_t {
    switch (gen() % 4) {
    case 0:
      return static_cast<std::int64_t>(gen() % 2001) - 1000;
    case 1:
      return static_cast<std::int64_t>(gen() % 2'000'000'000'001) - 1'000'000'000'000;
    case 2:
      return INT64_MAX - static_cast<std::int64_t>(gen() % 5);
    default:
      return static_cast<std::int64_t>(gen() >> 1) * ((gen() & 1) ? 1 : -1);
    }
  };
  // Turns a pick into a positive denominator. Zero becomes 1, and a negative d becomes -(d+1)+1 in
  // unsigned arithmetic. For example d=-5 gives 4+1=5, which avoids negating a value that may be
  // the word minimum.
  const auto den = [&]() -> std::uint64_t {
    const std::int64_t d = pick();
    return d == 0
               ? 1
               : (d < 0 ? static_cast<std::uint64_t>(-(d + 1)) + 1 : static_cast<std::uint64_t>(d));
  };
  // Each of the 20000 rounds builds two random fractions. It asserts that every operator, `<`,
  // `==`, the text form and floor match GMP exactly. `ASSERT` stops at the first mismatch, so one
  // bad case does not flood the log.
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t an = pick();
    const std::uint64_t ad = den();
    const std::int64_t bn = pick();
    const std::uint64_t bd = den();
    const Rational a = Rational::from_fraction(an, ad);
    const Rational b = Rational::from_fraction(bn, bd);
    const mpq_class ga = a.to_mpq();
    const mpq_class gb = b.to_mpq();
    ASSERT_EQ((a + b).to_mpq(), mpq_class(ga + gb)) << a << " + " << b;
    ASSERT_EQ((a - b).to_mpq(), mpq_class(ga - gb)) << a << " - " << b;
    ASSERT_EQ((a * b).to_mpq(), mpq_class(ga * gb)) << a << " * " << b;
    // Division is skipped for a zero divisor, because `Rational` throws there.
    if (!b.is_zero()) {
      ASSERT_EQ((a / b).to_mpq(), mpq_class(ga / gb)) << a << " / " << b;
    }
    ASSERT_EQ(a < b, ga < gb) << a << " < " << b;
    ASSERT_EQ(a == b, ga == gb) << a << " == " << b;
    ASSERT_EQ(rational_to_text(a), ga.get_str()) << a;
    // The GMP `/` on integers truncates toward zero, so 1 is subtracted when the remainder is
    // negative. For -7/2, truncation gives -3 with remainder -1, so the floor is -4.
    ASSERT_EQ(round_with_mode(a, RoundingMode::floor).to_mpz(),
              mpz_class(ga.get_num() / ga.get_den() - ((ga.get_num() % ga.get_den() < 0) ? 1 : 0)))
        << a;
  }
}

// `Rational::gcd` must match `std::gcd` on all 19x19 ordered pairs. This includes zero operands,
// where gcd(0,0) is 0, and values just below 2^63.
TEST(Rational, GcdOfWords) {
  const std::uint64_t max = INT64_MAX;
  const std::uint64_t values[] = {0,
                                  1,
                                  2,
                                  3,
                                  4,
                                  6,
                                  8,
                                  12,
                                  24,
                                  1u << 20,
                                  3 << 20,
                                  1000000007,
                                  999999999989,
                                  1ull << 62,
                                  (1ull << 62) + 2,
                                  max - 1,
                                  max,
                                  max / 3 * 3,
                                  600000000000};
  for (const std::uint64_t a : values)
    for (const std::uint64_t b : values)
      EXPECT_EQ(Rational::gcd(a, b), std::gcd(a, b)) << a << ", " << b;
}

// Every operator and compound assignment against GMP, on the denominators
// formulas make (powers of two, thirds, their products) and on values at the
// edges of a word, where results leave the inline form and come back.
TEST(Rational, WordPathsAgreeWithGmpAcrossTheWordEdges) {
  const std::int64_t max = INT64_MAX;
  const std::int64_t nums[] = {0,
                               1,
                               -1,
                               2,
                               3,
                               7,
                               -8,
                               1'000'000'000'000,
                               -999'999'999'999,
                               max,
                               -max,
                               max - 1,
                               -(max - 1),
                               max / 2,
                               -(max / 2) - 1,
                               std::int64_t{1} << 62,
                               -(std::int64_t{1} << 62),
                               3037000499,
                               -3037000500};
  const std::uint64_t dens[] = {1,          2,
                                3,          4,
                                6,          8,
                                12,         16,
                                24,         1u << 20,
                                3u << 20,   4294967296,
                                4294967295, std::uint64_t{1} << 62,
                                INT64_MAX,  INT64_MAX - 1};
  std::mt19937_64 gen(28);
  // Takes a listed numerator or, one time in three, a random one, then a listed denominator. The
  // random 63-bit difference lies in ±(2^63-1), so it never equals `INT64_MIN`.
  const auto value = [&]() {
    std::int64_t n = nums[gen() % std::size(nums)];
    if (gen() % 3 == 0) // lengths of any size, and any word
      n = gen() % 2 == 0
              ? static_cast<std::int64_t>(gen() % 2'000'000'000'001) - 1'000'000'000'000
              : static_cast<std::int64_t>(gen() >> 1) - static_cast<std::int64_t>(gen() >> 1);
    return Rational::from_fraction(n, dens[gen() % std::size(dens)]);
  };
  const mpz_class word_max = mpz_class(static_cast<long>(max));
  // Asserts the exact value and also the storage form of each result. Both failure messages name
  // the operands and the operation.
  const auto check = [&](const Rational &r, const mpq_class &expected, const char *what,
                         const Rational &a, const Rational &b) {
    ASSERT_EQ(r.to_mpq(), expected) << a << what << b;
    // Inline exactly when both parts fit a word without its lowest value.
    const bool fits = abs(expected.get_num()) <= word_max && expected.get_den() <= word_max;
    ASSERT_EQ(r.is_small(), fits) << a << what << b;
  };
  // Results of exactly -2^63 over a denominator, by each path of + and *:
  // held in GMP, since the inline numerator excludes it.
  const struct {
    std::string_view a, b;
  } edges[] = {
      {"-1844674407370955161/3", "-1/5"}, {"-3074457345618258602", "-2/3"},
      {"-9223372036854775807/3", "-1/3"}, {"-9223372036854775807", "-1"},
      {"-4611686018427387904/3", "2"},    {"9223372036854775807/2", "-9223372036854775807/2"},
  };
  // Each edge pair goes through both `+` and `*`, so the paths that produce the excluded numerator
  // are all tested, along with the other result of each pair.
  for (const auto &e : edges) {
    const Rational a = q(e.a);
    const Rational b = q(e.b);
    check(a + b, a.to_mpq() + b.to_mpq(), " + ", a, b);
    check(a * b, a.to_mpq() * b.to_mpq(), " * ", a, b);
  }
  for (int i = 0; i < 40000; ++i) {
    Rational a = value();
    const Rational b = value();
    if (i % 5 == 0) // a value held in GMP, sometimes one that returns inline
      a = a * Rational(max) * Rational(gen() % 2 == 0 ? 2 : 1) + value();
    const mpq_class x = a.to_mpq();
    const mpq_class y = b.to_mpq();
    check(a + b, x + y, " + ", a, b);
    check(a - b, x - y, " - ", a, b);
    check(a * b, x * y, " * ", a, b);
    check(-a, mpq_class(-x), " neg ", a, b);
    // Each compound operator starts from its own copy of `a`. `twice += twice` passes the same
    // object as target and operand, so an implementation that overwrites its left side before
    // reading the right would fail here.
    Rational sum = a, diff = a, prod = a, twice = a;
    sum += b;
    diff -= b;
    prod *= b;
    twice += twice;
    check(sum, x + y, " += ", a, b);
    check(diff, x - y, " -= ", a, b);
    check(prod, x * y, " *= ", a, b);
    check(twice, x + x, " += itself ", a, b);
    if (!b.is_zero()) {
      check(a / b, x / y, " / ", a, b);
      Rational quot = a;
      quot /= b;
      check(quot, x / y, " /= ", a, b);
    }
    // `cmp` returns only a sign-bearing int, so comparing it with 0 turns it into an ordering that
    // matches the `<=>` result.
    ASSERT_EQ(a <=> b, cmp(x, y) <=> 0) << a << " <=> " << b;
    ASSERT_EQ(a == b, x == y) << a << " == " << b;
    mpz_class floor, ceil;
    // `mpz_fdiv_q` rounds toward minus infinity and `mpz_cdiv_q` toward plus infinity. They give
    // the references for floor and ceil, whose storage form is checked too.
    mpz_fdiv_q(floor.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    mpz_cdiv_q(ceil.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    check(rational_floor(a), mpq_class(floor), " floor ", a, b);
    check(rational_ceil(a), mpq_class(ceil), " ceil ", a, b);
  }
}

// The size-limited forms agree with the unlimited ones below the limit and
// refuse just above it, whichever form the operands are held in.
TEST(Rational, CheckedArithmeticAgreesWithUnlimitedAtTheLimit) {
  // The operands straddle the 256-bit limit. `ones(256)` is the largest 256-bit magnitude, while
  // `pow2(256)` and `1/pow2(256)` need 257 bits in one part.
  const std::string operands[] = {"0",
                                  "1",
                                  "-1",
                                  "1/2",
                                  "-7/3",
                                  "9223372036854775807",
                                  "-9223372036854775807",
                                  "1/9223372036854775807",
                                  "-9223372036854775808",
                                  pow2(128),
                                  "1/" + pow2(128),
                                  ones(255),
                                  ones(256),
                                  "-" + ones(256),
                                  pow2(256),
                                  "1/" + ones(256),
                                  ones(256) + "/" + pow2(255)};
  // Builds the expected checked result from the unlimited one: the value itself, or
  // `E_VALUE_TOO_COMPLEX` when `is_too_complex` holds. The checked operations must match this
  // including the error.
  const auto limited = [](const Rational &r) -> std::expected<Rational, Diagnostic> {
    if (is_too_complex(r))
      return std::unexpected(core::make_diagnostic(DiagnosticCode::E_VALUE_TOO_COMPLEX));
    return r;
  };
  for (const std::string &a_text : operands) {
    for (const std::string &b_text : operands) {
      const Rational a = q(a_text);
      const Rational b = q(b_text);
      EXPECT_EQ(checked_add(a, b), limited(a + b)) << a << " + " << b;
      EXPECT_EQ(checked_sub(a, b), limited(a - b)) << a << " - " << b;
      EXPECT_EQ(checked_mul(a, b), limited(a * b)) << a << " * " << b;
      // A zero divisor must yield `E_DIVISION_BY_ZERO` rather than throw.
      if (b.is_zero())
        EXPECT_EQ(checked_div(a, b),
                  std::unexpected(core::make_diagnostic(DiagnosticCode::E_DIVISION_BY_ZERO)));
      else
        EXPECT_EQ(checked_div(a, b), limited(a / b)) << a << " / " << b;
    }
  }
}

// Ordering goes by value across signs and sizes. Two spellings of one value, 2/4 and 1/2, compare
// equal.
TEST(Rational, ComparesByValue) {
  EXPECT_LT(q("-1/2"), q("-1/3"));
  EXPECT_LT(q("1/3"), q("1/2"));
  EXPECT_EQ(rational_compare(q("2/4"), q("1/2")), std::strong_ordering::equal);
  EXPECT_GT(q("340282366920938463463374607431768211456"), q("9223372036854775807"));
  EXPECT_LT(q("-340282366920938463463374607431768211456"), q("-9223372036854775807"));
  EXPECT_GT(q("1/3"), q("1/340282366920938463463374607431768211456"));
}

// `whole_part` truncates toward zero while floor rounds down. So -7/2 has floor -4 but whole part
// -3, and -1/3 has whole part 0. The last row is -(2^127+1/2): floor -(2^127+1), ceil and whole
// part -2^127.
TEST(Rational, FloorCeilAndWholePart) {
  const struct {
    std::string_view x, floor, ceil, whole;
  } cases[] = {
      {"-7/2", "-4", "-3", "-3"},
      {"7/2", "3", "4", "3"},
      {"5", "5", "5", "5"},
      {"-5", "-5", "-5", "-5"},
      {"0", "0", "0", "0"},
      {"-1/3", "-1", "0", "0"},
      {"-340282366920938463463374607431768211457/2", "-170141183460469231731687303715884105729",
       "-170141183460469231731687303715884105728", "-170141183460469231731687303715884105728"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(rational_to_text(rational_floor(q(c.x))), c.floor) << c.x;
    EXPECT_EQ(rational_to_text(rational_ceil(q(c.x))), c.ceil) << c.x;
    EXPECT_EQ(whole_part(q(c.x)).to_text(), c.whole) << c.x;
  }
  // The increment must carry past `INT64_MAX` into a wider value, and bring -1 up to zero.
  EXPECT_EQ(bigint_increment(big("9223372036854775807")).to_text(), "9223372036854775808");
  EXPECT_EQ(bigint_increment(big("-1")).to_text(), "0");
}

// `bit_size` counts the bits of the magnitude and ignores the sign, so 256 and -256 need 9. -2^63
// needs 64 and zero needs none.
TEST(Rational, BitSizeOfZeroIsZero) {
  const struct {
    std::string_view n;
    std::size_t bits;
  } cases[] = {{"0", 0},
               {"1", 1},
               {"-1", 1},
               {"255", 8},
               {"256", 9},
               {"-256", 9},
               {"9223372036854775807", 63},
               {"-9223372036854775808", 64},
               {"18446744073709551616", 65}};
  for (const auto &c : cases) {
    EXPECT_EQ(bit_size(big(c.n)), c.bits) << c.n;
  }
}

// The limit is 256 bits per part. 2^256-1 passes unchanged, but adding 1 gives 2^256, which needs
// 257 bits.
TEST(Rational, CheckedArithmeticRefusesResultsOver256Bits) {
  const Rational max = q(ones(256));
  const auto code = [](const std::expected<Rational, Diagnostic> &r) {
    return r ? std::optional<DiagnosticCode>() : std::optional(r.error().code);
  };
  EXPECT_EQ(checked_add(max, Rational()), max);
  EXPECT_EQ(code(checked_add(max, Rational(1))), DiagnosticCode::E_VALUE_TOO_COMPLEX);
  EXPECT_EQ(code(checked_sub(-max, Rational(1))), DiagnosticCode::E_VALUE_TOO_COMPLEX);
  EXPECT_EQ(checked_sub(max, Rational(1)), q(ones(256)) - Rational(1));
  // Only the result counts: huge operands whose result is small pass.
  EXPECT_EQ(checked_sub(q(pow2(300)), q(pow2(300))), Rational());
  // A reduced denominator of 257 bits fails even with numerator 1.
  const Rational half_limit = q("1/" + pow2(128));
  EXPECT_EQ(code(checked_mul(half_limit, half_limit)), DiagnosticCode::E_VALUE_TOO_COMPLEX);
  EXPECT_EQ(code(checked_mul(half_limit, q("1/" + pow2(127)))), std::nullopt);
  // The reciprocal of 2^256 has a 257-bit denominator, while the reciprocal of 2^256-1 stays
  // within 256 bits.
  EXPECT_EQ(code(checked_div(Rational(1), q(pow2(256)))), DiagnosticCode::E_VALUE_TOO_COMPLEX);
  EXPECT_EQ(code(checked_div(Rational(1), q(ones(256)))), std::nullopt);
  // A zero divisor is reported as an error value for a zero, a small and a limit-size dividend
  // alike.
  for (const Rational &x : {Rational(), Rational(5), max}) {
    const auto r = checked_div(x, Rational());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), core::make_diagnostic(DiagnosticCode::E_DIVISION_BY_ZERO));
  }
  // The refusal carries its code only.
  EXPECT_EQ(checked_add(max, Rational(1)).error(),
            core::make_diagnostic(DiagnosticCode::E_VALUE_TOO_COMPLEX));
}

// With `half_even` an exact tie goes to the even neighbour (5/2 to 2, 7/2 to 4), and
// `half_away_from_zero` sends it outward (5/2 to 3). Non-ties such as 7/3 go to the nearest
// integer. In the last row, 2^63-1/2 ties between 2^63-1 and 2^63, and the even 2^63 exceeds a
// signed word.
TEST(Rational, RoundWithMode) {
  using M = RoundingMode;
  const struct {
    std::string_view x;
    M mode;
    std::string_view want;
  } cases[] = {
      {"1/2", M::half_even, "0"},
      {"3/2", M::half_even, "2"},
      {"5/2", M::half_even, "2"},
      {"7/2", M::half_even, "4"},
      {"-1/2", M::half_even, "0"},
      {"-3/2", M::half_even, "-2"},
      {"-5/2", M::half_even, "-2"},
      {"-7/2", M::half_even, "-4"},
      {"1/2", M::half_away_from_zero, "1"},
      {"-1/2", M::half_away_from_zero, "-1"},
      {"5/2", M::half_away_from_zero, "3"},
      {"-5/2", M::half_away_from_zero, "-3"},
      {"7/3", M::half_even, "2"},
      {"8/3", M::half_even, "3"},
      {"7/3", M::half_away_from_zero, "2"},
      {"8/3", M::half_away_from_zero, "3"},
      {"-7/3", M::half_even, "-2"},
      {"-8/3", M::half_away_from_zero, "-3"},
      {"7/3", M::floor, "2"},
      {"-7/3", M::floor, "-3"},
      {"7/3", M::ceil, "3"},
      {"-7/3", M::ceil, "-2"},
      {"4", M::half_even, "4"},
      {"4", M::ceil, "4"},
      // Ties beyond a machine word.
      {"340282366920938463463374607431768211457/2", M::half_even,
       "170141183460469231731687303715884105728"},
      {"-340282366920938463463374607431768211459/2", M::half_away_from_zero,
       "-170141183460469231731687303715884105730"},
      {"18446744073709551615/2", M::half_even, "9223372036854775808"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(round_with_mode(q(c.x), c.mode).to_text(), c.want)
        << c.x << " " << rounding_mode_name(c.mode);
  }
  // To an increment: round(x / i) * i.
  const Rational x(1'234'567'891);
  const Rational inc(1'000'000);
  EXPECT_EQ(Rational(round_with_mode(x / inc, M::half_even)) * inc, Rational(1'235'000'000));
  EXPECT_EQ(Rational(round_with_mode(x / inc, M::floor)) * inc, Rational(1'234'000'000));
}

// Every mode's name must parse back to the same mode. The CamelCase display form is not accepted
// as a name.
TEST(Rational, RoundingModeNames) {
  for (const auto m : {RoundingMode::half_even, RoundingMode::half_away_from_zero,
                       RoundingMode::floor, RoundingMode::ceil}) {
    EXPECT_EQ(rounding_mode_from_name(rounding_mode_name(m)), m);
  }
  EXPECT_EQ(rounding_mode_name(RoundingMode::half_away_from_zero), "half_away_from_zero");
  EXPECT_EQ(rounding_mode_display(RoundingMode::half_away_from_zero), "HalfAwayFromZero");
  EXPECT_EQ(rounding_mode_display(RoundingMode::ceil), "Ceil");
  EXPECT_EQ(rounding_mode_from_name("HalfEven"), std::nullopt);
}

// Zero and negative values are refused with `E_OUT_OF_RANGE`, and so are these rows' values above
// 10^12 and the denominators 1048577 and 2^32. 1048576000000000000/1048576 reduces to 10^12/1
// before the check.
TEST(Rational, ToBoundedFraction) {
  const struct {
    std::string_view x;
    std::optional<BoundedFraction> want;
  } cases[] = {
      {"1000000000000", BoundedFraction{1'000'000'000'000, 1}},
      {"2000000000001/2", std::nullopt},
      {"1/1048576", BoundedFraction{1, 1048576}},
      {"1/1048577", std::nullopt},
      {"1048576000000000000/1048576", BoundedFraction{1'000'000'000'000, 1}},
      {"1048575999999999999/1048576", BoundedFraction{1048575999999999999, 1048576}},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"-1/2", std::nullopt},
      {"1/4294967296", std::nullopt},
      {"340282366920938463463374607431768211456", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto got = to_bounded_fraction(q(c.x));
    if (c.want) {
      EXPECT_EQ(got, *c.want) << c.x;
    } else {
      ASSERT_FALSE(got.has_value()) << c.x;
      EXPECT_EQ(got.error(), core::make_diagnostic(DiagnosticCode::E_OUT_OF_RANGE));
    }
  }
}

// Terminating fractions print exactly. Others print 12 fractional digits, truncated rather than
// rounded, followed by an ellipsis, so 2/3 ends in 6, not 7. 1/10^12 fits exactly in 12 places,
// but 1/10^13 shows only zeros and an ellipsis.
TEST(Rational, DecimalTexts) {
  const struct {
    std::string_view x, decimal;
  } cases[] = {
      {"5/2", "2.5"},
      {"-1/8", "-0.125"},
      {"1/3", "0.333333333333\u2026"},
      {"2/3", "0.666666666666\u2026"},
      {"1/10000000000000", "0.000000000000\u2026"},
      {"1/1000000000000", "0.000000000001"},
      {"0", "0"},
      {"-7", "-7"},
      {"-1/3", "-0.333333333333\u2026"},
      {"1/9223372036854775807", "0.000000000000\u2026"},
      {"9223372036854775806/9223372036854775807", "0.999999999999\u2026"},
      {"340282366920938463463374607431768211457/4", "85070591730234615865843651857942052864.25"},
      {"-1/340282366920938463463374607431768211456", "-0.000000000000\u2026"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(exact_decimal_text(q(c.x)), c.decimal) << c.x;
  }
  // The nanometre value is divided by 10^6 and printed the same way. For example 1/3 nm becomes
  // 1/3000000 mm, so the first six decimals are zeros.
  const struct {
    std::string_view nm, mm;
  } lengths[] = {
      {"6500000000", "6500"},
      {"1234567", "1.234567"},
      {"-2500000", "-2.5"},
      {"1/3", "0.000000333333\u2026"},
      {"0", "0"},
      {"1", "0.000001"},
  };
  for (const auto &c : lengths) {
    EXPECT_EQ(nm_to_mm_text(q(c.nm)), c.mm) << c.nm;
  }
  // `format_ratio` reduces a signed pair. `INT64_MIN` over 1 prints in full without overflowing on
  // negation.
  EXPECT_EQ(format_ratio(-3, 6), "-1/2");
  EXPECT_EQ(format_ratio(4, 2), "2");
  EXPECT_EQ(format_ratio(INT64_MIN, 1), "-9223372036854775808");
}

} // namespace
} // namespace tobrek::core::numbers
