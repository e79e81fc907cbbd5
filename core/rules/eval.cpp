#include "rules/eval.hpp"
#include "rules/marks.hpp"
#include "rules/program.hpp"
#include "rules/slots.hpp"

namespace tobrek::core::rules {
namespace {

constexpr std::uint32_t no_parent = UINT32_MAX;

Diagnostic finding(DiagnosticCode code, Span span) { return formula_finding(code, span); }

// Every node fits its arity and names only later nodes of the table: then no
// path repeats a node and no child is out of bounds, so evaluation need not
// check either at every node. Tables the compiler wrote always pass.
bool well_formed(const std::vector<FormulaNode> &nodes) {
  if (nodes.empty())
    return false;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (!arity_fits(nodes[i]))
      return false;
    for (std::uint32_t child : nodes[i].children)
      if (child <= i || child >= nodes.size())
        return false;
  }
  return true;
}

// What an evaluation keeps besides the value: nothing, one mark per node,
// or the full trace.
enum class Keep : std::uint8_t { value, marks, trace };

// Variables read by name from a table.
struct ByName {
  const Variables &variables;
  const Rational *find(const FormulaNode &node, std::uint32_t) const {
    const auto found = variables.find(node.name);
    return found == variables.end() ? nullptr : &found->second;
  }
};

// Variables read from numbered slots resolved when the formula was bound.
struct BySlot {
  SlotFormula::Slots slots;
  const std::uint32_t *slot_of_node;
  const Rational *find(const FormulaNode &, std::uint32_t index) const {
    const std::uint32_t slot = slot_of_node[index];
    if (slot >= slots.size() || !slots[slot])
      return nullptr;
    return &*slots[slot];
  }
};

// One evaluator for every entry point; `K` decides at compile time what is
// kept, so the untraced paths allocate nothing of their own. `Checked`
// re-checks the structure at every node, for tables that failed
// `well_formed` (a broken node fails only where it is reached). Each node
// writes its value into the caller's place; the first failure is kept here.
template <Keep K, bool Checked, typename Lookup> class Evaluator {
public:
  static constexpr bool Traced = K == Keep::trace;

  Evaluator(const TypedFormula &formula, Lookup lookup, std::vector<NodeMark> *marks = nullptr)
      : nodes_(formula.nodes), lookup_(lookup), marks_(marks) {
    if constexpr (K == Keep::marks)
      marks_->assign(nodes_.size(), NodeMark::not_evaluated);
    if constexpr (Traced) {
      parents_.assign(nodes_.size(), no_parent);
      for (std::uint32_t i = 0; i < nodes_.size(); ++i)
        for (std::uint32_t child : nodes_[i].children)
          if (child < nodes_.size())
            parents_[child] = i;
      trace_.resize(nodes_.size());
      for (std::size_t i = 0; i < nodes_.size(); ++i) {
        trace_[i].span = nodes_[i].span;
        trace_[i].dim = nodes_[i].dim;
        trace_[i].note = nodes_[i].note;
      }
    }
  }

  std::expected<Rational, Diagnostic> run() {
    if (nodes_.empty())
      return std::unexpected(finding(DiagnosticCode::E_STRUCTURE, Span{}));
    Rational value;
    if (!node(0, 0, value))
      return std::unexpected(std::move(*error_));
    return value;
  }

  EvalTrace take_trace() { return std::move(trace_); }

private:
  bool fail(Diagnostic diagnostic) {
    error_ = std::move(diagnostic);
    return false;
  }
  bool fail(DiagnosticCode code, Span span) { return fail(finding(code, span)); }

  bool node(std::uint32_t index, std::size_t depth, Rational &out) {
    const FormulaNode &n = nodes_[index];
    if constexpr (Checked) {
      // A well-formed table is a tree, so no path is longer than its size;
      // a longer one is a cycle.
      if (depth >= nodes_.size() || !arity_fits(n))
        return fail(DiagnosticCode::E_STRUCTURE, n.span);
      for (std::uint32_t child : n.children)
        if (child >= nodes_.size())
          return fail(DiagnosticCode::E_STRUCTURE, n.span);
    }
    if constexpr (Traced)
      trace_[index].taken = true;
    if (!compute(index, n, depth + 1, out))
      return false;
    if constexpr (Traced)
      trace_[index].value = numbers::rational_to_text(out);
    if constexpr (K == Keep::marks)
      (*marks_)[index] = out.is_zero() ? NodeMark::zero : NodeMark::nonzero;
    return true;
  }

  bool compute(std::uint32_t index, const FormulaNode &n, std::size_t depth, Rational &out) {
    switch (n.kind) {
    case NodeKind::Literal:
      out = n.value;
      return true;
    case NodeKind::Variable: {
      const Rational *value = lookup_.find(n, index);
      if (!value)
        return fail(
            core::with_detail(finding(DiagnosticCode::E_UNKNOWN_VARIABLE, n.span), "name", n.name));
      out = *value;
      return true;
    }
    case NodeKind::Neg:
      if (!node(n.children[0], depth, out))
        return false;
      out = -out;
      return true;
    case NodeKind::Arithmetic:
      return arithmetic(n, depth, out);
    case NodeKind::Comparison: {
      Rational left;
      if (!node(n.children[0], depth, left) || !node(n.children[1], depth, out))
        return false;
      out = Rational(comparison_holds(n.compare_op, numbers::rational_compare(left, out)) ? 1 : 0);
      return true;
    }
    case NodeKind::Call:
      if (n.function == FormulaFunction::ceil || n.function == FormulaFunction::floor)
        return rounding(index, n, depth, out);
      return extreme(n, depth, out);
    case NodeKind::If: {
      Rational condition;
      if (!node(n.children[0], depth, condition))
        return false;
      return node(condition.is_zero() ? n.children[2] : n.children[1], depth, out);
    }
    }
    return fail(DiagnosticCode::E_STRUCTURE, n.span);
  }

  // Left before right; a result beyond the size limit fails at this node.
  bool arithmetic(const FormulaNode &n, std::size_t depth, Rational &out) {
    Rational left;
    Rational right;
    if (!node(n.children[0], depth, left) || !node(n.children[1], depth, right))
      return false;
    switch (n.arith_op) {
    case ArithOp::add:
      out = left + right;
      break;
    case ArithOp::sub:
      out = left - right;
      break;
    case ArithOp::mul:
      out = left * right;
      break;
    case ArithOp::div:
      // The divisor expression is to blame, not the whole quotient.
      if (right.is_zero())
        return fail(DiagnosticCode::E_DIVISION_BY_ZERO, nodes_[n.children[1]].span);
      out = left / right;
      break;
    default:
      return fail(DiagnosticCode::E_STRUCTURE, n.span);
    }
    if (numbers::is_too_complex(out))
      return fail(DiagnosticCode::E_VALUE_TOO_COMPLEX, n.span);
    return true;
  }

  bool extreme(const FormulaNode &n, std::size_t depth, Rational &out) {
    if (n.children.empty())
      return fail(DiagnosticCode::E_ARITY, n.span);
    if (!node(n.children[0], depth, out))
      return false;
    Rational next;
    for (std::size_t i = 1; i < n.children.size(); ++i) {
      if (!node(n.children[i], depth, next))
        return false;
      const bool better = n.function == FormulaFunction::min ? next < out : next > out;
      if (better)
        std::swap(out, next);
    }
    return true;
  }

  bool rounding(std::uint32_t index, const FormulaNode &n, std::size_t depth, Rational &out) {
    Rational argument;
    if (!node(n.children[0], depth, argument))
      return false;
    out = n.function == FormulaFunction::ceil ? numbers::rational_ceil(argument)
                                              : numbers::rational_floor(argument);
    // The residual lies between -1 and 1 over the argument's denominator, so
    // it can only exceed the size limit when the argument is held in GMP.
    if constexpr (Traced) {
      const Rational residual = argument - out;
      if (numbers::is_too_complex(residual))
        return fail(DiagnosticCode::E_VALUE_TOO_COMPLEX, n.span);
      RoundingRecord record;
      record.function = n.function;
      record.argument = numbers::rational_to_text(argument);
      record.result = numbers::rational_to_text(out);
      record.residual = numbers::rational_to_text(residual);
      record.intermediate_length = shapes_length(index);
      trace_[index].rounding = std::move(record);
    } else {
      (void)index;
      if (!argument.is_small() && numbers::is_too_complex(argument - out))
        return fail(DiagnosticCode::E_VALUE_TOO_COMPLEX, n.span);
    }
    return true;
  }

  // Climbs through negations, products and quotients; the highest product or
  // quotient passed decides.
  bool shapes_length(std::uint32_t index) const {
    std::optional<std::uint32_t> highest;
    for (std::uint32_t at = parents_[index], steps = 0; at != no_parent && steps < nodes_.size();
         at = parents_[at], ++steps) {
      const FormulaNode &parent = nodes_[at];
      const bool product = parent.kind == NodeKind::Arithmetic &&
                           (parent.arith_op == ArithOp::mul || parent.arith_op == ArithOp::div);
      if (product)
        highest = at;
      else if (parent.kind != NodeKind::Neg)
        break;
    }
    return highest && nodes_[*highest].dim == Dim::length;
  }

  const std::vector<FormulaNode> &nodes_;
  Lookup lookup_;
  std::vector<NodeMark> *marks_;
  std::optional<Diagnostic> error_;
  std::vector<std::uint32_t> parents_;
  EvalTrace trace_;
};

template <Keep K, typename Lookup>
std::expected<Rational, Diagnostic> evaluate(const TypedFormula &formula, bool checked,
                                             Lookup lookup, std::vector<NodeMark> *marks) {
  if (checked)
    return Evaluator<K, true, Lookup>(formula, lookup, marks).run();
  return Evaluator<K, false, Lookup>(formula, lookup, marks).run();
}

} // namespace

std::expected<Evaluation, Diagnostic> eval(const TypedFormula &formula,
                                           const Variables &variables) {
  const auto traced = [&]<bool Checked>() -> std::expected<Evaluation, Diagnostic> {
    Evaluator<Keep::trace, Checked, ByName> evaluator(formula, ByName{variables});
    auto value = evaluator.run();
    if (!value)
      return std::unexpected(std::move(value.error()));
    return Evaluation{std::move(*value), evaluator.take_trace()};
  };
  if (well_formed(formula.nodes))
    return traced.template operator()<false>();
  return traced.template operator()<true>();
}

std::expected<Rational, Diagnostic> eval_value(const TypedFormula &formula,
                                               const Variables &variables) {
  // Checking the nodes on the way costs less than checking the whole table
  // first, and a well-formed table passes every check.
  return evaluate<Keep::value>(formula, true, ByName{variables}, nullptr);
}

std::expected<Rational, Diagnostic>
eval_marked(const TypedFormula &formula, const Variables &variables, std::vector<NodeMark> &marks) {
  return evaluate<Keep::marks>(formula, !well_formed(formula.nodes), ByName{variables}, &marks);
}

SlotFormula::SlotFormula(const TypedFormula &formula,
                         const std::function<std::uint32_t(std::string_view)> &slot_of)
    : formula_(&formula), slot_of_node_(formula.nodes.size(), no_slot),
      well_formed_(well_formed(formula.nodes)), program_(FormulaProgram::build(formula)) {
  for (std::size_t i = 0; i < formula.nodes.size(); ++i)
    if (formula.nodes[i].kind == NodeKind::Variable)
      slot_of_node_[i] = slot_of(formula.nodes[i].name);
  if (program_)
    program_->bind(slot_of_node_);
}

std::expected<Rational, Diagnostic> SlotFormula::eval_value(Slots slots) const {
  if (program_)
    return program_->run(*formula_, slots);
  return evaluate<Keep::value>(*formula_, !well_formed_, BySlot{slots, slot_of_node_.data()},
                               nullptr);
}

std::expected<Rational, Diagnostic> SlotFormula::eval_marked(Slots slots,
                                                             std::vector<NodeMark> &marks) const {
  return evaluate<Keep::marks>(*formula_, !well_formed_, BySlot{slots, slot_of_node_.data()},
                               &marks);
}

} // namespace tobrek::core::rules
