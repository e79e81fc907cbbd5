/*
 * Writes a checked formula's flat node table back out as one blank-free text, recursing from a
 * node index through its children. Literals are written as their stored value plus a dimension
 * tag, and every negation, operation and call is written with explicit parentheses. Only
 * comparisons are reordered: a side containing a variable goes first, otherwise the bytewise
 * smaller side, and the operator is mirrored when the sides swap. The writer and the variable
 * search both stop on an out-of-range index or once the depth passes the table size, so a cyclic
 * or malformed table gives partial or empty output rather than endless recursion.
 */
#include "rules/canonical.hpp"

#include <algorithm>

namespace tobrek::core::rules {
namespace {

// Boolean and dimensionless literals share "#D", so the tag only separates length, area and
// everything else.
std::string_view dim_tag(Dim dim) {
  switch (dim) {
  case Dim::length:
    return "#L";
  case Dim::area:
    return "#A";
  case Dim::dimensionless:
  case Dim::boolean:
    break;
  }
  return "#D";
}

// Gives the operator that keeps the meaning once the two sides are exchanged: "100 < w" read from
// the other side is "w > 100". Equality and inequality are symmetric and come back unchanged.
CompareOp mirrored(CompareOp op) {
  switch (op) {
  case CompareOp::lt:
    return CompareOp::gt;
  case CompareOp::le:
    return CompareOp::ge;
  case CompareOp::gt:
    return CompareOp::lt;
  case CompareOp::ge:
    return CompareOp::le;
  case CompareOp::eq:
  case CompareOp::ne:
    break;
  }
  return op;
}

// Tables from the dimension check are trees of at most a few hundred nodes;
// a malformed index writes nothing rather than reading out of bounds.
bool valid(const TypedFormula &formula, std::uint32_t node) { return node < formula.nodes.size(); }

// A tree cannot be deeper than its node count, so a depth beyond the table size means a child
// index leads back up the table; writing stops there.
void write(const TypedFormula &formula, std::uint32_t index, std::string &out, std::size_t depth) {
  if (!valid(formula, index) || depth > formula.nodes.size())
    return;
  const FormulaNode &node = formula.nodes[index];
  // A child index past the node's child list writes nothing, so a node with too few children still
  // gets balanced parentheses.
  const auto child = [&](std::size_t i, std::string &to) {
    if (i < node.children.size())
      write(formula, node.children[i], to, depth + 1);
  };
  switch (node.kind) {
  case NodeKind::Literal:
    out += numbers::rational_to_text(node.value);
    out += dim_tag(node.dim);
    return;
  case NodeKind::Variable:
    out += node.name;
    return;
  case NodeKind::Neg:
    out += "-(";
    child(0, out);
    out += ")";
    return;
  case NodeKind::Arithmetic:
    out += "(";
    child(0, out);
    out += arith_text(node.arith_op);
    child(1, out);
    out += ")";
    return;
  case NodeKind::Comparison: {
    std::string left;
    std::string right;
    child(0, left);
    child(1, right);
    // The variable test applies only to exactly two children; with any other count both flags are
    // false and byte order decides.
    const bool left_var = node.children.size() == 2 && contains_variable(formula, node.children[0]);
    const bool right_var =
        node.children.size() == 2 && contains_variable(formula, node.children[1]);
    // Example: in "w >= h" both sides have a variable and "h" sorts first, so the sides swap and
    // ge becomes le, giving "(h<=w)". In "100 < w" only the right side has one, so it swaps to
    // "(w>100000000#L)".
    bool swap = false;
    if (right_var != left_var)
      swap = right_var;
    else
      swap = std::lexicographical_compare(
          right.begin(), right.end(), left.begin(), left.end(), [](char a, char b) {
            // Bytes are compared as unsigned so characters above 127 sort the same where char is
            // signed; the comparison is strict, so equal texts keep their written order.
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
          });
    out += "(";
    out += swap ? right : left;
    out += compare_text(swap ? mirrored(node.compare_op) : node.compare_op);
    out += swap ? left : right;
    out += ")";
    return;
  }
  case NodeKind::Call:
    out += function_name(node.function);
    out += "(";
    // Arguments keep their written order; only the two sides of a comparison are ever reordered.
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i > 0)
        out += ",";
      child(i, out);
    }
    out += ")";
    return;
  case NodeKind::If:
    out += "if(";
    child(0, out);
    out += ",";
    child(1, out);
    out += ",";
    child(2, out);
    out += ")";
    return;
  }
}

// Uses the same index and depth guards as write; any_of stops at the first variable found.
bool has_variable(const TypedFormula &formula, std::uint32_t index, std::size_t depth) {
  if (!valid(formula, index) || depth > formula.nodes.size())
    return false;
  const FormulaNode &node = formula.nodes[index];
  if (node.kind == NodeKind::Variable)
    return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [&](std::uint32_t child) { return has_variable(formula, child, depth + 1); });
}

} // namespace

std::string canonical_text(const TypedFormula &formula, std::uint32_t node) {
  std::string out;
  write(formula, node, out, 0);
  return out;
}

bool contains_variable(const TypedFormula &formula, std::uint32_t node) {
  return has_variable(formula, node, 0);
}

} // namespace tobrek::core::rules
