/*
 * Tests the two evaluators declared in affine.hpp on formulas compiled by the test helper. The
 * constant table holds one fixed name, joint, and the interval tests add a range table of three
 * inputs. Each table case compiles its text and evaluates from node 0, the root, so the expected
 * value describes the whole expression. A nullopt expectation marks an expression the evaluator
 * must leave without a result.
 */
#include "validate/affine.hpp"

#include <gtest/gtest.h>

#include "validate/testdata/formulas.hpp"

namespace tobrek::core::validate {
namespace {

using testing::compile;
using testing::mm;

// joint is the only fixed name, so every other name in a case text becomes the unknown of an
// affine form, or must come from the range table.
const ConstantTable constants = {{"joint", mm(6)}};

TEST(AffineForm, RewritesLinearSubExpressions) {
  using K = rules::ExpectedKind;
  struct Case {
    std::string text;
    std::optional<AffineForm> expected;
  };
  // "width - width" keeps width as its name with coefficient 0. "other" becomes linear with
  // coefficient 1 because any name outside the constant table becomes the unknown. Two unknowns, a
  // product of unknowns, min and if have no form.
  const std::vector<Case> cases = {
      {"2 * (width + 10mm)", AffineForm::linear("width", Rational(2), mm(20))},
      {"(width - 100mm) / 2", AffineForm::linear("width", Rational::from_fraction(1, 2), mm(-50))},
      {"width - width", AffineForm::linear("width", Rational(0), Rational(0))},
      {"-width + joint", AffineForm::linear("width", Rational(-1), mm(6))},
      {"joint * 3", AffineForm::constant_form(mm(18))},
      {"other", AffineForm::linear("other", Rational(1), Rational(0))},
      {"width * height / 1mm", std::nullopt},
      {"width + height", std::nullopt},
      {"min(width, 2m)", std::nullopt},
      {"if(width > 1m, width, 1m)", std::nullopt},
  };
  for (const Case &c : cases) {
    auto table = compile(c.text, K::length);
    EXPECT_EQ(affine_form(table, 0, constants), c.expected) << c.text;
  }
  // Division by a non-constant or by zero has no form.
  auto ratio = compile("width / height", K::count);
  EXPECT_EQ(affine_form(ratio, 0, constants), std::nullopt);
  auto by_zero = compile("width / (joint - joint)", K::count);
  EXPECT_EQ(affine_form(by_zero, 0, constants), std::nullopt);
  // Node 99 lies outside the compiled table, so there is no node to evaluate.
  EXPECT_EQ(affine_form(by_zero, 99, constants), std::nullopt);
}

TEST(IntervalBounds, BoundsEverySubExpressionSoundly) {
  using K = rules::ExpectedKind;
  const RangeTable ranges = {{"width", {mm(400), mm(2400)}},
                             {"height", {mm(300), mm(2000)}},
                             {"leaves", {Rational(1), Rational(4)}}};
  struct Case {
    std::string text;
    K kind;
    std::optional<Interval> expected;
  };
  // The bounds are sound but not tight. "width - width" treats its two occurrences independently,
  // giving 400 - 2400 = -2000 to 2400 - 400 = 2000 mm rather than 0. ceil(leaves / 2) maps leaves
  // in 1..4 to 1/2..2 and rounds that to 1..2. The divisor width - 500mm spans -100..1900 mm,
  // which contains zero, so that case has no bound.
  const std::vector<Case> cases = {
      {"width - width", K::length, Interval{mm(-2000), mm(2000)}},
      {"min(width, height)", K::length, Interval{mm(300), mm(2000)}},
      {"max(width, height, joint)", K::length, Interval{mm(400), mm(2400)}},
      {"if(width > 1000mm, 10mm, 20mm)", K::length, Interval{mm(10), mm(20)}},
      {"ceil(leaves / 2)", K::count, Interval{Rational(1), Rational(2)}},
      {"floor(leaves / 3)", K::count, Interval{Rational(0), Rational(1)}},
      {"-width * 2", K::length, Interval{mm(-4800), mm(-800)}},
      {"1000mm / (width - 500mm)", K::count, std::nullopt},
      {"other + 1mm", K::length, std::nullopt},
      {"width > 1m", K::boolean, std::nullopt},
  };
  for (const Case &c : cases) {
    auto table = compile(c.text, c.kind);
    EXPECT_EQ(interval_bounds(table, 0, constants, ranges), c.expected) << c.text;
  }
  // With the divisor's range clear of zero, the hull of the four quotients.
  RangeTable clear = ranges;
  // With width from 600 mm the divisor spans 100..1900 mm, and 1000/100 = 10 and 1000/1900 = 10/19
  // are the ends of the hull.
  clear["width"] = {mm(600), mm(2400)};
  auto table = compile("1000mm / (width - 500mm)", K::count);
  EXPECT_EQ(interval_bounds(table, 0, constants, clear),
            (Interval{Rational::from_fraction(10, 19), Rational(10)}));
}

TEST(IntervalBounds, GivesUpInsteadOfGrowingPastTheSizeLimit) {
  // 10^40 squared twice exceeds 256 bits; the evaluation must not fail hard.
  Rational big(1);
  for (int i = 0; i < 40; ++i) {
    big *= Rational(10);
  }
  const ConstantTable huge = {{"joint", big}};
  // With joint at 10^40, the first product already reaches 10^80 and each later product grows
  // further, so both evaluators must return nullopt.
  auto table =
      compile("joint * joint / 1mm * joint / 1mm * joint / 1mm", rules::ExpectedKind::length);
  EXPECT_EQ(interval_bounds(table, 0, huge, {}), std::nullopt);
  EXPECT_EQ(affine_form(table, 0, huge), std::nullopt);
}

} // namespace
} // namespace tobrek::core::validate
