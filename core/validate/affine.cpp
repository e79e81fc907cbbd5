/*
 * Two static analyses of a compiled formula table, starting at one node. affine_form reduces a
 * subtree to coefficient times one variable plus a constant, folding named constants.
 * interval_bounds encloses a subtree's value using exact constants and variable ranges. Both give
 * none for any node kind or operation they do not model and for any failed checked arithmetic, and
 * a caller gets no partial result.
 */
#include "validate/affine.hpp"

#include <utility>
#include <vector>

namespace tobrek::core::validate {

namespace {

using rules::ArithOp;
using rules::FormulaFunction;
using rules::FormulaNode;
using rules::NodeKind;
using rules::TypedFormula;

// The node, or null when the index is outside the table.
const FormulaNode *node_at(const TypedFormula &table, std::uint32_t index) {
  return index < table.nodes.size() ? &table.nodes[index] : nullptr;
}

// Argument `i` of `node`, when it exists and lies after its parent: compiled
// tables list children after their parent, and refusing anything else keeps
// a malformed table from looping.
std::optional<std::uint32_t> child(const FormulaNode &node, std::uint32_t self, std::size_t i) {
  if (i >= node.children.size() || node.children[i] <= self) {
    return std::nullopt;
  }
  return node.children[i];
}

// These four wrappers keep only whether numbers::checked_* succeeded, dropping its failure detail,
// so every caller here just propagates none.
std::optional<Rational> add(const Rational &a, const Rational &b) {
  auto r = numbers::checked_add(a, b);
  return r ? std::optional(std::move(*r)) : std::nullopt;
}
std::optional<Rational> sub(const Rational &a, const Rational &b) {
  auto r = numbers::checked_sub(a, b);
  return r ? std::optional(std::move(*r)) : std::nullopt;
}
std::optional<Rational> mul(const Rational &a, const Rational &b) {
  auto r = numbers::checked_mul(a, b);
  return r ? std::optional(std::move(*r)) : std::nullopt;
}
std::optional<Rational> div(const Rational &a, const Rational &b) {
  auto r = numbers::checked_div(a, b);
  return r ? std::optional(std::move(*r)) : std::nullopt;
}

} // namespace

// Multiplies both parts by k, for example (2x+3) scaled by -1 gives -2x-3; either multiply failing
// gives none.
std::optional<AffineForm> scale_affine(const AffineForm &form, const Rational &k) {
  auto constant = mul(form.constant, k);
  if (!constant) {
    return std::nullopt;
  }
  if (form.is_constant()) {
    return AffineForm::constant_form(std::move(*constant));
  }
  auto coefficient = mul(form.coefficient, k);
  if (!coefficient) {
    return std::nullopt;
  }
  return AffineForm::linear(*form.name, std::move(*coefficient), std::move(*constant));
}

// Sums two forms unless they name different variables: (2x+1)+(3x-4) gives 5x-3, while x+y gives
// none because the result would need two variables.
std::optional<AffineForm> add_affine(const AffineForm &f, const AffineForm &g) {
  if (f.name && g.name && *f.name != *g.name) {
    return std::nullopt;
  }
  auto constant = add(f.constant, g.constant);
  if (!constant) {
    return std::nullopt;
  }
  if (f.is_constant() && g.is_constant()) {
    return AffineForm::constant_form(std::move(*constant));
  }
  auto coefficient = add(f.coefficient, g.coefficient);
  if (!coefficient) {
    return std::nullopt;
  }
  // The result takes the variable of whichever form has one.
  return AffineForm::linear(f.name ? *f.name : *g.name, std::move(*coefficient),
                            std::move(*constant));
}

// The smallest and largest of four values; callers pass the four endpoint combinations of a
// product or quotient.
Interval hull_of_four(const Rational &a, const Rational &b, const Rational &c, const Rational &d) {
  Interval out{a, a};
  for (const Rational *v : {&b, &c, &d}) {
    if (*v < out.lo) {
      out.lo = *v;
    }
    if (*v > out.hi) {
      out.hi = *v;
    }
  }
  return out;
}

std::optional<AffineForm> affine_form(const TypedFormula &table, std::uint32_t n,
                                      const ConstantTable &constants) {
  const FormulaNode *node = node_at(table, n);
  if (node == nullptr) {
    return std::nullopt;
  }
  switch (node->kind) {
  case NodeKind::Literal:
    return AffineForm::constant_form(node->value);
  case NodeKind::Variable: {
    // A variable with a known constant folds to a constant form; any other variable becomes 1
    // times itself plus 0.
    if (auto it = constants.find(node->name); it != constants.end()) {
      return AffineForm::constant_form(it->second);
    }
    return AffineForm::linear(node->name, Rational(1), Rational());
  }
  case NodeKind::Neg: {
    auto arg = child(*node, n, 0);
    if (!arg) {
      return std::nullopt;
    }
    auto form = affine_form(table, *arg, constants);
    return form ? scale_affine(*form, Rational(-1)) : std::nullopt;
  }
  case NodeKind::Arithmetic: {
    auto l = child(*node, n, 0);
    auto r = child(*node, n, 1);
    if (!l || !r) {
      return std::nullopt;
    }
    auto left = affine_form(table, *l, constants);
    if (!left) {
      return std::nullopt;
    }
    auto right = affine_form(table, *r, constants);
    if (!right) {
      return std::nullopt;
    }
    switch (node->arith_op) {
    case ArithOp::add:
      return add_affine(*left, *right);
    case ArithOp::sub: {
      auto negated = scale_affine(*right, Rational(-1));
      return negated ? add_affine(*left, *negated) : std::nullopt;
    }
    // A product stays affine only when one side is constant: 3*(x+1) scales x+1 by 3 to give 3x+3,
    // while x*y or x*x gives none.
    case ArithOp::mul:
      if (left->is_constant()) {
        return scale_affine(*right, left->constant);
      }
      if (right->is_constant()) {
        return scale_affine(*left, right->constant);
      }
      return std::nullopt;
    case ArithOp::div: {
      // Division is allowed only by a nonzero constant, done as scaling by its inverse: (x+2)/4
      // scales by 1/4, giving x/4 + 1/2.
      if (!right->is_constant() || right->constant.is_zero()) {
        return std::nullopt;
      }
      auto inverse = div(Rational(1), right->constant);
      return inverse ? scale_affine(*left, *inverse) : std::nullopt;
    }
    }
    return std::nullopt;
  }
  // Comparisons, calls and conditionals are not affine here.
  case NodeKind::Comparison:
  case NodeKind::Call:
  case NodeKind::If:
    return std::nullopt;
  }
  return std::nullopt;
}

// Returns lo and hi enclosing every value node n can take. A variable that is neither a constant
// nor in the ranges makes the whole subtree unbounded, which is reported as none.
std::optional<Interval> interval_bounds(const TypedFormula &table, std::uint32_t n,
                                        const ConstantTable &constants, const RangeTable &ranges) {
  const FormulaNode *node = node_at(table, n);
  if (node == nullptr) {
    return std::nullopt;
  }
  // Bounds child i recursively; a missing child or one that does not lie after its parent gives
  // none.
  auto arg_interval = [&](std::size_t i) -> std::optional<Interval> {
    auto c = child(*node, n, i);
    return c ? interval_bounds(table, *c, constants, ranges) : std::nullopt;
  };
  switch (node->kind) {
  case NodeKind::Literal:
    return Interval{node->value, node->value};
  case NodeKind::Variable: {
    if (auto it = constants.find(node->name); it != constants.end()) {
      return Interval{it->second, it->second};
    }
    // Constants are checked first, so a name in both tables gets its exact constant value.
    if (auto it = ranges.find(node->name); it != ranges.end()) {
      return Interval{it->second.lo, it->second.hi};
    }
    return std::nullopt;
  }
  case NodeKind::Neg: {
    auto a = arg_interval(0);
    if (!a) {
      return std::nullopt;
    }
    // Negation swaps and flips the endpoints: [2,5] becomes [-5,-2].
    return Interval{-a->hi, -a->lo};
  }
  case NodeKind::Arithmetic: {
    auto a = arg_interval(0);
    if (!a) {
      return std::nullopt;
    }
    auto b = arg_interval(1);
    if (!b) {
      return std::nullopt;
    }
    switch (node->arith_op) {
    case ArithOp::add: {
      auto lo = add(a->lo, b->lo);
      auto hi = add(a->hi, b->hi);
      return lo && hi ? std::optional(Interval{*lo, *hi}) : std::nullopt;
    }
    case ArithOp::sub: {
      // Each endpoint pairs with the other interval's opposite endpoint: [1,4] minus [2,3] is
      // [1-3, 4-2] = [-2,2].
      auto lo = sub(a->lo, b->hi);
      auto hi = sub(a->hi, b->lo);
      return lo && hi ? std::optional(Interval{*lo, *hi}) : std::nullopt;
    }
    case ArithOp::mul:
    case ArithOp::div: {
      const bool divide = node->arith_op == ArithOp::div;
      // The divisor's interval must lie wholly on one side of zero; [-1,2] or [0,3] gives none.
      if (divide && !(b->lo.sign() > 0 || b->hi.sign() < 0)) {
        return std::nullopt;
      }
      // For a product or quotient, the extremes lie among the four endpoint combinations: [-2,3]
      // times [4,5] gives -8, -10, 12 and 15, so the result is [-10,15].
      auto op = divide ? div : mul;
      auto p1 = op(a->lo, b->lo);
      auto p2 = op(a->lo, b->hi);
      auto p3 = op(a->hi, b->lo);
      auto p4 = op(a->hi, b->hi);
      if (!p1 || !p2 || !p3 || !p4) {
        return std::nullopt;
      }
      return hull_of_four(*p1, *p2, *p3, *p4);
    }
    }
    return std::nullopt;
  }
  case NodeKind::Comparison:
    return std::nullopt;
  case NodeKind::Call: {
    switch (node->function) {
    case FormulaFunction::min:
    case FormulaFunction::max: {
      // A call with no arguments has no value to bound.
      if (node->children.empty()) {
        return std::nullopt;
      }
      const bool is_min = node->function == FormulaFunction::min;
      std::optional<Interval> out;
      // The lows and the highs are combined separately with the function itself: min of [1,5] and
      // [3,4] gives [1,4].
      for (std::size_t i = 0; i < node->children.size(); ++i) {
        auto a = arg_interval(i);
        if (!a) {
          return std::nullopt;
        }
        if (!out) {
          out = std::move(a);
        } else if (is_min) {
          out->lo = std::min(out->lo, a->lo);
          out->hi = std::min(out->hi, a->hi);
        } else {
          out->lo = std::max(out->lo, a->lo);
          out->hi = std::max(out->hi, a->hi);
        }
      }
      return out;
    }
    case FormulaFunction::ceil:
    case FormulaFunction::floor: {
      auto a = arg_interval(0);
      if (!a) {
        return std::nullopt;
      }
      if (node->function == FormulaFunction::ceil) {
        // Ceiling and floor never decrease as their argument grows, so applying them to the
        // endpoints is enough: floor over [1.5, 3.2] gives [1,3].
        return Interval{numbers::rational_ceil(a->lo), numbers::rational_ceil(a->hi)};
      }
      return Interval{numbers::rational_floor(a->lo), numbers::rational_floor(a->hi)};
    }
    }
    return std::nullopt;
  }
  case NodeKind::If: {
    // Only the two branches are bounded; the condition, child 0, is not examined, so the hull of
    // both covers whichever one runs.
    if (node->children.size() < 3) {
      return std::nullopt;
    }
    auto then_value = arg_interval(1);
    if (!then_value) {
      return std::nullopt;
    }
    auto else_value = arg_interval(2);
    if (!else_value) {
      return std::nullopt;
    }
    return Interval{std::min(then_value->lo, else_value->lo),
                    std::max(then_value->hi, else_value->hi)};
  }
  }
  return std::nullopt;
}

} // namespace tobrek::core::validate
