// The one way tests turn a formula text into a checked formula. A text that
// does not parse or check fails the calling test and gives an empty formula,
// so a bad formula fails one test instead of crashing the whole test binary.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "rules/check.hpp"
#include "rules/expr.hpp"

namespace tobrek::core::rules::testing {

inline TypedFormula compile_for_test(std::string_view text, const Scope &scope, ExpectedKind kind) {
  auto expr = parse_formula(text);
  EXPECT_TRUE(expr.has_value()) << text << ": " << expr.error();
  if (!expr)
    return {};
  auto formula = check_dimensions(**expr, scope, kind);
  EXPECT_TRUE(formula.has_value()) << text << ": " << formula.error();
  return formula.value_or(TypedFormula{});
}

} // namespace tobrek::core::rules::testing
