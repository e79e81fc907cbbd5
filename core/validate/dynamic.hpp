// The dynamic checks of catalogue validation: every typology is evaluated at
// its sample points the way a calculation will evaluate it, and what goes
// wrong somewhere in its input ranges is reported: outputs without a rule or
// with several, reachable bounds, incomplete glass, missing piece counts,
// formulas that fail, comparisons that never change, stale acknowledgements,
// and warnings wherever sampling falls short of a proof.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "base/diagnostic.hpp"
#include "calc/order.hpp"
#include "catalog/system.hpp"
#include "validate/binding_hash.hpp"
#include "validate/context.hpp"
#include "validate/sampling.hpp"

namespace tobrek::core::validate {

// The first sample points (their texts) at which a site was true, false.
struct Witnesses {
  std::optional<std::string> first_true;
  std::optional<std::string> first_false;
  bool always_true() const { return first_true && !first_false; }
  bool always_false() const { return first_false && !first_true; }
  bool constant() const { return always_true() || always_false(); }
};

// The sites of one rule: its condition's root, the condition of every `if`
// of its condition, then of every `if` of its formula (node order).
std::vector<ConditionSite> condition_sites(const ModelRule &rule);

// Copies of a rule's formula and condition in which names of outputs are
// replaced by the formula that computes them, so that the analysis sees the
// inputs behind them. Original node indices are kept (a replaced variable
// node becomes the root of what replaces it; the rest is appended), so node
// findings of a copy still line up with the original table. `gave_up` is set
// when some expression could not be expanded (then it is copied unchanged).
RuleExpressions expand_result_references(const ModelRule &rule, const CompiledTypology &typology,
                                         bool &gave_up);

// "height=1200mm,leaves=2,width=800.5mm": entries in name order; counts as
// whole numbers, lengths in millimetres when exact within 12 fraction
// digits, else in nanometres ("width=1000000/3nm").
std::string describe_point(const std::vector<CompiledInput> &inputs, const SamplePoint &point);

// The finding of one output at one point, located at its role.
Diagnostic slot_finding(std::size_t t, const catalog::Typology &typology, const SlotKey &key,
                        std::string_view point, DiagnosticCode code);

// The findings of every typology, sorted; or the one diagnostic that stopped
// the checks (E_CANCELLED, or a failure of point evaluation), in which case
// nothing else is kept.
std::expected<std::vector<Diagnostic>, Diagnostic> check_dynamic(const ValidationContext &context,
                                                                 const catalog::System &system,
                                                                 const CancelFlag &cancel);
// The same over the run's own compilations (calc::compile_typologies of the
// system and the context's models).
std::expected<std::vector<Diagnostic>, Diagnostic>
check_dynamic(const ValidationContext &context, const catalog::System &system,
              const std::vector<calc::TypologyCompilation> &compilations, const CancelFlag &cancel);

} // namespace tobrek::core::validate
