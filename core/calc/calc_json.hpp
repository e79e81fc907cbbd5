// JSON forms of the records that stand beside a catalogue document: the
// workshop rounding settings, the rule trace of one computed output and the
// expected outputs of a test-bench case. Exact quantities are always strings;
// JSON numbers are only spans, counts, revisions and version numbers.
#pragma once

#include <string>
#include <vector>

#include "calc/records.hpp"
#include "json/value.hpp"

namespace tobrek::core::calc {

// Appends {"outputKind":…,"mode":…,"increment":…} to the array.
void rounding_setting_to_value(json::Array &array, const RoundingSetting &setting);

// The eight members "rule_id", "formula", "bindings", "nodes",
// "final_value", "error", "identity", "workshop_policies_used"; absent
// parts are null.
json::Value rule_trace_to_value(const RuleTrace &trace);

// The nine members of a catalogue stamp.
json::Object catalogue_stamp_to_value(const CatalogueStamp &stamp);

// The identity stamp of a calculated line: its twelve members, "inputs" as
// an object of texts.
json::Value line_identity_to_value(const LineIdentity &identity);

// Adds "workshop_policies_used": [{"output_kind","key","mode",
// "increment_authored"}, …].
void workshop_policies_used_field_to_value(json::Object &object,
                                           const std::vector<WorkshopPolicyUsed> &used);

// A finding as {"code","path","span","params"}.
json::Value diagnostic_to_value(const core::Diagnostic &diagnostic);

// Compact text of expected outputs: members "role", "kind", "position",
// "value" in this order, then "ends" (two strings) only when present.
std::string expected_list_to_json(const std::vector<Expected> &expected);

} // namespace tobrek::core::calc
