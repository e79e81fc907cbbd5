/*
 * Checks canonical_text against exact expected strings for formulas compiled through the dimension
 * check with a fixed scope, showing that spacing, units, redundant parentheses and comparison side
 * order collapse to one text. A second test writes single subtrees by their pre-order index,
 * probes contains_variable, and shows that an index past the table gives empty text and false.
 */
#include "rules/canonical.hpp"

#include <gtest/gtest.h>

#include "rules/testdata/compile.hpp"

namespace tobrek::core::rules {
namespace {

// w, h: lengths; n: a count; a: an area.
TypedFormula compile(std::string_view text, ExpectedKind kind) {
  // Static, so the scope is built once and shared by every call.
  static const Scope scope = {
      {"w", {std::nullopt, false, Dim::length}},
      {"h", {std::nullopt, false, Dim::length}},
      {"n", {std::nullopt, true, Dim::dimensionless}},
      {"a", {std::nullopt, false, Dim::area}},
  };
  return testing::compile_for_test(text, scope, kind);
}

TEST(CanonicalText, IsByteExact) {
  using K = ExpectedKind;
  // Each case is source text, expected kind and canonical text. "w - 10", "w-10mm" and "(w) -
  // 0.01m" all give "(w-10000000#L)": a unit-less number in a length context is scaled like
  // millimetres. Arithmetic operands are never reordered, so "n * 2" and "2 * n" stay distinct.
  const std::vector<std::tuple<std::string, ExpectedKind, std::string>> cases = {
      {"w - 10", K::length, "(w-10000000#L)"},
      {"w-10mm", K::length, "(w-10000000#L)"},
      {"(w) - 0.01m", K::length, "(w-10000000#L)"},
      {"w > 100", K::boolean, "(w>100000000#L)"},
      {"100 < w", K::boolean, "(w>100000000#L)"},
      {"w >= h", K::boolean, "(h<=w)"},
      {"h == w", K::boolean, "(h==w)"},
      {"w == h", K::boolean, "(h==w)"},
      {"w != h", K::boolean, "(h!=w)"},
      {"min(w, 100)", K::length, "min(w,100000000#L)"},
      {"if(w > 1000, w - 10, w)", K::length, "if((w>1000000000#L),(w-10000000#L),w)"},
      {"-w", K::length, "-(w)"},
      {"ceil(w / 500mm)", K::count, "ceil((w/500000000#L))"},
      {"n * 2", K::count, "(n*2#D)"},
      {"2 * n", K::count, "(2#D*n)"},
      {"w - n * 5", K::length, "(w-(n*5000000#L))"},
      {"w * (2 + 3)", K::length, "(w*5#D)"},
      {"w - 2 * 3", K::length, "(w-6000000#L)"},
      {"w + -5", K::length, "(w+-5000000#L)"},
      {"6mm", K::length, "6000000#L"},
      {"0.006m", K::length, "6000000#L"},
      {"2.5m2", K::area, "2500000000000000000#A"},
      {"1/3 + n", K::count, "(1/3#D+n)"},
      {"(w+h)*n", K::length, "((w+h)*n)"},
      {"ceil(2.5) < 3", K::boolean, "(3#D<3#D)"},
      {"3 > ceil(2.5)", K::boolean, "(3#D>3#D)"}, // equal texts keep their order
      {"floor(2.5) < ceil(2.5)", K::boolean, "(2#D<3#D)"},
      {"ceil(2.5) > floor(2.5)", K::boolean, "(2#D<3#D)"},
      {"12 < ceil(n)", K::boolean, "(ceil(n)>12#D)"},
      {"w * h <= a", K::boolean, "((w*h)<=a)"},
      {"\tw\t+ ( h )", K::length, "(w+h)"},
      {"w", K::length, "w"},
  };
  // The source text is streamed into each failure message to name the failing case.
  for (const auto &[text, kind, expected] : cases) {
    const TypedFormula formula = compile(text, kind);
    EXPECT_EQ(canonical_text(formula), expected) << text;
  }
}

TEST(CanonicalText, WritesAnySubtreeAndFindsVariables) {
  // The pre-order table is 0 if, 1 the comparison, 2 w, 3 1000, 4 the subtraction, 5 w, 6 10, 7
  // the 5. So 4 and 7 are the if's two branches, and 3 and 7 hold no variable.
  const TypedFormula formula = compile("if(w > 1000, w - 10, 5)", ExpectedKind::length);
  EXPECT_EQ(canonical_text(formula, 4), "(w-10000000#L)");
  EXPECT_EQ(canonical_text(formula, 7), "5000000#L");
  EXPECT_TRUE(contains_variable(formula, 0));
  EXPECT_TRUE(contains_variable(formula, 4));
  EXPECT_FALSE(contains_variable(formula, 3));
  EXPECT_FALSE(contains_variable(formula, 7));
  // An index outside the table writes nothing.
  EXPECT_EQ(canonical_text(formula, 99), "");
  EXPECT_FALSE(contains_variable(formula, 99));
}

} // namespace
} // namespace tobrek::core::rules
