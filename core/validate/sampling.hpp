// The input points at which the dynamic checks evaluate a typology: per input
// a short sorted list of candidates (range ends, middle, the switching values
// the formula analysis found, midpoints between neighbours), combined into a
// full grid while it stays small, else varied one input at a time around the
// middle of the ranges. Exact throughout; reports nothing.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "calc/resolve.hpp"
#include "rules/eval.hpp"
#include "validate/analysis.hpp"

namespace tobrek::core::validate {

using calc::CompiledInput;

// Input name -> value (nanometres for lengths, whole numbers for counts).
// Points compare entry by entry in name order.
using SamplePoint = rules::Variables;

// The formula and optional condition of one rule as sampling sees them (the
// dynamic checks hand over copies with result references expanded).
struct RuleExpressions {
  rules::TypedFormula formula;
  std::optional<rules::TypedFormula> condition;
};

// The analysis of one rule: one finding per node of its formula and of its
// condition (absent when the rule has none).
struct RuleFindings {
  std::vector<NodeFinding> formula;
  std::optional<std::vector<NodeFinding>> condition;
};

struct SampleSet {
  std::vector<SamplePoint> points;
  bool fallback = false;
  std::vector<RuleFindings> rule_findings; // rule order
  // Count inputs whose every value is among the points.
  std::set<std::string, std::less<>> exhaustive_inputs;
};

// Above this many inputs or grid points, sampling falls back.
inline constexpr std::size_t max_grid_inputs = 8;
inline constexpr std::uint64_t max_grid_points = 4096;
// Count ranges of at most this many values are sampled whole.
inline constexpr std::int64_t max_exhaustive_count = 16;

// `ranges` overrides an input's own min and max; `constants` only reaches
// the formula analysis.
SampleSet sample_points(const std::vector<CompiledInput> &inputs,
                        const std::vector<RuleExpressions> &rules, const RangeTable &ranges,
                        const ConstantTable &constants);

// The sorted candidate values of one input (exposed for tests).
std::vector<Rational> candidate_values(catalog::InputDim dim, const InputRange &range,
                                       const std::set<Rational> &breakpoints, bool &exhaustive);

} // namespace tobrek::core::validate
