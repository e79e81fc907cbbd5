// The static phase of catalogue validation: everything that can be decided
// about a system without evaluating a formula at an input point, run in one
// fixed order of steps, and the checks on the system and its top-level lists.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "validate/context.hpp"

#include <vector>

namespace tobrek::core::validate {

// Runs every static step in its order, appending findings to the context's
// diagnostics and filling the tables later phases read (constant values,
// failed names, input ranges, formula results). Never stops early.
void check_static(ValidationContext &ctx);

// The system's own steps, exposed so that each can be tested alone.
// Constants: dimension and value; fills constant values and failed names.
void check_constants(ValidationContext &ctx);
// Derived values declared boolean.
void check_derived_dims(ValidationContext &ctx);
// Bar lengths present, readable and not repeated by value.
void check_bar_lengths(std::vector<Diagnostic> &out, const catalog::System &system);
// Increments of rounding-default policies.
void check_rounding_increments(std::vector<Diagnostic> &out, const catalog::System &system);
// Rounding defaults for count kinds.
void check_rounding_kinds(std::vector<Diagnostic> &out, const catalog::System &system);
// Example and test systems can be neither marked validated nor published.
void check_origin(std::vector<Diagnostic> &out, const catalog::System &system);
// Every source fits the origin; examples keep exact counts.
void check_provenance(std::vector<Diagnostic> &out, const catalog::System &system);
// Examples use no ceil or floor in their formulas.
void check_example_formulas(std::vector<Diagnostic> &out, const catalog::System &system);

} // namespace tobrek::core::validate
