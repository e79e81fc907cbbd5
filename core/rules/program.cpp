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

// The values of a running program, kept in place for the formulas at hand
// (the stack of a formula within the size limits stays short).
class ValueStack {
public:
  explicit ValueStack(std::size_t size) : size_(size) {
    if (size <= inline_capacity) {
      values_ = reinterpret_cast<Rational *>(inline_);
      std::uninitialized_default_construct_n(values_, size);
    } else {
      heap_ = std::make_unique<Rational[]>(size);
      values_ = heap_.get();
    }
  }
  ~ValueStack() {
    if (!heap_)
      std::destroy_n(values_, size_);
  }
  ValueStack(const ValueStack &) = delete;
  ValueStack &operator=(const ValueStack &) = delete;

  Rational *data() { return values_; }

private:
  static constexpr std::size_t inline_capacity = 24;
  alignas(Rational) std::byte inline_[inline_capacity * sizeof(Rational)];
  std::unique_ptr<Rational[]> heap_;
  Rational *values_;
  std::size_t size_;
};

// Variables read by name from a table.
struct ByName {
  const Variables &variables;
  const Rational *find(const TypedFormula &formula, std::uint32_t node) const {
    const auto found = variables.find(formula.nodes[node].name);
    return found == variables.end() ? nullptr : &found->second;
  }
};

// Variables read from the slots the program was bound to.
struct BySlot {
  std::span<const std::optional<Rational>> slots;
  const Rational *find(const TypedFormula &, std::uint32_t slot) const {
    if (slot >= slots.size() || !slots[slot])
      return nullptr;
    return &*slots[slot];
  }
};

} // namespace

template <typename Lookup> class ProgramRunner {
public:
  static std::expected<Rational, Diagnostic> run(const FormulaProgram &program,
                                                 const TypedFormula &formula, Lookup lookup) {
    using Op = FormulaProgram::Op;
    ValueStack stack(program.max_depth_);
    Rational *const values = stack.data();
    const FormulaProgram::Instruction *const code = program.code_.data();
    const Rational *const constants = program.constants_.data();
    std::size_t top = 0; // values held
    const auto finding = [&](DiagnosticCode code, std::uint32_t node) {
      return std::unexpected(formula_finding(code, formula.nodes[node].span));
    };
    for (std::size_t pc = 0;; ++pc) {
      const FormulaProgram::Instruction &in = code[pc];
      switch (in.op) {
      case Op::constant:
        values[top++] = constants[in.arg];
        break;
      case Op::variable: {
        const Rational *value = lookup.find(formula, in.arg);
        if (!value)
          return std::unexpected(core::with_detail(
              formula_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, formula.nodes[in.node].span),
              "name", formula.nodes[in.node].name));
        values[top++] = *value;
        break;
      }
      case Op::neg:
        values[top - 1] = -values[top - 1];
        break;
      case Op::add:
      case Op::sub:
      case Op::mul:
      case Op::div: {
        --top;
        Rational &left = values[top - 1];
        const Rational &right = values[top];
        if (in.op == Op::add)
          left = left + right;
        else if (in.op == Op::sub)
          left = left - right;
        else if (in.op == Op::mul)
          left = left * right;
        else if (right.is_zero())
          // The divisor expression is to blame, not the whole quotient.
          return finding(DiagnosticCode::E_DIVISION_BY_ZERO, in.arg);
        else
          left = left / right;
        // A value held inline is far inside the size limit.
        if (!left.is_small() && numbers::is_too_complex(left))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        break;
      }
      case Op::compare:
        --top;
        values[top - 1] =
            comparison_holds(in.compare, numbers::rational_compare(values[top - 1], values[top]))
                ? one_value
                : zero_value;
        break;
      case Op::min:
      case Op::max: {
        --top;
        const std::strong_ordering order = numbers::rational_compare(values[top], values[top - 1]);
        if (in.op == Op::min ? order < 0 : order > 0)
          values[top - 1] = std::move(values[top]);
        break;
      }
      case Op::ceil:
      case Op::floor: {
        Rational &argument = values[top - 1];
        Rational rounded = in.op == Op::ceil ? numbers::rational_ceil(argument)
                                             : numbers::rational_floor(argument);
        // The residual lies between -1 and 1 over the argument's
        // denominator, so it can only exceed the size limit when the
        // argument is held in GMP.
        if (!argument.is_small() && numbers::is_too_complex(argument - rounded))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        argument = std::move(rounded);
        break;
      }
      case Op::jump_if_zero:
        --top;
        if (values[top].is_zero())
          pc = in.arg - 1;
        break;
      case Op::jump:
        pc = in.arg - 1;
        break;
      case Op::fail:
        return finding(static_cast<DiagnosticCode>(in.arg), in.node);
      case Op::end:
        return std::move(values[0]);
      }
    }
  }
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
  push(Op::end, 0);
  return true;
}

void FormulaProgram::push(Op op, std::uint32_t node, std::uint32_t arg, int stack_change) {
  code_.push_back(Instruction{op, CompareOp::lt, arg, node});
  depth_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(depth_) + stack_change);
  max_depth_ = std::max(max_depth_, depth_);
}

// Children in the node-by-node evaluator's order, each leaving its value on
// the stack. A node named by two parents would be evaluated twice there; such
// tables are not compiled, so the program stays as long as the table.
bool FormulaProgram::emit(const TypedFormula &formula, std::uint32_t index) {
  if (reached_[index])
    return false;
  reached_[index] = 1;
  const FormulaNode &n = formula.nodes[index];
  const auto children = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!emit(formula, n.children[i]))
        return false;
    return true;
  };
  switch (n.kind) {
  case NodeKind::Literal:
    constants_.push_back(n.value);
    push(Op::constant, index, static_cast<std::uint32_t>(constants_.size() - 1), 1);
    return true;
  case NodeKind::Variable:
    push(Op::variable, index, index, 1);
    return true;
  case NodeKind::Neg:
    if (!children(0, 1))
      return false;
    push(Op::neg, index);
    return true;
  case NodeKind::Arithmetic: {
    if (!children(0, 2))
      return false;
    switch (n.arith_op) {
    case ArithOp::add:
      push(Op::add, index, 0, -1);
      return true;
    case ArithOp::sub:
      push(Op::sub, index, 0, -1);
      return true;
    case ArithOp::mul:
      push(Op::mul, index, 0, -1);
      return true;
    case ArithOp::div:
      push(Op::div, index, n.children[1], -1);
      return true;
    }
    push(Op::fail, index, static_cast<std::uint32_t>(DiagnosticCode::E_STRUCTURE), -1);
    return true;
  }
  case NodeKind::Comparison:
    if (!children(0, 2))
      return false;
    push(Op::compare, index, 0, -1);
    code_.back().compare = n.compare_op;
    return true;
  case NodeKind::Call:
    if (n.function == FormulaFunction::ceil || n.function == FormulaFunction::floor) {
      if (!children(0, 1))
        return false;
      push(n.function == FormulaFunction::ceil ? Op::ceil : Op::floor, index);
      return true;
    }
    if (n.children.empty()) {
      push(Op::fail, index, static_cast<std::uint32_t>(DiagnosticCode::E_ARITY), 1);
      return true;
    }
    // Each further argument against the best so far, in order.
    if (!children(0, 1))
      return false;
    for (std::size_t i = 1; i < n.children.size(); ++i) {
      if (!children(i, i + 1))
        return false;
      push(n.function == FormulaFunction::min ? Op::min : Op::max, index, 0, -1);
    }
    return true;
  case NodeKind::If: {
    if (!children(0, 1))
      return false;
    const std::size_t to_otherwise = code_.size();
    push(Op::jump_if_zero, index, 0, -1);
    if (!children(1, 2))
      return false;
    const std::size_t to_end = code_.size();
    push(Op::jump, index, 0, -1); // the other branch starts from the same depth
    code_[to_otherwise].arg = static_cast<std::uint32_t>(code_.size());
    if (!children(2, 3))
      return false;
    code_[to_end].arg = static_cast<std::uint32_t>(code_.size());
    return true;
  }
  }
  return false;
}

void FormulaProgram::bind(std::span<const std::uint32_t> slot_of_node) {
  for (Instruction &in : code_)
    if (in.op == Op::variable)
      in.arg = slot_of_node[in.node];
}

std::expected<Rational, Diagnostic> FormulaProgram::run(const TypedFormula &formula,
                                                        const Variables &variables) const {
  return ProgramRunner<ByName>::run(*this, formula, ByName{variables});
}

std::expected<Rational, Diagnostic>
FormulaProgram::run(const TypedFormula &formula,
                    std::span<const std::optional<Rational>> slots) const {
  return ProgramRunner<BySlot>::run(*this, formula, BySlot{slots});
}

} // namespace tobrek::core::rules
