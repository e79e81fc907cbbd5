/*
 * Compiles a formula's node table into a flat register program and runs it. `rebuild` checks that
 * the table is a tree whose root is node 0, then `place`, `operands`, `operand` and `leaf` emit
 * instructions in the order the node-by-node evaluator visits children, using literals and
 * variables as direct operands where order allows. `bind` must then map each variable reference to
 * a slot before `run`. `ProgramRunner` walks the code with forward jumps for `if`, reading
 * operands from registers, constants or slots, and building each result in place in `Registers`.
 * Each finding carries the span of the node that caused it.
 */
#include "rules/program.hpp"

#include <array>
#include <memory>
#include <type_traits>

namespace tobrek::core::rules {

namespace {

// Comparisons copy one of these into their register as the value 1 or 0.
const Rational zero_value(0);
const Rational one_value(1);

// The registers of a running program, in place for the formulas at hand.
// Only the registers built are alive; each result is built where it stays,
// never assigned over an old value nor moved.
class Registers {
public:
  // Up to 32 registers live in the object itself; larger programs get heap buffers of the same
  // layout. The storage is raw bytes, and `built_` lists, in build order, which indices hold a
  // live `Rational`.
  explicit Registers(std::size_t count) {
    if (count > inline_capacity) {
      heap_values_ = std::make_unique<std::byte[]>(count * sizeof(Rational));
      heap_built_ = std::make_unique<std::uint32_t[]>(count);
      values_ = reinterpret_cast<Rational *>(heap_values_.get());
      built_ = heap_built_.get();
    }
  }
  // Destroys exactly the registers recorded by `built`; the storage of registers never built is
  // left untouched.
  ~Registers() {
    for (std::size_t i = 0; i < built_count_; ++i)
      std::destroy_at(values_ + built_[i]);
  }
  Registers(const Registers &) = delete;
  Registers &operator=(const Registers &) = delete;

  // Reading a register is valid only after it has been built.
  const Rational &operator[](std::uint32_t index) const { return values_[index]; }
  Rational &operator[](std::uint32_t index) { return values_[index]; }
  // The place of a register about to be built; `built` must follow.
  void *place(std::uint32_t index) { return values_ + index; }
  void built(std::uint32_t index) { built_[built_count_++] = index; }

private:
  static constexpr std::size_t inline_capacity = 32;
  alignas(Rational) std::byte inline_values_[inline_capacity * sizeof(Rational)];
  std::uint32_t inline_built_[inline_capacity];
  std::unique_ptr<std::byte[]> heap_values_;
  std::unique_ptr<std::uint32_t[]> heap_built_;
  // Start out pointing at the inline buffers; the constructor repoints them when more than 32
  // registers are needed.
  Rational *values_ = reinterpret_cast<Rational *>(inline_values_);
  std::uint32_t *built_ = inline_built_;
  std::size_t built_count_ = 0;
};

// Variables read from the slots the program was bound to.
struct ProgramSlots {
  // The formula and node arguments are unused. A slot index past the end, or an empty slot, yields
  // null, which the runner reports as an unknown variable.
  std::span<const std::optional<Rational>> slots;
  const Rational *find(const TypedFormula &, std::uint32_t, std::uint32_t slot) const {
    if (slot >= slots.size() || !slots[slot])
      return nullptr;
    return &*slots[slot];
  }
};

} // namespace

// Runs one program over one formula. `Lookup` only needs a `find(formula, node, slot)` that
// returns null for a variable without a value.
template <typename Lookup> class ProgramRunner {
public:
  using Op = FormulaProgram::Op;
  using From = FormulaProgram::From;
  using Instruction = FormulaProgram::Instruction;

  ProgramRunner(const FormulaProgram &program, const TypedFormula &formula, Lookup lookup)
      : program_(program), formula_(formula), lookup_(lookup), registers_(program.registers_) {}

  // There is no bound on `pc`: the code must end in `end` or a `fail`. Jumps set `pc` to the
  // target minus 1 because the loop increments it.
  std::expected<Rational, Diagnostic> run() {
    const Instruction *const code = program_.code_.data();
    for (std::size_t pc = 0;; ++pc) {
      const Instruction &in = code[pc];
      const Rational *a = nullptr;
      const Rational *b = nullptr;
      switch (in.op) {
      case Op::load:
        if (!(a = fetch(in.left, in.left_arg)))
          return failure();
        build(in, *a);
        break;
      case Op::neg:
        if (!(a = fetch(in.left, in.left_arg)))
          return failure();
        build(in, [&] { return -*a; });
        break;
      case Op::add:
      case Op::sub:
      case Op::mul:
      case Op::div: {
        if (!both(in, a, b))
          return failure();
        // The divisor expression is to blame, not the whole quotient.
        if (in.op == Op::div && b->is_zero())
          return finding(DiagnosticCode::E_DIVISION_BY_ZERO, in.aux);
        build(in, [&] {
          return in.op == Op::add   ? *a + *b
                 : in.op == Op::sub ? *a - *b
                 : in.op == Op::mul ? *a * *b
                                    : *a / *b;
        });
        // A value held inline is far inside the size limit.
        const Rational &result = registers_[in.dest];
        // The size check is skipped for inline values.
        if (!result.is_small() && numbers::is_too_complex(result))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        break;
      }
      case Op::compare:
        if (!both(in, a, b))
          return failure();
        build(in, comparison_holds(in.compare, numbers::rational_compare(*a, *b)) ? one_value
                                                                                  : zero_value);
        break;
      case Op::jump_unless:
        if (!both(in, a, b))
          return failure();
        // A failed comparison skips the then-branch by jumping to the start of the
        // otherwise-branch.
        if (!comparison_holds(in.compare, numbers::rational_compare(*a, *b)))
          pc = in.aux - 1;
        break;
      case Op::min:
      case Op::max: {
        if (!both(in, a, b))
          return failure();
        // `a` is the best so far, `b` the next argument.
        const std::strong_ordering order = numbers::rational_compare(*b, *a);
        // The comparison is strict, so on a tie the earlier argument is kept.
        build(in, (in.op == Op::min ? order < 0 : order > 0) ? *b : *a);
        break;
      }
      case Op::ceil:
      case Op::floor: {
        if (!(a = fetch(in.left, in.left_arg)))
          return failure();
        build(in, [&] {
          return in.op == Op::ceil ? numbers::rational_ceil(*a) : numbers::rational_floor(*a);
        });
        // The residual lies between -1 and 1 over the argument's
        // denominator, so it can only exceed the size limit when the
        // argument is held in GMP.
        if (!a->is_small() && numbers::is_too_complex(*a - registers_[in.dest]))
          return finding(DiagnosticCode::E_VALUE_TOO_COMPLEX, in.node);
        break;
      }
      case Op::jump_if_zero:
        if (!(a = fetch(in.left, in.left_arg)))
          return failure();
        if (a->is_zero())
          pc = in.aux - 1;
        break;
      case Op::jump:
        pc = in.aux - 1;
        break;
      case Op::fail:
        return finding(static_cast<DiagnosticCode>(in.aux), in.node);
      case Op::end:
        // The result is moved out, since the registers are destroyed when the runner is.
        return std::move(registers_[0]);
      }
    }
  }

private:
  // Copies an existing value, such as a constant, a slot or another register, into the register.
  void build(const Instruction &in, const Rational &value) {
    ::new (registers_.place(in.dest)) Rational(value);
    registers_.built(in.dest);
  }
  // A result made for its register is built there, not moved.
  void build(const Instruction &in, Rational &&value) = delete;
  // `make()` is a prvalue, so the result is constructed directly in the register's storage without
  // a temporary. Passing a ready temporary instead would hit the deleted overload and fail to
  // compile.
  template <typename Make>
  requires std::is_same_v<std::invoke_result_t<Make>, Rational>
  void build(const Instruction &in, Make make) {
    ::new (registers_.place(in.dest)) Rational(make());
    registers_.built(in.dest);
  }

  // Maps a node index back to its source span for the finding.
  std::unexpected<Diagnostic> finding(DiagnosticCode code, std::uint32_t node) const {
    return std::unexpected(formula_finding(code, formula_.nodes[node].span));
  }
  // Names the variable recorded in `unknown_` by the last failed `fetch`.
  std::unexpected<Diagnostic> failure() const {
    const FormulaNode &n = formula_.nodes[unknown_];
    return std::unexpected(core::with_detail(
        formula_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, n.span), "name", n.name));
  }

  // An operand; null (with `unknown_` set) for a variable without a value.
  const Rational *fetch(From from, std::uint32_t arg) {
    if (from == From::reg)
      return &registers_[arg];
    if (from == From::constant)
      return &program_.constants_[arg];
    const FormulaProgram::VariableRef &ref = program_.variables_[arg];
    const Rational *value = lookup_.find(formula_, ref.node, ref.slot);
    if (!value)
      unknown_ = ref.node;
    return value;
  }

  // Both operands, the left read first.
  bool both(const Instruction &in, const Rational *&a, const Rational *&b) {
    return (a = fetch(in.left, in.left_arg)) && (b = fetch(in.right, in.right_arg));
  }

  const FormulaProgram &program_;
  const TypedFormula &formula_;
  Lookup lookup_;
  Registers registers_;
  std::uint32_t unknown_ = 0;
};

// Returns nothing when the table fails the checks in `rebuild`.
std::optional<FormulaProgram> FormulaProgram::build(const TypedFormula &formula) {
  FormulaProgram program;
  if (!program.rebuild(formula))
    return std::nullopt;
  return program;
}

// Clears all earlier code, so one object can be reused for another formula. An empty table is
// refused.
bool FormulaProgram::rebuild(const TypedFormula &formula) {
  code_.clear();
  constants_.clear();
  variables_.clear();
  registers_ = 0;
  const std::size_t size = formula.nodes.size();
  if (size == 0)
    return false;
  // Every node must name only later nodes, and be named by one parent at
  // most: then placing the root places every reachable node once.
  std::array<std::uint8_t, 256> named_small{};
  std::vector<std::uint8_t> named_large;
  if (size > named_small.size())
    named_large.assign(size, 0);
  std::uint8_t *const named = named_large.empty() ? named_small.data() : named_large.data();
  std::size_t literals = 0;
  std::size_t variables = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    const FormulaNode &node = formula.nodes[i];
    if (!arity_fits(node))
      return false;
    for (std::uint32_t child : node.children)
      if (child <= i || child >= size || named[child]++ != 0)
        return false;
    literals += node.kind == NodeKind::Literal;
    variables += node.kind == NodeKind::Variable;
  }
  // At most one instruction per node, two for an `if`, and the end.
  code_.reserve(2 * size + 1);
  constants_.reserve(literals);
  variables_.reserve(variables);
  if (!place(formula, 0, new_register()))
    return false;
  code_.push_back({.op = Op::end});
  return true;
}

// Returns nothing for non-leaves. Each call appends a new entry; a literal's value is copied into
// `constants_`, and a variable's slot is filled later by `bind`.
std::optional<FormulaProgram::Operand> FormulaProgram::leaf(const TypedFormula &formula,
                                                            std::uint32_t index) {
  const FormulaNode &n = formula.nodes[index];
  if (n.kind != NodeKind::Literal && n.kind != NodeKind::Variable)
    return std::nullopt;
  if (n.kind == NodeKind::Literal) {
    constants_.push_back(n.value);
    return Operand{From::constant, static_cast<std::uint32_t>(constants_.size() - 1)};
  }
  variables_.push_back({index});
  return Operand{From::variable, static_cast<std::uint32_t>(variables_.size() - 1)};
}

// Leaves are read directly by the consuming instruction. Any other node gets a fresh register and
// its own code placed before the consumer.
std::optional<FormulaProgram::Operand> FormulaProgram::operand(const TypedFormula &formula,
                                                               std::uint32_t index) {
  if (std::optional<Operand> in_place = leaf(formula, index))
    return in_place;
  const std::uint32_t dest = new_register();
  if (!place(formula, index, dest))
    return std::nullopt;
  return Operand{From::reg, dest};
}

// The left operand is read directly only if it is a literal, which cannot fail, or a variable
// whose right operand is also a leaf. Otherwise it is loaded into a register first, because a
// direct read happens only when the instruction runs, after the right subtree's code. This ensures
// an unknown left variable is still reported before any fault inside the right subtree.
bool FormulaProgram::operands(const TypedFormula &formula, std::uint32_t left, std::uint32_t right,
                              Instruction &in) {
  const auto is = [&](std::uint32_t index, NodeKind kind) {
    return formula.nodes[index].kind == kind;
  };
  const bool right_leaf = is(right, NodeKind::Literal) || is(right, NodeKind::Variable);
  std::optional<Operand> a;
  if (is(left, NodeKind::Literal) || (right_leaf && is(left, NodeKind::Variable)))
    a = leaf(formula, left);
  else if (const std::uint32_t dest = new_register(); place(formula, left, dest))
    a = Operand{From::reg, dest};
  if (!a)
    return false;
  const std::optional<Operand> b = operand(formula, right);
  if (!b)
    return false;
  in.left = a->from;
  in.left_arg = a->arg;
  in.right = b->from;
  in.right_arg = b->arg;
  return true;
}

// Children in the node-by-node evaluator's order. (A node named by two
// parents would be evaluated twice there; such tables are not compiled, so
// the program stays as long as the table.)
bool FormulaProgram::place(const TypedFormula &formula, std::uint32_t index, std::uint32_t dest) {
  const FormulaNode &n = formula.nodes[index];
  if (n.kind == NodeKind::Literal || n.kind == NodeKind::Variable) {
    const std::optional<Operand> value = leaf(formula, index);
    if (!value)
      return false;
    code_.push_back(
        {.op = Op::load, .left = value->from, .node = index, .dest = dest, .left_arg = value->arg});
    return true;
  }
  // Both binary and unary nodes write their result into `dest`, the register the parent chose for
  // them.
  const auto binary = [&](Op op, std::uint32_t aux = 0, CompareOp compare = CompareOp::lt) {
    Instruction in{.op = op, .compare = compare, .node = index, .aux = aux, .dest = dest};
    if (!operands(formula, n.children[0], n.children[1], in))
      return false;
    code_.push_back(in);
    return true;
  };
  const auto unary = [&](Op op) {
    const std::optional<Operand> value = operand(formula, n.children[0]);
    if (!value)
      return false;
    code_.push_back(
        {.op = op, .left = value->from, .node = index, .dest = dest, .left_arg = value->arg});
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
      // The divisor's node index rides in `aux`, so a division by zero blames the divisor's span.
      return binary(Op::div, n.children[1]);
    }
    // Both operands are evaluated before the operator is found wanting.
    for (std::uint32_t child : n.children)
      if (!place(formula, child, new_register()))
        return false;
    code_.push_back({.op = Op::fail,
                     .node = index,
                     .aux = static_cast<std::uint32_t>(DiagnosticCode::E_STRUCTURE)});
    return true;
  case NodeKind::Comparison:
    return binary(Op::compare, 0, n.compare_op);
  case NodeKind::Call: {
    if (n.function == FormulaFunction::ceil || n.function == FormulaFunction::floor)
      return unary(n.function == FormulaFunction::ceil ? Op::ceil : Op::floor);
    // A call with no arguments fails with E_ARITY only when it runs.
    if (n.children.empty()) {
      code_.push_back({.op = Op::fail,
                       .node = index,
                       .aux = static_cast<std::uint32_t>(DiagnosticCode::E_ARITY)});
      return true;
    }
    // A single argument is placed straight into `dest`, so min(x) and max(x) evaluate to x.
    if (n.children.size() == 1)
      return place(formula, n.children[0], dest);
    // Each further argument against the best so far, in order.
    const Op op = n.function == FormulaFunction::min ? Op::min : Op::max;
    const std::size_t last = n.children.size() - 1;
    // A chain of pairwise steps: for min(a, b, c), the first step writes min(a, b) to a new
    // register, and the next writes min of that and c to `dest`.
    Instruction first{.op = op, .node = index, .dest = last == 1 ? dest : new_register()};
    if (!operands(formula, n.children[0], n.children[1], first))
      return false;
    code_.push_back(first);
    std::uint32_t best = first.dest;
    for (std::size_t i = 2; i <= last; ++i) {
      const std::optional<Operand> next = operand(formula, n.children[i]);
      if (!next)
        return false;
      const std::uint32_t to = i == last ? dest : new_register();
      code_.push_back({.op = op,
                       .left = From::reg,
                       .right = next->from,
                       .node = index,
                       .dest = to,
                       .left_arg = best,
                       .right_arg = next->arg});
      best = to;
    }
    return true;
  }
  case NodeKind::If: {
    const std::uint32_t condition = n.children[0];
    const FormulaNode &c = formula.nodes[condition];
    // A comparison condition becomes a `jump_unless` that carries its operands and blames the
    // comparison's node. Any other condition is computed into a register and tested with
    // `jump_if_zero`.
    if (c.kind == NodeKind::Comparison) {
      // The comparison decides the branch without a value of its own.
      Instruction in{.op = Op::jump_unless, .compare = c.compare_op, .node = condition};
      if (!operands(formula, c.children[0], c.children[1], in))
        return false;
      code_.push_back(in);
    } else {
      const std::optional<Operand> value = operand(formula, condition);
      if (!value)
        return false;
      code_.push_back(
          {.op = Op::jump_if_zero, .left = value->from, .node = index, .left_arg = value->arg});
    }
    // The jump just emitted is patched once the otherwise-branch's start is known. Both branches
    // write to the same `dest`, and only one of them runs.
    const std::size_t to_otherwise = code_.size() - 1;
    if (!place(formula, n.children[1], dest))
      return false;
    const std::size_t to_end = code_.size();
    code_.push_back({.op = Op::jump, .node = index});
    // The layout is test, then-branch, jump, otherwise-branch; a failed test lands on the first
    // instruction of the otherwise-branch.
    code_[to_otherwise].aux = static_cast<std::uint32_t>(code_.size());
    if (!place(formula, n.children[2], dest))
      return false;
    // The unconditional jump after the then-branch skips to the first instruction after the whole
    // `if`.
    code_[to_end].aux = static_cast<std::uint32_t>(code_.size());
    return true;
  }
  }
  return false;
}

// `slot_of_node` is indexed by node number, so it must cover every variable node the program
// refers to.
void FormulaProgram::bind(std::span<const std::uint32_t> slot_of_node) {
  for (VariableRef &ref : variables_)
    ref.slot = slot_of_node[ref.node];
}

// Runs with slot lookups, so `bind` must have filled the slots first; a variable whose slot is out
// of range or empty fails as unknown.
std::expected<Rational, Diagnostic>
FormulaProgram::run(const TypedFormula &formula,
                    std::span<const std::optional<Rational>> slots) const {
  return ProgramRunner<ProgramSlots>(*this, formula, ProgramSlots{slots}).run();
}

} // namespace tobrek::core::rules
