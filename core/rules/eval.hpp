// Exact evaluation of a checked formula against named values, with a record
// of what every node computed (the rule trace shows it to the author).
#pragma once

#include "rules/check.hpp"

namespace tobrek::core::rules {

// Names compare byte for byte; values are at the internal scale.
using Variables = std::map<std::string, Rational, std::less<>>;

// What an evaluated ceil or floor did to its argument.
struct RoundingRecord {
  FormulaFunction function = FormulaFunction::ceil;
  std::string argument;
  std::string result;
  std::string residual; // argument - result
  // The rounded count multiplies or divides into a length ("ceil(W / 600mm) *
  // 600mm"), so the rounding shapes a length the author will see.
  bool intermediate_length = false;
  friend bool operator==(const RoundingRecord &, const RoundingRecord &) = default;
};

struct NodeTrace {
  std::optional<std::string> value; // absent when the node was not evaluated
  bool taken = false;
  Span span;
  Dim dim = Dim::dimensionless;
  std::optional<DimensionNote> note;
  std::optional<RoundingRecord> rounding;
  friend bool operator==(const NodeTrace &, const NodeTrace &) = default;
};

// One entry per node, in node order.
using EvalTrace = std::vector<NodeTrace>;

struct Evaluation {
  Rational value;
  EvalTrace trace;
};

// The root's value and the trace, or the first failure with the span of the
// node where it arose. Only the taken branch of an `if` is evaluated.
std::expected<Evaluation, Diagnostic> eval(const TypedFormula &formula, const Variables &variables);

// The same value and failures without the trace: for callers that evaluate
// one formula at many points and keep no record.
std::expected<Rational, Diagnostic> eval_value(const TypedFormula &formula,
                                               const Variables &variables);

} // namespace tobrek::core::rules
