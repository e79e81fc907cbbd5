// Evaluation of one compiled typology at one input point: per output, the
// rule that applies, its exact value, the rounded or counted final value and
// the trace of how it was obtained, or the one finding that explains why the
// output failed. Only cancellation fails the whole call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "calc/records.hpp"
#include "calc/resolve.hpp"
#include "calc/rounding.hpp"
#include "rules/eval.hpp"

namespace tobrek::core::calc {

// Name -> exact value at the internal scale (nanometres for lengths).
using Values = rules::Variables;

// A computed output: the formula's exact value, the final value (a rounded
// length with its record, or a count) and which of the slot's rules chose it.
struct PointOutput {
  Rational exact;
  FinalValue final_value;
  std::size_t rule_index = 0;
};

struct SlotAbsent {};
struct SlotFailed {
  Diagnostic diagnostic;
};
using SlotResult = std::variant<SlotAbsent, SlotFailed, PointOutput>;

// One rule condition evaluated without error.
struct ConditionTrace {
  std::string rule_id;
  bool holds = false;
  rules::EvalTrace nodes;
};

struct PointResult {
  std::vector<ConditionTrace> conditions; // evaluation order
  std::map<SlotKey, SlotResult> slots;    // every slot reached
  std::map<SlotKey, RuleTrace> traces;    // computed and failed slots only
};

// The label of an output in finding details: its name, else
// "role:Kind" (":Width"/":Height" for glass).
std::string output_label(const Slot &slot);

// E_OUT_OF_BOUNDS (details which, bound, limit, value, source) when the value
// breaches an inclusive limit; `which` is "exact" or "final".
std::optional<Diagnostic> check_bounds(const CompiledBounds &bounds, const Rational &value,
                                       std::string_view which);

// The output step: bounds on the exact value, policy, kind/form fit, rounding
// or counting, bounds on the final value. `workshop_used` is set as soon as a
// workshop policy is selected, even when a later step fails. The finding
// carries no `rule` detail; point evaluation adds it.
std::expected<PointOutput, Diagnostic>
evaluate_rule_output(const CompiledRule &rule, const SlotKey &key, const Rational &exact,
                     const WorkshopPolicies &workshop,
                     std::optional<WorkshopPolicyUsed> &workshop_used);

// Evaluates every slot in plan order, then fails incomplete glass pairs, then
// re-checks result references once. The flag is read once per slot; when set
// the call ends with E_CANCELLED and nothing else.
std::expected<PointResult, Diagnostic> evaluate_point(const CompiledTypology &typology,
                                                      const Values &base_values,
                                                      const Values &input_values,
                                                      const WorkshopPolicies &workshop,
                                                      const CancelFlag &cancel);

} // namespace tobrek::core::calc
