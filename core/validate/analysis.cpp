/*
 * Classifies each comparison of a compiled formula table and collects the input values where
 * comparisons switch or divisors vanish. analyse_formula walks the nodes in index order. For a
 * comparison it first tries affine_class, which solves the affine forms of both sides for their
 * crossing point. It falls back to interval_class on the interval bounds of the sides when either
 * side has no form or the sides use different names. Crossing points and divisor zeros pass
 * through record_breakpoint into the context's breakpoints map, which outlives each call, so the
 * breakpoints of several formulas accumulate in one context.
 */
#include "validate/analysis.hpp"

namespace tobrek::core::validate {

namespace {

using rules::ArithOp;
using rules::CompareOp;
using rules::NodeKind;
using rules::TypedFormula;

// The final return is reached only if op holds none of the six enumerators.
bool holds(CompareOp op, const Rational &l, const Rational &r) {
  switch (op) {
  case CompareOp::lt:
    return l < r;
  case CompareOp::le:
    return l <= r;
  case CompareOp::gt:
    return l > r;
  case CompareOp::ge:
    return l >= r;
  case CompareOp::eq:
    return l == r;
  case CompareOp::ne:
    return l != r;
  }
  return false;
}

// The class of a comparison from the intervals of its sides alone.
NodeClass interval_class(CompareOp op, const Interval &l, const Interval &r) {
  // apart means no value of one side can equal any value of the other. one_point means both sides
  // are the same single value, e.g. [5,5] against [5,5], so they are always equal.
  const bool apart = l.hi < r.lo || l.lo > r.hi;
  const bool one_point = l.lo == l.hi && l.hi == r.lo && r.lo == r.hi;
  bool always = false;
  bool never = false;
  switch (op) {
  case CompareOp::lt:
    // For lt, every pair satisfies l < r when the left top is under the right bottom, and no pair
    // does when the left bottom already reaches the right top. Likewise for gt, l = [400,2400] and
    // r = [2500,3000] mm make it never true, since 2400 <= 2500.
    always = l.hi < r.lo;
    never = l.lo >= r.hi;
    break;
  case CompareOp::le:
    always = l.hi <= r.lo;
    never = l.lo > r.hi;
    break;
  case CompareOp::gt:
    always = l.lo > r.hi;
    never = l.hi <= r.lo;
    break;
  case CompareOp::ge:
    always = l.lo >= r.hi;
    never = l.hi < r.lo;
    break;
  case CompareOp::eq:
    always = one_point;
    never = apart;
    break;
  case CompareOp::ne:
    always = apart;
    never = one_point;
    break;
  }
  if (always) {
    return NodeClass::always_true;
  }
  return never ? NodeClass::always_false : NodeClass::undecided;
}

// The class from the affine forms of both sides, or none when the interval
// test must decide.
std::optional<NodeClass> affine_class(const TypedFormula &table, const rules::FormulaNode &node,
                                      AnalysisContext &context) {
  auto left = affine_form(table, node.children[0], context.constants);
  if (!left) {
    return std::nullopt;
  }
  auto right = affine_form(table, node.children[1], context.constants);
  if (!right) {
    return std::nullopt;
  }
  if (left->name && right->name && *left->name != *right->name) {
    return std::nullopt;
  }
  // Equal coefficients make the difference of the sides a constant, so comparing the constants
  // decides every point. This also covers two constant sides, and x - x against a constant.
  if (left->coefficient == right->coefficient) {
    return holds(node.compare_op, left->constant, right->constant) ? NodeClass::always_true
                                                                   : NodeClass::always_false;
  }
  // Solves a1*x + b1 = a2*x + b2 as x = (b2 - b1) / (a1 - a2). For example, 2*width - 100mm
  // against width gives 100mm / 1 = 100 mm. If a checked step gives no result, the interval test
  // decides the node instead.
  auto numerator = numbers::checked_sub(right->constant, left->constant);
  auto denominator = numbers::checked_sub(left->coefficient, right->coefficient);
  if (!numerator || !denominator) {
    return std::nullopt;
  }
  auto z = numbers::checked_div(*numerator, *denominator);
  if (!z) {
    return std::nullopt;
  }
  // Different coefficients: at least one side is linear.
  const std::string &x = left->name ? *left->name : *right->name;
  // A name without a range cannot be placed in the box, so the interval test decides, and it too
  // lacks a bound for that name.
  if (!context.ranges.contains(x)) {
    return std::nullopt;
  }
  // The node is switching even when z lies outside the range. record_breakpoint then drops z, as
  // it drops the 100 mm above against a width range starting at 400 mm.
  record_breakpoint(context, x, *z);
  return NodeClass::switching;
}

bool reads_length_input(const TypedFormula &table, std::uint32_t n,
                        const AnalysisContext &context) {
  // Only the nodes collect_subtree reaches from this comparison count, so names used elsewhere in
  // the table do not set the flag.
  std::vector<std::uint32_t> nodes;
  collect_subtree(table, n, nodes);
  for (std::uint32_t i : nodes) {
    if (i < table.nodes.size() && table.nodes[i].kind == NodeKind::Variable &&
        context.length_inputs.contains(table.nodes[i].name)) {
      return true;
    }
  }
  return false;
}

} // namespace

void record_breakpoint(AnalysisContext &context, std::string_view name, const Rational &value) {
  auto range = context.ranges.find(name);
  // Unranged names and values outside lo..hi are dropped without an entry, while a value exactly
  // at lo or hi is kept.
  if (range == context.ranges.end() || value < range->second.lo || value > range->second.hi) {
    return;
  }
  // The set keeps each value once, so a value found by several formulas is stored a single time.
  auto it = context.breakpoints.find(name);
  if (it == context.breakpoints.end()) {
    it = context.breakpoints.emplace(std::string(name), std::set<Rational>{}).first;
  }
  it->second.insert(value);
}

void collect_subtree(const TypedFormula &table, std::uint32_t node,
                     std::vector<std::uint32_t> &out) {
  out.push_back(node);
  // An out-of-range index is still appended, but it has no children to read.
  if (node >= table.nodes.size()) {
    return;
  }
  for (std::uint32_t c : table.nodes[node].children) {
    // Children follow their parent in every compiled table; anything else
    // would loop.
    if (c > node) {
      collect_subtree(table, c, out);
    }
  }
}

std::vector<NodeFinding> analyse_formula(const TypedFormula &table, AnalysisContext &context) {
  // Every node starts as not_analysed with length_equality false, and only comparisons with two
  // children are overwritten.
  std::vector<NodeFinding> findings(table.nodes.size());
  for (std::uint32_t n = 0; n < table.nodes.size(); ++n) {
    const rules::FormulaNode &node = table.nodes[n];
    if (node.kind == NodeKind::Arithmetic && node.arith_op == ArithOp::div &&
        node.children.size() == 2) {
      // A divisor w - 500mm has the form 1*w - 500mm, whose zero -(-500mm)/1 = 500 mm is where the
      // quotient changes sign. A divisor with no name or a zero coefficient has no zero to record.
      auto divisor = affine_form(table, node.children[1], context.constants);
      if (divisor && divisor->name && !divisor->coefficient.is_zero()) {
        auto z = numbers::checked_div(-divisor->constant, divisor->coefficient);
        if (z) {
          record_breakpoint(context, *divisor->name, *z);
        }
      }
      // Division nodes keep their default finding.
      continue;
    }
    if (node.kind != NodeKind::Comparison || node.children.size() != 2) {
      continue;
    }
    NodeFinding &finding = findings[n];
    if (auto decided = affine_class(table, node, context)) {
      finding.node_class = *decided;
    } else {
      auto l = interval_bounds(table, node.children[0], context.constants, context.ranges);
      // The right side is bounded only when the left one succeeded, and any missing bound leaves
      // the node undecided.
      auto r = l ? interval_bounds(table, node.children[1], context.constants, context.ranges)
                 : std::nullopt;
      finding.node_class = l && r ? interval_class(node.compare_op, *l, *r) : NodeClass::undecided;
    }
    if (node.compare_op == CompareOp::eq || node.compare_op == CompareOp::ne) {
      finding.length_equality = reads_length_input(table, n, context);
    }
  }
  return findings;
}

} // namespace tobrek::core::validate
