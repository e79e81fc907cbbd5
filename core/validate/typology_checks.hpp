// The static checks that look at a system's typologies: rule references, role
// outputs, typology limits, fields that must fit the output kind, what each
// role needs, bounds, cut ends, rounding, conflicting rules, acknowledgement
// reasons and localized names. Each function is one pass over all typologies
// in document order and appends its findings; none stops at a finding.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "validate/context.hpp"

#include <vector>

namespace tobrek::core::validate {

inline constexpr std::size_t min_acknowledgement_reason = 10;
inline constexpr std::size_t max_localized_name = 120;

// Target, role, output kind on the role and glass position of every rule.
void check_rule_references(std::vector<Diagnostic> &out, const catalog::System &system);
// Position applicability and repeated (kind, position) pairs of every role.
void check_role_outputs(std::vector<Diagnostic> &out, const catalog::System &system);
// Rules present, rule rounding increments, input limits; fills the context's
// input ranges of the inputs whose limits read and are ordered.
void check_typology_limits(ValidationContext &ctx);
// Rounding and count policies that do not apply, target kind against output kind.
void check_rule_field_kinds(std::vector<Diagnostic> &out, const catalog::System &system);
// A quantity rule for every measured role, both sides of a glass pane.
void check_role_needs(std::vector<Diagnostic> &out, const catalog::System &system);
// Bounds limits read and ordered.
void check_rule_bounds(std::vector<Diagnostic> &out, const catalog::System &system);
// Cut ends of cut lengths and the measuring convention they need.
void check_cut_ends(std::vector<Diagnostic> &out, const catalog::System &system);
// A rounding policy, own or default, for every length rule.
void check_rounding_available(std::vector<Diagnostic> &out, const catalog::System &system);
// Two rules claiming one output under no condition or the same condition;
// reads the formula checks' results from the context.
void check_rule_conflicts(ValidationContext &ctx);
// Acknowledgement reasons of at least ten characters.
void check_acknowledgement_reasons(std::vector<Diagnostic> &out, const catalog::System &system);
// Localized names present and not too long.
void check_localized_names(std::vector<Diagnostic> &out, const catalog::System &system);

} // namespace tobrek::core::validate
