// The context every phase of one validation run reads and fills, and the
// first phase of every run: the limits on the catalogue's lists. What a run
// builds and hands on is in calc/compiled.hpp.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "calc/compiled.hpp"
#include "catalog/resolved.hpp"
#include "catalog/system.hpp"
#include "numbers/quantity.hpp"
#include "rules/check.hpp"

namespace tobrek::core::validate {

// The compiled form a run builds belongs to calculation, which walks it.
using calc::CompiledInput;
using calc::CompiledTypology;
using calc::Findings;
using calc::ModelRule;
using calc::Slot;
using calc::SlotKey;
using calc::SlotPosition;
using calc::TypologyModel;
using calc::ValidatedSystem;
using calc::WorkshopRange;
using numbers::Quantity;
using numbers::Rational;

// The parsed limits of one typology input, filled once both read and
// min <= max.
struct InputSpec {
  Quantity min;
  Quantity max;
  catalog::InputDim dim = catalog::InputDim::length;
  friend bool operator==(const InputSpec &, const InputSpec &) = default;
};

// The checked formula and condition of one rule; each absent when the rule
// has none, or its check failed or was skipped.
struct RuleCheck {
  std::optional<rules::TypedFormula> formula;
  std::optional<rules::TypedFormula> condition;
};

struct ValidationContext {
  // `system` must outlive the context.
  explicit ValidationContext(const catalog::System &system);

  std::vector<Diagnostic> diagnostics;
  const catalog::System &system;

  // Per typology, one slot per input in document order.
  std::vector<std::vector<std::optional<InputSpec>>> input_ranges;
  // Per typology, one entry per rule in order (appended by the formula checks).
  std::vector<std::vector<RuleCheck>> rule_checks;
  // Constant id -> parsed value; the first of a repeated id keeps its entry.
  std::map<std::string, Quantity, std::less<>> constant_values;
  // Every name formulas may use: constants and derived values that evaluated.
  rules::Scope value_scope;
  // Constant and derived ids whose dimension or value is unusable.
  std::set<std::string, std::less<>> failed_names;
  // Derived id -> exact value, for those that evaluated.
  std::map<std::string, Rational, std::less<>> derived_values;
  // Built by build_typology_models once the static checks pass.
  std::vector<TypologyModel> models;

  void set_input_range(std::size_t typology, std::size_t input, InputSpec range);
  // The checked formula / condition of rule r of typology t, or null.
  const rules::TypedFormula *checked_formula(std::size_t t, std::size_t r) const;
  const rules::TypedFormula *checked_condition(std::size_t t, std::size_t r) const;
};

// Exact value of every constant, then every derived value (replacing a
// constant of the same name; the formula checks never evaluate such a one).
std::map<std::string, Rational, std::less<>> named_values(const ValidationContext &ctx);

// The models of all typologies, or false (and `ctx.models` left empty) when
// some input range or rule check is missing, which the static checks would
// have reported.
bool build_typology_models(ValidationContext &ctx);

// What the semantic form reads of a run: the constants' and derived values'
// values and, per model, its input ranges and checked rule formulas.
catalog::ResolvedCatalogue resolved_catalogue(const ValidationContext &ctx);

// Appends E_TOO_MANY_ITEMS at `path` (detail max = the limit) when count > limit.
void check_list_size(ValidationContext &ctx, std::string_view path, std::size_t count,
                     std::size_t limit);

// Every list limit of the catalogue, in the fixed order; the other phases run
// only when this appends nothing.
void check_list_limits(ValidationContext &ctx);

} // namespace tobrek::core::validate
