// Analysis of one rule formula or condition over the box of input ranges,
// before sampling: the input values at which a comparison switches or a
// divisor vanishes (so sampling puts points there), the class of every
// comparison (settled everywhere, switching, undecided) and the equality
// tests on lengths, which sampling can never prove. Reports nothing.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "validate/affine.hpp"

namespace tobrek::core::validate {

// What the analyses of one typology read and fill.
struct AnalysisContext {
  ConstantTable constants;
  RangeTable ranges;
  std::set<std::string, std::less<>> length_inputs;
  // Input name -> values where some comparison or divisor changes; shared by
  // every formula of the typology and only ever grows.
  std::map<std::string, std::set<Rational>, std::less<>> breakpoints;
};

enum class NodeClass : std::uint8_t {
  always_false = 0,
  always_true = 1,
  not_analysed = 2, // not a comparison with two sides
  switching = 4,    // both sides affine in one ranged input; switch offered
  undecided = 5,
};

struct NodeFinding {
  // An == or != comparison that reads a length input.
  bool length_equality = false;
  NodeClass node_class = NodeClass::not_analysed;
  friend bool operator==(const NodeFinding &, const NodeFinding &) = default;
};

// Adds `value` to the breakpoints of `name` when `name` is ranged and the
// value lies in its range, ends included.
void record_breakpoint(AnalysisContext &context, std::string_view name, const Rational &value);

// One finding per node of the table, in node order.
std::vector<NodeFinding> analyse_formula(const rules::TypedFormula &table,
                                         AnalysisContext &context);

// Appends `node` and every node below it, in pre-order (a node index outside
// the table is appended without descending).
void collect_subtree(const rules::TypedFormula &table, std::uint32_t node,
                     std::vector<std::uint32_t> &out);

} // namespace tobrek::core::validate
