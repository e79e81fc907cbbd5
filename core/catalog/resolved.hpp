// What catalogue validation resolved while it validated one catalogue: the
// exact values of its constants, derived values and input ranges, and the
// checked formulas of its rules. Validation builds it; the semantic form
// reads it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "rules/check.hpp"

namespace tobrek::core::catalog {

struct ResolvedInput {
  numbers::Rational min; // lengths in nanometres
  numbers::Rational max;
};

struct ResolvedRule {
  rules::TypedFormula formula;
  std::optional<rules::TypedFormula> condition; // none when the rule has none
};

// One entry per typology of the catalogue, in document order; inputs and
// rules in the typology's order.
struct ResolvedTypology {
  std::vector<ResolvedInput> inputs;
  std::vector<ResolvedRule> rules;
};

struct ResolvedCatalogue {
  std::map<std::string, numbers::Quantity, std::less<>> constants; // by constant id
  std::map<std::string, numbers::Rational, std::less<>> derived;   // by derived id
  std::vector<ResolvedTypology> typologies;
};

} // namespace tobrek::core::catalog
