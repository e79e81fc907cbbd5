#include "rules/program.hpp"

#include <memory>

namespace tobrek::core::rules {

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
    return count <= 8;
  case NodeKind::If:
    return count == 3;
  }
  return false;
}

bool comparison_holds(CompareOp op, std::strong_ordering order) {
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

namespace {

const Rational zero_value(0);
const Rational one_value(1);

// The values of a running program, in place for the formulas at hand (the
// stack of a formula within the size limits stays short). Only the values
// held are alive: each result is built where it goes, with no assignment
// over an old value.
class ValueStack {
public:
  explicit ValueStack(std::size_t capacity) {
    if (capacity > inline_capacity) {
      heap_ = std::make_unique<std::byte[]>(capacity * sizeof(Rational));
      values_ = reinterpret_cast<Rational *>(heap_.get());
    }
  }
  ~ValueStack() { std::destroy_n(values_, size_); }
  ValueStack(const ValueStack &) = delete;
  ValueStack &operator=(const ValueStack &) = delete;

  // The value `below` places under the top.
  const Rational &peek(std::size_t below) const { return values_[size_ - 1 - below]; }
  void push(const Rational &value) { ::new (values_ + size_++) Rational(value); }
  void push(Rational &&value) { ::new (values_ + size_++) Rational(std::move(value)); }
  void drop(std::size_t count) {
    size_ -= count;
    std::destroy_n(values_ + size_, count);
  }
  Rational take_bottom() { return std::move(values_[0]); }

private:
  static constexpr std::size_t inline_capacity = 24;
  alignas(Rational) std::byte inline_[inline_capacity * sizeof(Rational)];
  std::unique_ptr<std::byte[]> heap_;
  Rational *values_ = reinterpret_cast<Rational *>(inline_);
  std::size_t size_ = 0;
};

// Variables read by name from a table.
struct ByName {
  const Variables &variables;
  const Rational *find(const TypedFormula &formula, std::uint32_t node, std::uint32_t) const {
    const auto found = variables.find(formula.nodes[node].name);
    return found == variables.end() ? nullptr : &found->second;
  }
};

// Variables read from the slots the program was bound to.
struct BySlot {
  std::span<const std::optional<Rational>> slots;
  const Rational *find(const TypedFormula &, std::uint32_t, std::uint32_t slot) const {
    if (slot >= slots.size() || !slots[slot])
      return nullptr;
    return &*slots[slot];
  }
};

} // namespace

template <typename Lookup> class ProgramRunner {
public:
  using Op = FormulaProgram::Op;
  using From = FormulaProgram::From;
  using Instruction = FormulaProgram::Instruction;

  ProgramRunner(const FormulaProgram &program, const TypedFormula &formula, Lookup lookup)
      : program_(program), formula_(formula), lookup_(lookup), stack_(program.max_depth_) {}

  std::expected<Rational, Diagnostic> run() {
    const Instruction *const code = program_.code_.data();
    for (std::size_t pc = 0;; ++pc) {
      const Instruction &in = code[pc];
      // Operands read from the stack, dropped once the result is made.
      std::size_t popped = 0;
      const Rational *a = nullptr;
      const Rational *b = nullptr;
      switch (in.op) {
      case Op::load:
        if (!(a = left(in, popped)))
          return failure();
        if (popped == 0)
          stack_.push(*a);
        break;
      case Op::neg: {
        if (!(a = left(in, popped)))
          return failure();
        Rational result = -*a;
        stack_.drop(popped);
        stack_.push(std::move(result));
        break;
      }
      case Op::add:
      case Op::sub:
      case Op::mul:
      case Op::div: {
        if (!both(in, a, b, popped))
          return failure();
        // The divisor expression is to blame, not the whole quotient.
        if (in.op == Op::div && b->is_zero())
          return finding(DiagnosticCode::E_DIVISION_BY_ZERO, in.aux);
        Rational result = in.op == Op::add   ? *a + *b
                          : in.op == Op::sub ? *a - *b
                          : in.op == Op::mul ? *a * *b
                                             : *a / *b;
        // A value held inline is far inside the size limit.
        if (!result.is_small() && numbers::is_too_complex(result))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        stack_.drop(popped);
        stack_.push(std::move(result));
        break;
      }
      case Op::compare: {
        if (!both(in, a, b, popped))
          return failure();
        const bool holds = comparison_holds(in.compare, numbers::rational_compare(*a, *b));
        stack_.drop(popped);
        stack_.push(holds ? one_value : zero_value);
        break;
      }
      case Op::jump_unless: {
        if (!both(in, a, b, popped))
          return failure();
        const bool holds = comparison_holds(in.compare, numbers::rational_compare(*a, *b));
        stack_.drop(popped);
        if (!holds)
          pc = in.aux - 1;
        break;
      }
      case Op::min:
      case Op::max: {
        if (!both(in, a, b, popped))
          return failure();
        // `a` is the best so far, `b` the next argument.
        const std::strong_ordering order = numbers::rational_compare(*b, *a);
        const bool better = in.op == Op::min ? order < 0 : order > 0;
        Rational result = better ? *b : *a;
        stack_.drop(popped);
        stack_.push(std::move(result));
        break;
      }
      case Op::ceil:
      case Op::floor: {
        if (!(a = left(in, popped)))
          return failure();
        Rational rounded =
            in.op == Op::ceil ? numbers::rational_ceil(*a) : numbers::rational_floor(*a);
        // The residual lies between -1 and 1 over the argument's
        // denominator, so it can only exceed the size limit when the
        // argument is held in GMP.
        if (!a->is_small() && numbers::is_too_complex(*a - rounded))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        stack_.drop(popped);
        stack_.push(std::move(rounded));
        break;
      }
      case Op::jump_if_zero: {
        if (!(a = left(in, popped)))
          return failure();
        const bool zero = a->is_zero();
        stack_.drop(popped);
        if (zero)
          pc = in.aux - 1;
        break;
      }
      case Op::jump:
        pc = in.aux - 1;
        break;
      case Op::fail:
        return finding(static_cast<DiagnosticCode>(in.aux), in.node);
      case Op::end:
        return stack_.take_bottom();
      }
    }
  }

private:
  std::unexpected<Diagnostic> finding(DiagnosticCode code, std::uint32_t node) const {
    return std::unexpected(formula_finding(code, formula_.nodes[node].span));
  }
  std::unexpected<Diagnostic> failure() const {
    const FormulaNode &n = formula_.nodes[unknown_];
    return std::unexpected(core::with_detail(
        formula_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, n.span), "name", n.name));
  }

  // An operand read by the instruction itself; null (with `unknown_` set)
  // for a variable without a value.
  const Rational *fetch(From from, std::uint32_t arg) {
    if (from == From::constant)
      return &program_.constants_[arg];
    const FormulaProgram::VariableRef &ref = program_.variables_[arg];
    const Rational *value = lookup_.find(formula_, ref.node, ref.slot);
    if (!value)
      unknown_ = ref.node;
    return value;
  }

  // The one operand; counted in `popped` when it is on the stack.
  const Rational *left(const Instruction &in, std::size_t &popped) {
    if (in.left == From::stack)
      return &stack_.peek(popped++);
    return fetch(in.left, in.left_arg);
  }

  // Both operands, the left read first; those on the stack counted in
  // `popped`.
  bool both(const Instruction &in, const Rational *&a, const Rational *&b, std::size_t &popped) {
    if (in.right == From::stack)
      b = &stack_.peek(popped++);
    if (!(a = left(in, popped)))
      return false;
    if (in.right != From::stack && !(b = fetch(in.right, in.right_arg)))
      return false;
    return true;
  }

  const FormulaProgram &program_;
  const TypedFormula &formula_;
  Lookup lookup_;
  ValueStack stack_;
  std::uint32_t unknown_ = 0;
};

std::optional<FormulaProgram> FormulaProgram::build(const TypedFormula &formula) {
  FormulaProgram program;
  if (!program.rebuild(formula))
    return std::nullopt;
  return program;
}

bool FormulaProgram::rebuild(const TypedFormula &formula) {
  code_.clear();
  constants_.clear();
  variables_.clear();
  depth_ = 0;
  max_depth_ = 0;
  const std::size_t size = formula.nodes.size();
  if (size == 0)
    return false;
  for (std::uint32_t i = 0; i < size; ++i) {
    const FormulaNode &node = formula.nodes[i];
    if (!arity_fits(node))
      return false;
    for (std::uint32_t child : node.children)
      if (child <= i || child >= size)
        return false;
  }
  reached_.assign(size, 0);
  if (!emit(formula, 0))
    return false;
  push({.op = Op::end}, 0);
  // At least one place, for the result.
  max_depth_ = std::max<std::size_t>(max_depth_, 1);
  return true;
}

void FormulaProgram::push(Instruction in, int stack_change) {
  code_.push_back(in);
  depth_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(depth_) + stack_change);
  max_depth_ = std::max(max_depth_, depth_);
}

std::optional<FormulaProgram::Operand> FormulaProgram::leaf(const TypedFormula &formula,
                                                            std::uint32_t index) {
  const FormulaNode &n = formula.nodes[index];
  if (n.kind != NodeKind::Literal && n.kind != NodeKind::Variable)
    return std::nullopt;
  if (reached_[index])
    return std::nullopt; // refused by emit
  reached_[index] = 1;
  if (n.kind == NodeKind::Literal) {
    constants_.push_back(n.value);
    return Operand{From::constant, static_cast<std::uint32_t>(constants_.size() - 1)};
  }
  variables_.push_back({index});
  return Operand{From::variable, static_cast<std::uint32_t>(variables_.size() - 1)};
}

bool FormulaProgram::operands(const TypedFormula &formula, std::uint32_t left, std::uint32_t right,
                              Instruction &in) {
  const auto is = [&](std::uint32_t index, NodeKind kind) {
    return formula.nodes[index].kind == kind && !reached_[index];
  };
  const bool right_leaf = is(right, NodeKind::Literal) || is(right, NodeKind::Variable);
  const bool left_inline =
      is(left, NodeKind::Literal) || (right_leaf && is(left, NodeKind::Variable));
  if (left_inline) {
    const Operand operand = *leaf(formula, left);
    in.left = operand.from;
    in.left_arg = operand.arg;
  } else if (!emit(formula, left)) {
    return false;
  }
  if (right_leaf) {
    const Operand operand = *leaf(formula, right);
    in.right = operand.from;
    in.right_arg = operand.arg;
  } else if (!emit(formula, right)) {
    return false;
  }
  return true;
}

// Children in the node-by-node evaluator's order, each leaving its value on
// the stack unless its parent reads it in place. A node named by two parents
// would be evaluated twice there; such tables are not compiled, so the
// program stays as long as the table.
bool FormulaProgram::emit(const TypedFormula &formula, std::uint32_t index) {
  const FormulaNode &n = formula.nodes[index];
  if (n.kind == NodeKind::Literal || n.kind == NodeKind::Variable) {
    const std::optional<Operand> operand = leaf(formula, index);
    if (!operand)
      return false;
    push({.op = Op::load, .left = operand->from, .node = index, .left_arg = operand->arg}, 1);
    return true;
  }
  if (reached_[index])
    return false;
  reached_[index] = 1;
  // Pops `popped` operands off the stack and pushes one result.
  const auto binary = [&](Op op, std::uint32_t aux = 0, CompareOp compare = CompareOp::lt) -> bool {
    Instruction in{.op = op, .compare = compare, .node = index, .aux = aux};
    const std::size_t before = depth_;
    if (!operands(formula, n.children[0], n.children[1], in))
      return false;
    depth_ = before; // the operands' places are the result's
    push(in, 1);
    return true;
  };
  const auto unary = [&](Op op) -> bool {
    Instruction in{.op = op, .node = index};
    const std::size_t before = depth_;
    if (const std::optional<Operand> operand = leaf(formula, n.children[0])) {
      in.left = operand->from;
      in.left_arg = operand->arg;
    } else if (reached_[n.children[0]] || !emit(formula, n.children[0])) {
      return false;
    }
    depth_ = before;
    push(in, 1);
    return true;
  };
  switch (n.kind) {
  case NodeKind::Literal:
  case NodeKind::Variable:
    return false; // placed above
  case NodeKind::Neg:
    return unary(Op::neg);
  case NodeKind::Arithmetic:
    switch (n.arith_op) {
    case ArithOp::add:
      return binary(Op::add);
    case ArithOp::sub:
      return binary(Op::sub);
    case ArithOp::mul:
      return binary(Op::mul);
    case ArithOp::div:
      return binary(Op::div, n.children[1]);
    }
    // Both operands are evaluated before the operator is found wanting.
    for (std::uint32_t child : n.children)
      if (!emit(formula, child))
        return false;
    depth_ -= 2;
    push({.op = Op::fail,
          .node = index,
          .aux = static_cast<std::uint32_t>(DiagnosticCode::E_STRUCTURE)},
         1);
    return true;
  case NodeKind::Comparison:
    return binary(Op::compare, 0, n.compare_op);
  case NodeKind::Call: {
    if (n.function == FormulaFunction::ceil || n.function == FormulaFunction::floor)
      return unary(n.function == FormulaFunction::ceil ? Op::ceil : Op::floor);
    if (n.children.empty()) {
      push({.op = Op::fail,
            .node = index,
            .aux = static_cast<std::uint32_t>(DiagnosticCode::E_ARITY)},
           1);
      return true;
    }
    // Each further argument against the best so far, in order.
    const Op op = n.function == FormulaFunction::min ? Op::min : Op::max;
    if (n.children.size() == 1)
      return emit(formula, n.children[0]);
    const std::size_t before = depth_;
    Instruction first{.op = op, .node = index};
    if (!operands(formula, n.children[0], n.children[1], first))
      return false;
    depth_ = before;
    push(first, 1);
    for (std::size_t i = 2; i < n.children.size(); ++i) {
      Instruction in{.op = op, .node = index};
      const std::size_t at = depth_ - 1;
      if (const std::optional<Operand> operand = leaf(formula, n.children[i])) {
        in.right = operand->from;
        in.right_arg = operand->arg;
      } else if (reached_[n.children[i]] || !emit(formula, n.children[i])) {
        return false;
      }
      depth_ = at;
      push(in, 1);
    }
    return true;
  }
  case NodeKind::If: {
    const std::uint32_t condition = n.children[0];
    const FormulaNode &c = formula.nodes[condition];
    std::size_t to_otherwise = 0;
    if (c.kind == NodeKind::Comparison && !reached_[condition]) {
      // The comparison decides the branch without a value of its own.
      reached_[condition] = 1;
      Instruction in{.op = Op::jump_unless, .compare = c.compare_op, .node = condition};
      const std::size_t before = depth_;
      if (!operands(formula, c.children[0], c.children[1], in))
        return false;
      depth_ = before;
      to_otherwise = code_.size();
      push(in, 0);
    } else {
      Instruction in{.op = Op::jump_if_zero, .node = index};
      const std::size_t before = depth_;
      if (const std::optional<Operand> operand = leaf(formula, condition)) {
        in.left = operand->from;
        in.left_arg = operand->arg;
      } else if (reached_[condition] || !emit(formula, condition)) {
        return false;
      }
      depth_ = before;
      to_otherwise = code_.size();
      push(in, 0);
    }
    const std::size_t before = depth_;
    if (!emit(formula, n.children[1]))
      return false;
    const std::size_t to_end = code_.size();
    push({.op = Op::jump, .node = index}, 0);
    depth_ = before; // the other branch starts from the same depth
    code_[to_otherwise].aux = static_cast<std::uint32_t>(code_.size());
    if (!emit(formula, n.children[2]))
      return false;
    code_[to_end].aux = static_cast<std::uint32_t>(code_.size());
    return true;
  }
  }
  return false;
}

void FormulaProgram::bind(std::span<const std::uint32_t> slot_of_node) {
  for (VariableRef &ref : variables_)
    ref.slot = slot_of_node[ref.node];
}

std::expected<Rational, Diagnostic> FormulaProgram::run(const TypedFormula &formula,
                                                        const Variables &variables) const {
  return ProgramRunner<ByName>(*this, formula, ByName{variables}).run();
}

std::expected<Rational, Diagnostic>
FormulaProgram::run(const TypedFormula &formula,
                    std::span<const std::optional<Rational>> slots) const {
  return ProgramRunner<BySlot>(*this, formula, BySlot{slots}).run();
}

} // namespace tobrek::core::rules
