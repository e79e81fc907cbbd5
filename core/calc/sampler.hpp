// Evaluation of one compiled typology at one point after another exactly as
// evaluate_point does, keeping only what validation's sampling reads: each
// output's result and, per rule, which way its condition and the comparisons
// in it went. No trace texts are written; after the first point nothing is
// allocated unless an output fails.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "base/cancel.hpp"
#include "calc/point.hpp"
#include "rules/marks.hpp"

namespace tobrek::core::calc {

class PointEvaluator;

class PointSampler {
public:
  PointSampler(const CompiledTypology &typology, const WorkshopPolicies &workshop);
  ~PointSampler();
  PointSampler(const PointSampler &) = delete;
  PointSampler &operator=(const PointSampler &) = delete;

  // E_CANCELLED alone when the flag is set; what the last point left is then
  // not to be read.
  std::expected<void, Diagnostic> run(const Values &base_values, const Values &input_values,
                                      const CancelFlag &cancel);

  // A condition of rule `rule` of slot `slot` (plan order) that evaluated
  // without error, with a mark per node.
  struct ConditionMarks {
    std::size_t slot = 0;
    std::size_t rule = 0;
    bool holds = false;
    const std::vector<rules::NodeMark> *nodes = nullptr;
  };
  // The formula, evaluated without error, of the rule an output's trace holds.
  struct FormulaMarks {
    std::size_t slot = 0;
    std::size_t rule = 0;
    const std::vector<rules::NodeMark> *nodes = nullptr;
  };

  // At the last point: the conditions in evaluation order (as
  // PointResult::conditions); per output in key order (as PointResult::slots
  // and ::traces), its key, its result (null when not reached) and the
  // formula its trace would show evaluated.
  const std::vector<ConditionMarks> &conditions() const;
  std::size_t output_count() const;
  const SlotKey &output_key(std::size_t i) const;
  const SlotResult *output(std::size_t i) const;
  std::optional<FormulaMarks> formula(std::size_t i) const;

private:
  std::unique_ptr<PointEvaluator> impl_;
};

} // namespace tobrek::core::calc
