// Dimension checking: decides whether a parsed formula is sound for its place
// in the catalogue (lengths with lengths, counts where counts are due, units
// where they are needed) and compiles it into a flat `TypedFormula` that
// evaluation and canonical text read many times without re-parsing.
#pragma once

#include "base/enum_names.hpp"
#include "numbers/quantity.hpp"
#include "rules/expr.hpp"

#include <map>

namespace tobrek::core::rules {

using numbers::Dim;

// What the caller expects the whole formula to be.
enum class ExpectedKind : std::uint8_t { length, area, count, boolean };
TOBREK_ENUM_NAMES(ExpectedKind, "length", "area", "count", "boolean")
std::string_view expected_kind_name(ExpectedKind kind);

struct ScopeEntry {
  // The authored value of a constant; only used to word hints.
  std::optional<std::string> value_text;
  // A count input or a counted output.
  bool is_count = false;
  Dim dim = Dim::dimensionless;
};
// Names compare byte for byte.
using Scope = std::map<std::string, ScopeEntry, std::less<>>;

// How a literal got its dimension; rule traces show it to the author.
struct DimensionNote {
  enum class Kind : std::uint8_t {
    Suffixed,   // written with a unit
    Folded,     // computed from unit-less numbers; `original` is what was written
    Inherited,  // unit-less in a length context, read as millimetres
    BareNumber, // unit-less elsewhere, value unchanged
  };
  Kind kind = Kind::BareNumber;
  std::string original; // Folded
  std::string from;     // Inherited: the operand that gave the dimension
  std::string context;  // Inherited: label of the construct
  friend bool operator==(const DimensionNote &, const DimensionNote &) = default;
};

enum class NodeKind : std::uint8_t { Literal, Variable, Neg, Arithmetic, Comparison, Call, If };

struct FormulaNode {
  NodeKind kind = NodeKind::Literal;
  // Literal: the text as written, or the display text of what was folded.
  std::string text;
  // Literal: the value at the internal scale (millimetres already applied).
  Rational value;
  // Variable.
  std::string name;
  ArithOp arith_op = ArithOp::add;
  CompareOp compare_op = CompareOp::lt;
  FormulaFunction function = FormulaFunction::min;
  // Neg: operand; Arithmetic, Comparison: left, right; Call: arguments;
  // If: condition, then, else.
  std::vector<std::uint32_t> children;
  std::optional<LiteralUnit> unit;
  Span span;
  Dim dim = Dim::dimensionless;
  bool pure_count = false;
  std::optional<DimensionNote> note; // literals only
};

// Nodes in pre-order; node 0 is the root, children come after their parent.
struct TypedFormula {
  std::vector<FormulaNode> nodes;
};

// The compiled formula, or its one finding (span of the blamed node, no
// location). The expected kind is checked against the root.
std::expected<TypedFormula, Diagnostic> check_dimensions(const Expr &expr, const Scope &scope,
                                                         ExpectedKind expected);

// The formula as hints and notes quote it: one blank around operators, ", "
// between arguments, only the parentheses the reading needs.
std::string display_text(const Expr &expr);

// Exact texts of findings and notes. Each "{}" takes one inserted text.
namespace texts {
inline constexpr std::string_view hint_write_mm = "write {}mm";
inline constexpr std::string_view hint_give_unit = "give `{}` a unit";
inline constexpr std::string_view hint_write_m2 = "write {}m2";
inline constexpr std::string_view hint_length_unit = "{}mm";
inline constexpr std::string_view hint_area_unit = "{}mm2";
inline constexpr std::string_view hint_count_divisor = "{} / {}mm";

inline constexpr std::string_view label_root = "root";
inline constexpr std::string_view label_sum = "sum";
inline constexpr std::string_view label_comparison = "comparison";
inline constexpr std::string_view label_min_max = "min/max";
inline constexpr std::string_view label_if_condition = "if condition";
inline constexpr std::string_view label_if_branches = "if branches";
inline constexpr std::string_view label_ceil_floor = "ceil/floor argument";
inline constexpr std::string_view label_count_product = "count product (P1)";
} // namespace texts

} // namespace tobrek::core::rules
