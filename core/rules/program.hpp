// A compiled formula flattened into a short postfix program, for evaluating
// the value alone many times: the table's structure is checked once when the
// program is built, literals are copied out of their nodes, and evaluation
// runs small instructions over a stack of values instead of walking the
// nodes. Values and failures (code, span, details, which failure comes
// first) are those of the node-by-node evaluator.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rules/eval.hpp"

namespace tobrek::core::rules {

// Number of children each kind needs (a min or max of none is counted sound
// here: it fails where it is reached).
inline bool arity_fits(const FormulaNode &node) {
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
// Whether `op` holds for two values compared in this order.
inline bool comparison_holds(CompareOp op, std::strong_ordering order) {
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

class FormulaProgram {
public:
  // The program of `formula`, or none when its table is not a tree whose
  // every node fits its arity and names only later nodes (such tables are
  // left to the node-by-node evaluator, which checks every step).
  static std::optional<FormulaProgram> build(const TypedFormula &formula);

  // As `build`, reusing this object's storage.
  bool rebuild(const TypedFormula &formula);

  // Makes every variable read a numbered slot instead of a name: the slot
  // of its node in `slot_of_node` (one entry per node of the formula).
  void bind(std::span<const std::uint32_t> slot_of_node);

  // The value, or the first failure. `formula` is the one the program was
  // built from: failures quote its spans and names. A variable's slot is
  // read only where the variable is reached; one never bound reads as an
  // unknown name.
  std::expected<Rational, Diagnostic> run(const TypedFormula &formula,
                                          std::span<const std::optional<Rational>> slots) const;

private:
  // Each instruction but the jumps builds its result in its own register
  // (`dest`); the two branches of an `if` build into the same one, and only
  // one of them runs, so no register is built twice and none is built over
  // a value an instruction still reads.
  enum class Op : std::uint8_t {
    load, // the left operand
    neg,
    add,
    sub,
    mul,
    div, // aux: the divisor's node
    compare,
    min, // left: the least so far; right: the next argument
    max,
    ceil,
    floor,
    jump_unless,  // to aux unless the comparison of the operands holds
    jump_if_zero, // to aux when the left operand is zero
    jump,         // to aux
    fail,         // aux: the diagnostic code
    end,          // the value is in register 0
  };
  // Where an operand comes from: a register, a literal, or a variable (looked
  // up when the instruction runs, the left operand before the right one).
  enum class From : std::uint8_t { reg, constant, variable };
  struct Instruction {
    Op op;
    From left = From::reg;
    From right = From::reg;
    CompareOp compare = CompareOp::lt;
    std::uint32_t node = 0; // blamed by failures
    std::uint32_t aux = 0;
    std::uint32_t dest = 0;
    std::uint32_t left_arg = 0; // register, constants_ or variables_ index
    std::uint32_t right_arg = 0;
  };
  struct VariableRef {
    std::uint32_t node;
    std::uint32_t slot = UINT32_MAX;
  };
  struct Operand {
    From from = From::reg;
    std::uint32_t arg = 0;
  };

  // Code that leaves the value of node `index` in register `dest`.
  bool place(const TypedFormula &formula, std::uint32_t index, std::uint32_t dest);
  // The operand a child gives without an instruction of its own, if it is a
  // literal or a variable; none for anything else.
  std::optional<Operand> leaf(const TypedFormula &formula, std::uint32_t index);
  // A leaf in place, else the child placed in a new register.
  std::optional<Operand> operand(const TypedFormula &formula, std::uint32_t index);
  // Two operands in evaluation order: a leaf on the right is read by the
  // instruction itself; on the left, a literal always is, a variable only
  // when the right is a leaf too (else the right's failures would come
  // first).
  bool operands(const TypedFormula &formula, std::uint32_t left, std::uint32_t right,
                Instruction &in);
  std::uint32_t new_register() { return registers_++; }

  std::vector<Instruction> code_;
  std::vector<Rational> constants_;
  std::vector<VariableRef> variables_;
  std::uint32_t registers_ = 0;

  template <typename Lookup> friend class ProgramRunner;
};

} // namespace tobrek::core::rules
