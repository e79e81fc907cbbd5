// Evaluation that keeps, instead of a trace's texts, one mark per node: for
// callers that evaluate one formula at many points and only need to see which
// way each comparison went.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "rules/eval.hpp"

namespace tobrek::core::rules {

// Whether a node computed a value and, if so, whether it was zero (what a
// trace's text "0" says).
enum class NodeMark : std::uint8_t { not_evaluated, zero, nonzero };

// The same value and failures as `eval`, with `marks` resized to one entry
// per node.
std::expected<Rational, Diagnostic>
eval_marked(const TypedFormula &formula, const Variables &variables, std::vector<NodeMark> &marks);

} // namespace tobrek::core::rules
