// Helpers of the validation tests: formulas compiled against a small fixed
// scope, rules looked up by id, finding lists shown readably. Included by
// tests only.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/system.hpp"
#include "rules/check.hpp"
#include "rules/expr.hpp"
#include "rules/testdata/compile.hpp"

namespace tobrek::core::validate::testing {

inline numbers::Rational mm(std::int64_t v) { return numbers::Rational(v * 1'000'000); }

// width, height, joint, other, stranger, a, b: lengths; leaves: a count.
inline rules::TypedFormula compile(std::string_view text, rules::ExpectedKind kind) {
  using numbers::Dim;
  static const rules::Scope scope = {
      {"width", {std::nullopt, false, Dim::length}},
      {"height", {std::nullopt, false, Dim::length}},
      {"joint", {std::nullopt, false, Dim::length}},
      {"other", {std::nullopt, false, Dim::length}},
      {"stranger", {std::nullopt, false, Dim::length}},
      {"a", {std::nullopt, false, Dim::length}},
      {"b", {std::nullopt, false, Dim::length}},
      {"leaves", {std::nullopt, true, Dim::dimensionless}},
  };
  return rules::testing::compile_for_test(text, scope, kind);
}

// The rule of the first typology with this id.
inline catalog::Rule &find_rule(catalog::System &s, std::string_view id) {
  for (catalog::Rule &r : s.typologies.at(0).rules) {
    if (r.id == id) {
      return r;
    }
  }
  throw std::logic_error("no such rule");
}

// One finding per line, for failure messages.
inline std::string text_of(const std::vector<Diagnostic> &list) {
  std::string out;
  for (const Diagnostic &d : list) {
    out += to_debug_text(d) + "\n";
  }
  return out;
}

} // namespace tobrek::core::validate::testing
