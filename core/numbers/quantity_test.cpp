/*
 * Table-driven tests of the number readers. Each row pairs an input with its expected outcome,
 * written as rational_to_text of the accepted value or as the code name of the refusal, so one
 * string comparison covers both paths. Beyond values and codes, the tests check that accepted
 * quantities keep their authored text and dimension, that refusals from parse_decimal and
 * parse_quantity are bare diagnostics, and that parse_value attaches the input as detail.
 */
#include "numbers/quantity.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::numbers {
namespace {

using C = core::DiagnosticCode;

// Either the value as rational_to_text or the code of the refusal.
template <class T> std::string outcome(const std::expected<T, Diagnostic> &r) {
  // if constexpr picks the branch at compile time: parse_decimal yields a bare Rational, the other
  // readers a struct with a value member.
  if (!r) {
    return std::string(code_name(r.error().code));
  }
  if constexpr (std::is_same_v<T, Rational>) {
    return rational_to_text(*r);
  } else {
    return rational_to_text(r->value);
  }
}

// Uses the plain-number limits of 9 integer and 6 fraction digits. Values are compared reduced, so
// "1.50" expects 3/2 and "12.75" expects 51/4.
TEST(ParseDecimal, Grammar) {
  const struct {
    std::string_view text;
    bool allow_minus;
    std::string_view want;
  } cases[] = {
      {"0", false, "0"},
      {"0.5", false, "1/2"},
      {"12", false, "12"},
      {"12.75", false, "51/4"},
      {"1.50", false, "3/2"},
      {"-0", true, "0"},
      {"-2.5", true, "-5/2"},
      {"-2.5", false, "E_SYNTAX"},
      {"", true, "E_SYNTAX"},
      {"-", true, "E_SYNTAX"},
      {".5", true, "E_SYNTAX"},
      {"5.", true, "E_SYNTAX"},
      {"05", true, "E_SYNTAX"},
      {"00", true, "E_SYNTAX"},
      {"-05", true, "E_SYNTAX"},
      {"+5", true, "E_SYNTAX"},
      {"1e3", true, "E_SYNTAX"},
      {"1,5", true, "E_SYNTAX"},
      {"1 000", true, "E_SYNTAX"},
      {" 1", true, "E_SYNTAX"},
      {"1 ", true, "E_SYNTAX"},
      {"1.2.3", true, "E_SYNTAX"},
      {"--1", true, "E_SYNTAX"},
      {"\xd9\xa1", true, "E_SYNTAX"}, // an Arabic-Indic digit is no digit here
      {"999999999", true, "999999999"},
      {"1000000000", true, "E_LITERAL_TOO_LONG"},
      {"0.000001", true, "1/1000000"},
      {"0.0000001", true, "E_LITERAL_TOO_LONG"},
      // The syntax test comes before the digit limits.
      {"0123456789012", true, "E_SYNTAX"},
  };
  for (const auto &c : cases) {
    // The streamed text names the failing input in the test output.
    EXPECT_EQ(outcome(parse_decimal(c.text, c.allow_minus, 9, 6)), c.want) << "'" << c.text << "'";
  }
  const auto refused = parse_decimal("x", true, 9, 6);
  ASSERT_FALSE(refused);
  // A refusal is the bare diagnostic of its code, with no details attached.
  EXPECT_EQ(refused.error(), core::make_diagnostic(C::E_SYNTAX));
}

// Expected values are in nanometres or square nanometres: "6mm" is 6 * 10^6, "0.25m2" is 1/4 *
// 10^18. "999999999mm" is within the digit limit, but 999,999,999 * 10^6 exceeds 10^12, so it is
// out of range even with non-positive values allowed. "6cm" is E_SYNTAX because it ends in "m",
// leaving "6c" as the number, while "6MM" and "6in" match no suffix and end in a letter.
TEST(ParseQuantity, UnitsDimensionsAndRanges) {
  const struct {
    std::string_view text;
    Dim expected;
    bool allow_non_positive;
    std::string_view want;
  } cases[] = {
      {"6mm", Dim::length, false, "6000000"},
      {"6.5m", Dim::length, false, "6500000000"},
      {"0.000001mm", Dim::length, false, "1"},
      {"0.000000001m", Dim::length, false, "1"},
      {"0.0000001mm", Dim::length, false, "E_LITERAL_TOO_LONG"},
      {"1000000mm", Dim::length, false, "1000000000000"},
      {"1000m", Dim::length, false, "1000000000000"},
      {"1000001mm", Dim::length, false, "E_OUT_OF_RANGE"},
      {"999999999mm", Dim::length, true, "E_OUT_OF_RANGE"},
      {"-1000001mm", Dim::length, true, "E_OUT_OF_RANGE"},
      {"0mm", Dim::length, false, "E_OUT_OF_RANGE"},
      {"-5mm", Dim::length, false, "E_OUT_OF_RANGE"},
      {"-5mm", Dim::length, true, "-5000000"},
      {"0mm", Dim::length, true, "0"},
      {"6 mm", Dim::length, false, "E_SYNTAX"},
      {"6MM", Dim::length, false, "E_STRUCTURE"},
      {"6in", Dim::length, false, "E_STRUCTURE"},
      {"6,5in", Dim::length, false, "E_STRUCTURE"},
      {"6", Dim::length, false, "E_STRUCTURE"},
      {"", Dim::length, false, "E_STRUCTURE"},
      {"6cm", Dim::length, false, "E_SYNTAX"},
      {"6mm2", Dim::length, false, "E_UNIT_DIM_MISMATCH"},
      {"6m2", Dim::length, false, "E_UNIT_DIM_MISMATCH"},
      {"06mm", Dim::length, false, "E_SYNTAX"},
      {"6.mm", Dim::length, false, "E_SYNTAX"},
      {"mm", Dim::length, false, "E_SYNTAX"},
      {"m", Dim::length, false, "E_SYNTAX"},
      {"+6mm", Dim::length, false, "E_SYNTAX"},
      {"0.25m2", Dim::area, false, "250000000000000000"},
      {"1mm2", Dim::area, false, "1000000000000"},
      {"999999999999mm2", Dim::area, false, "999999999999000000000000"},
      {"0.000000000001m2", Dim::area, false, "1000000"},
      {"1.0000001mm2", Dim::area, false, "E_LITERAL_TOO_LONG"},
      {"6mm", Dim::area, false, "E_UNIT_DIM_MISMATCH"},
      {"6", Dim::area, false, "E_STRUCTURE"},
      {"2.5", Dim::dimensionless, false, "5/2"},
      {"1234567890", Dim::dimensionless, false, "E_LITERAL_TOO_LONG"},
      {"0123", Dim::dimensionless, false, "E_SYNTAX"},
      {"0123456789012", Dim::dimensionless, false, "E_SYNTAX"},
      {"3mm", Dim::dimensionless, false, "E_UNIT_DIM_MISMATCH"},
      {"3x", Dim::dimensionless, false, "E_STRUCTURE"},
      {"0", Dim::dimensionless, false, "E_OUT_OF_RANGE"},
      {"-3", Dim::dimensionless, true, "-3"},
      {"", Dim::dimensionless, true, "E_SYNTAX"},
      {"1", Dim::boolean, true, "E_STRUCTURE"},
      {"1mm", Dim::boolean, true, "E_STRUCTURE"},
  };
  for (const auto &c : cases) {
    const auto got = parse_quantity(c.text, c.expected, c.allow_non_positive);
    EXPECT_EQ(outcome(got), c.want) << "'" << c.text << "' as " << dim_name(c.expected);
    if (got) {
      EXPECT_EQ(got->authored, c.text);
    } else {
      // A refusal must equal the plain diagnostic of its own code, so any details or path would
      // fail the comparison.
      EXPECT_EQ(got.error(), core::make_diagnostic(got.error().code)) << "details or path";
    }
  }
}

TEST(ParseQuantity, KeepsTheAuthoredTextAndUnitDimension) {
  // The trailing zero stays in the authored text while the value is 6.5 * 10^6.
  const auto q = parse_quantity("6.50mm", Dim::length, false);
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, (Quantity{"6.50mm", Rational(6'500'000), Dim::length}));
  const auto a = parse_quantity("0.25m2", Dim::area, true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dim, Dim::area);
}

// Each limit is inclusive: the limit itself passes and a third above it fails. Negative values are
// bounded by the same magnitude, zero passes only when non-positive values are allowed, and a
// positive fraction below one is a valid length.
TEST(CheckQuantityRange, LimitsPerDimension) {
  const auto code = [](const Rational &v, Dim d, bool allow) {
    const auto r = check_quantity_range(v, d, allow);
    return r ? std::string("ok") : std::string(code_name(r.error().code));
  };
  const Rational e12(1'000'000'000'000);
  // 10^24 exceeds 64 bits, so the area cases run on values held in GMP.
  const Rational e24 = e12 * e12;
  const Rational e9(1'000'000'000);
  const Rational tiny = Rational::from_fraction(1, 3);
  EXPECT_EQ(code(e12, Dim::length, false), "ok");
  EXPECT_EQ(code(e12 + tiny, Dim::length, false), "E_OUT_OF_RANGE");
  EXPECT_EQ(code(-e12, Dim::length, true), "ok");
  EXPECT_EQ(code(-e12 - tiny, Dim::length, true), "E_OUT_OF_RANGE");
  EXPECT_EQ(code(e24, Dim::area, false), "ok");
  EXPECT_EQ(code(e24 + tiny, Dim::area, false), "E_OUT_OF_RANGE");
  EXPECT_EQ(code(e9, Dim::dimensionless, false), "ok");
  EXPECT_EQ(code(e9 + tiny, Dim::dimensionless, true), "E_OUT_OF_RANGE");
  EXPECT_EQ(code(Rational(), Dim::dimensionless, false), "E_OUT_OF_RANGE");
  EXPECT_EQ(code(Rational(), Dim::dimensionless, true), "ok");
  EXPECT_EQ(code(tiny, Dim::length, false), "ok");
  EXPECT_EQ(code(Rational(1), Dim::boolean, true), "E_STRUCTURE");
}

// The integer test precedes the range test, so "-0.5" reports E_COUNT_NOT_INTEGER; "three" ends in
// a letter and "3mm" carries a length unit, so both fail before any digits are read.
TEST(ParseCount, WholeCountsUpToAMillion) {
  const struct {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"3", "3"},
      {"2.0", "2"},
      {"0", "0"},
      {"1000000", "1000000"},
      {"2.5", "E_COUNT_NOT_INTEGER"},
      {"-1", "E_OUT_OF_RANGE"},
      {"1000001", "E_OUT_OF_RANGE"},
      {"-0.5", "E_COUNT_NOT_INTEGER"},
      {"3mm", "E_UNIT_DIM_MISMATCH"},
      {"three", "E_STRUCTURE"},
      {"", "E_SYNTAX"},
      {"03", "E_SYNTAX"},
  };
  for (const auto &c : cases) {
    const auto got = parse_count(c.text);
    EXPECT_EQ(outcome(got), c.want) << "'" << c.text << "'";
    if (got) {
      EXPECT_EQ(got->dim, Dim::dimensionless);
      EXPECT_EQ(got->authored, c.text);
    }
  }
}

TEST(ParseValue, AnglesStrictlyBetweenZeroAnd180) {
  // The outer two are the smallest and largest values that six fraction digits allow inside the
  // open interval.
  for (const std::string_view ok : {"90", "45.5", "179.999999", "0.000001"}) {
    const auto got = parse_value(ok);
    ASSERT_TRUE(got) << ok;
    EXPECT_EQ(got->authored, ok);
  }
  EXPECT_EQ(parse_value("45.5")->value, Rational::from_fraction(91, 2));
  for (const std::string_view bad :
       {"0", "180", "-45", "90\xc2\xb0", "90deg", "", "179.9999999", "1000000000", "045", " 90"}) {
    const auto got = parse_value(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(),
              core::with_detail(core::make_diagnostic(C::E_INVALID_ANGLE), "value", bad))
        << bad;
  }
}

// Names read back to the same enumerator, and the lookup is case-sensitive.
TEST(Dim, NamesReadBack) {
  for (const auto d : {Dim::length, Dim::area, Dim::dimensionless, Dim::boolean}) {
    EXPECT_EQ(dim_from_name(dim_name(d)), d);
  }
  EXPECT_EQ(dim_name(Dim::dimensionless), "dimensionless");
  EXPECT_EQ(dim_from_name("Length"), std::nullopt);
}

} // namespace
} // namespace tobrek::core::numbers
