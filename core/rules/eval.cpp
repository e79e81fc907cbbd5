#include "rules/eval.hpp"
#include "rules/marks.hpp"

namespace tobrek::core::rules {
namespace {

constexpr std::uint32_t no_parent = UINT32_MAX;

using Value = std::expected<Rational, Diagnostic>;

std::unexpected<Diagnostic> fail(DiagnosticCode code, Span span) {
  return std::unexpected(formula_finding(code, span));
}

Value with_span(Value value, Span span) {
  if (!value)
    value.error().span = span;
  return value;
}

// Number of children each kind needs; tables edited by other passes (node
// substitution) are checked against it rather than trusted.
bool arity_fits(const FormulaNode &node) {
  const std::size_t count = node.children.size();
  switch (node.kind) {
  case NodeKind::Literal:
  case NodeKind::Variable:
    return count == 0;
  case NodeKind::Neg:
    return count == 1;
  case NodeKind::Arithmetic:
  case NodeKind::Comparison:
    return count == 2;
  case NodeKind::Call:
    if (node.function == FormulaFunction::ceil || node.function == FormulaFunction::floor)
      return count == 1;
    return count <= 8; // none is E_ARITY, reported where evaluated
  case NodeKind::If:
    return count == 3;
  }
  return false;
}

bool holds(CompareOp op, std::strong_ordering order) {
  switch (op) {
  case CompareOp::lt:
    return order < 0;
  case CompareOp::le:
    return order <= 0;
  case CompareOp::gt:
    return order > 0;
  case CompareOp::ge:
    return order >= 0;
  case CompareOp::eq:
    return order == 0;
  case CompareOp::ne:
    return order != 0;
  }
  return false;
}

// What an evaluation keeps besides the value: nothing, one mark per node,
// or the full trace.
enum class Keep : std::uint8_t { value, marks, trace };

// One evaluator for every entry point; `K` decides at compile time what is
// kept, so the untraced paths allocate nothing of their own.
template <Keep K> class Evaluator {
public:
  static constexpr bool Traced = K == Keep::trace;

  Evaluator(const TypedFormula &formula, const Variables &variables,
            std::vector<NodeMark> *marks = nullptr)
      : nodes_(formula.nodes), variables_(variables), marks_(marks) {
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

  Value run() {
    if (nodes_.empty())
      return fail(DiagnosticCode::E_STRUCTURE, Span{});
    return node(0, 0);
  }

  EvalTrace take_trace() { return std::move(trace_); }

private:
  Value node(std::uint32_t index, std::size_t depth) {
    const FormulaNode &n = nodes_[index];
    // A well-formed table is a tree, so no path is longer than its size;
    // a longer one is a cycle.
    if (depth >= nodes_.size() || !arity_fits(n))
      return fail(DiagnosticCode::E_STRUCTURE, n.span);
    for (std::uint32_t child : n.children)
      if (child >= nodes_.size())
        return fail(DiagnosticCode::E_STRUCTURE, n.span);
    if constexpr (Traced)
      trace_[index].taken = true;
    Value value = compute(index, n, depth + 1);
    if constexpr (Traced)
      if (value)
        trace_[index].value = numbers::rational_to_text(*value);
    if constexpr (K == Keep::marks)
      if (value)
        (*marks_)[index] = value->is_zero() ? NodeMark::zero : NodeMark::nonzero;
    return value;
  }

  Value compute(std::uint32_t index, const FormulaNode &n, std::size_t depth) {
    switch (n.kind) {
    case NodeKind::Literal:
      return n.value;
    case NodeKind::Variable: {
      const auto found = variables_.find(n.name);
      if (found == variables_.end())
        return std::unexpected(core::with_detail(
            formula_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, n.span), "name", n.name));
      return found->second;
    }
    case NodeKind::Neg: {
      Value operand = node(n.children[0], depth);
      if (!operand)
        return operand;
      return -*operand;
    }
    case NodeKind::Arithmetic:
      return arithmetic(n, depth);
    case NodeKind::Comparison:
      return binary(n, depth, [&](const Rational &left, const Rational &right) -> Value {
        return Rational(holds(n.compare_op, numbers::rational_compare(left, right)) ? 1 : 0);
      });
    case NodeKind::Call:
      if (n.function == FormulaFunction::ceil || n.function == FormulaFunction::floor)
        return rounding(index, n, depth);
      return extreme(n, depth);
    case NodeKind::If: {
      Value condition = node(n.children[0], depth);
      if (!condition)
        return condition;
      return node(condition->is_zero() ? n.children[2] : n.children[1], depth);
    }
    }
    return fail(DiagnosticCode::E_STRUCTURE, n.span);
  }

  // Left before right; the first failure is handed back unchanged.
  template <typename Apply> Value binary(const FormulaNode &n, std::size_t depth, Apply apply) {
    Value left = node(n.children[0], depth);
    if (!left)
      return left;
    Value right = node(n.children[1], depth);
    if (!right)
      return right;
    return apply(*left, *right);
  }

  Value arithmetic(const FormulaNode &n, std::size_t depth) {
    return binary(n, depth, [&](const Rational &left, const Rational &right) -> Value {
      switch (n.arith_op) {
      case ArithOp::add:
        return with_span(numbers::checked_add(left, right), n.span);
      case ArithOp::sub:
        return with_span(numbers::checked_sub(left, right), n.span);
      case ArithOp::mul:
        return with_span(numbers::checked_mul(left, right), n.span);
      case ArithOp::div:
        // The divisor expression is to blame, not the whole quotient.
        if (right.is_zero())
          return fail(DiagnosticCode::E_DIVISION_BY_ZERO, nodes_[n.children[1]].span);
        return with_span(numbers::checked_div(left, right), n.span);
      }
      return fail(DiagnosticCode::E_STRUCTURE, n.span);
    });
  }

  Value extreme(const FormulaNode &n, std::size_t depth) {
    if (n.children.empty())
      return fail(DiagnosticCode::E_ARITY, n.span);
    Value kept = node(n.children[0], depth);
    if (!kept)
      return kept;
    for (std::size_t i = 1; i < n.children.size(); ++i) {
      Value next = node(n.children[i], depth);
      if (!next)
        return next;
      const bool better = n.function == FormulaFunction::min ? *next < *kept : *next > *kept;
      if (better)
        kept = std::move(next);
    }
    return kept;
  }

  Value rounding(std::uint32_t index, const FormulaNode &n, std::size_t depth) {
    Value argument = node(n.children[0], depth);
    if (!argument)
      return argument;
    Rational result = n.function == FormulaFunction::ceil ? numbers::rational_ceil(*argument)
                                                          : numbers::rational_floor(*argument);
    Value residual = with_span(numbers::checked_sub(*argument, result), n.span);
    if (!residual)
      return residual;
    if constexpr (Traced) {
      RoundingRecord record;
      record.function = n.function;
      record.argument = numbers::rational_to_text(*argument);
      record.result = numbers::rational_to_text(result);
      record.residual = numbers::rational_to_text(*residual);
      record.intermediate_length = shapes_length(index);
      trace_[index].rounding = std::move(record);
    }
    return result;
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
  const Variables &variables_;
  std::vector<NodeMark> *marks_;
  std::vector<std::uint32_t> parents_;
  EvalTrace trace_;
};

} // namespace

std::expected<Evaluation, Diagnostic> eval(const TypedFormula &formula,
                                           const Variables &variables) {
  Evaluator<Keep::trace> evaluator(formula, variables);
  Value value = evaluator.run();
  if (!value)
    return std::unexpected(std::move(value.error()));
  return Evaluation{std::move(*value), evaluator.take_trace()};
}

std::expected<Rational, Diagnostic> eval_value(const TypedFormula &formula,
                                               const Variables &variables) {
  return Evaluator<Keep::value>(formula, variables).run();
}

std::expected<Rational, Diagnostic>
eval_marked(const TypedFormula &formula, const Variables &variables, std::vector<NodeMark> &marks) {
  return Evaluator<Keep::marks>(formula, variables, &marks).run();
}

} // namespace tobrek::core::rules
