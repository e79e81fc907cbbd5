// The formula checks of a validation: constants and derived values are put in
// scope and evaluated in dependency order (cycles and chains deeper than 16
// refused), and every rule formula and condition is parsed and compiled
// against the names its typology offers. A formula that uses a name whose
// value already failed is skipped silently, so one fault is reported once.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "rules/check.hpp"
#include "rules/expr.hpp"
#include "validate/context.hpp"

namespace tobrek::core::validate {

// The deepest chain of derived values that is accepted.
inline constexpr std::size_t max_derived_depth = 16;

// What a formula must be where a value of `dim` is declared (a
// dimensionless value is a count).
rules::ExpectedKind expected_for(numbers::Dim dim);
// The outputs measured as lengths: cut, glass and gasket lengths.
bool is_length_output(catalog::OutputKind kind);

// True when a variable of the expression is in `failed`.
bool uses_failed_name(const std::set<std::string, std::less<>> &failed, const rules::Expr &expr);

// Parses and compiles one rule formula or condition; appends at most one
// finding (at `path`) and returns the compiled formula, or nothing.
std::optional<rules::TypedFormula> check_rule_formula(ValidationContext &ctx, std::string_view text,
                                                      const rules::Scope &scope,
                                                      rules::ExpectedKind expected,
                                                      const std::string &path);

// Constants and derived values: fills `value_scope`, `derived_values` and
// `failed_names`. Runs once, after the constants, derived dimensions,
// profiles, rounding defaults and typology inputs were checked.
void check_formulas(ValidationContext &ctx);

// The scope of one typology's rule formulas: the value scope plus its inputs
// (length, or whole dimensionless for counts) and its named role outputs.
rules::Scope typology_scope(const ValidationContext &ctx, const catalog::Typology &typology);

// Every rule formula and condition of every typology, appending one entry per
// rule to `rule_checks`. Runs after check_formulas.
void check_rule_formulas(ValidationContext &ctx);

} // namespace tobrek::core::validate
