// A parsed formula: a tree of nodes, each with its byte span in the text.
// parse_formula enforces grammar, reserved words, argument counts and the
// size limits; names and dimensions are the dimension check's business.
#pragma once

#include "base/enum_names.hpp"
#include "numbers/rational.hpp"
#include "rules/lexer.hpp"

#include <array>
#include <functional>
#include <memory>
#include <variant>

namespace tobrek::core::rules {

using numbers::Rational;

inline constexpr std::size_t max_nodes = 128;
inline constexpr std::size_t max_depth = 16;

enum class ArithOp : std::uint8_t { add, sub, mul, div };
TOBREK_ENUM_NAMES(ArithOp, "+", "-", "*", "/")
enum class FormulaFunction : std::uint8_t { min, max, ceil, floor };
TOBREK_ENUM_NAMES(FormulaFunction, "min", "max", "ceil", "floor")

std::string_view arith_text(ArithOp op);
std::string_view function_name(FormulaFunction function);

// No name below may be a variable; only if, min, max, ceil and floor mean
// something. Unit and function names are kept out so that a formula cannot
// read like something it is not.
inline constexpr std::array<std::string_view, 19> reserved_words = {
    "if", "min", "max", "ceil", "floor", "mm",  "mm2", "m",  "m2", "in",
    "ft", "cm",  "in2", "ft2",  "round", "abs", "and", "or", "not"};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  struct Literal {
    std::string text; // as written, unit suffix included ("2.5m")
    Rational value;   // nanometres (mm, m), square nanometres (mm2, m2), else plain
    std::optional<LiteralUnit> unit;
  };
  struct Variable {
    std::string name;
  };
  struct Neg {
    ExprPtr operand;
  };
  struct Arithmetic {
    ArithOp op;
    ExprPtr left;
    ExprPtr right;
  };
  struct Comparison {
    CompareOp op;
    ExprPtr left;
    ExprPtr right;
  };
  struct Call {
    FormulaFunction function;
    std::vector<ExprPtr> args;
  };
  struct If {
    ExprPtr condition;
    ExprPtr then;
    ExprPtr otherwise;
  };

  std::variant<Literal, Variable, Neg, Arithmetic, Comparison, Call, If> node;
  Span span;
};

// The formula's tree, or its first lexical or grammatical finding.
std::expected<ExprPtr, Diagnostic> parse_formula(std::string_view text);

// Calls the visitor on every node in pre-order: the node, then its children
// (operand; left, right; arguments in order; condition, then, else).
void visit_expr(const Expr &expr, const std::function<void(const Expr &)> &visitor);

// The children of a node in the order above.
std::vector<const Expr *> children_of(const Expr &expr);

} // namespace tobrek::core::rules
