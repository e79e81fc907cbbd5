/*
 * Tests the dimension checker and the display text through the public header, parsing each formula
 * first and checking it against one fixed scope. Accepted formulas are flattened by `dump` into
 * one line per node, giving the kind, dimension, count flag and literal note, so a whole compiled
 * table is compared as a list of strings. Refused formulas are compared on diagnostic code, span
 * and details. A separate test reads node indices, children and spans directly, and the last test
 * checks `display_text` on parsed expressions alone.
 */
#include "rules/check.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::rules {
namespace {

// w, h: lengths; n: a count; k: a dimensionless derived value; c: a
// dimensionless constant authored as "25"; a: an area; b: a boolean.
const Scope &scope() {
  // Built once on first call and returned by reference. It covers each dimension the checker
  // distinguishes. Only `c` has an authored value, and that value is what the `write 25mm` hint
  // quotes.
  static const Scope names = {
      {"w", {std::nullopt, false, Dim::length}},
      {"h", {std::nullopt, false, Dim::length}},
      {"n", {std::nullopt, true, Dim::dimensionless}},
      {"k", {std::nullopt, false, Dim::dimensionless}},
      {"c", {"25", false, Dim::dimensionless}},
      {"a", {std::nullopt, false, Dim::area}},
      {"b", {std::nullopt, false, Dim::boolean}},
  };
  return names;
}

// Parse failures are returned as they are. A refused case that fails to parse therefore shows up
// as a code mismatch, not as a crash.
std::expected<TypedFormula, Diagnostic> check(std::string_view text, ExpectedKind kind) {
  auto expr = parse_formula(text);
  if (!expr)
    return std::unexpected(expr.error());
  return check_dimensions(**expr, scope(), kind);
}

// The leading blank lets the result be appended straight onto a dump line. Non-literal nodes have
// no note and add nothing.
std::string note_text(const std::optional<DimensionNote> &note) {
  if (!note)
    return "";
  switch (note->kind) {
  case DimensionNote::Kind::Suffixed:
    return " suffixed";
  case DimensionNote::Kind::Folded:
    return " folded(" + note->original + ")";
  case DimensionNote::Kind::Inherited:
    return " inherited(" + note->from + "|" + note->context + ")";
  case DimensionNote::Kind::BareNumber:
    return " bare";
  }
  // Reached only for a kind value outside the four enumerators.
  return "";
}

// One line per node in table order: what it is, its dimension, whether it
// is a pure count, and for literals the value and note.
std::vector<std::string> dump(const TypedFormula &formula) {
  std::vector<std::string> out;
  // The table is in pre-order, so every expected list names a parent before its children and a
  // left subtree before its right.
  for (const FormulaNode &node : formula.nodes) {
    std::string line;
    switch (node.kind) {
    case NodeKind::Literal:
      line = numbers::rational_to_text(node.value);
      break;
    case NodeKind::Variable:
      line = node.name;
      break;
    case NodeKind::Neg:
      line = "neg";
      break;
    case NodeKind::Arithmetic:
      line = arith_text(node.arith_op);
      break;
    case NodeKind::Comparison:
      line = compare_text(node.compare_op);
      break;
    case NodeKind::Call:
      line = function_name(node.function);
      break;
    case NodeKind::If:
      line = "if";
      break;
    }
    // A line reads `kind:dim`, then `+count` for a pure count, then the note. For example,
    // `2:dimensionless+count bare` is a bare literal 2.
    line += ":" + std::string(numbers::dim_name(node.dim));
    if (node.pure_count)
      line += "+count";
    line += note_text(node.note);
    out.push_back(line);
  }
  return out;
}

// One formula that must compile, with its expected dump lines in table order.
struct Accepted {
  std::string text;
  ExpectedKind kind;
  std::vector<std::string> nodes;
};

TEST(CheckDimensions, CompilesWithDimensionsAndNotes) {
  using K = ExpectedKind;
  // The bare `10` in `w - 10` compiles to the same 10000000 as the written `10mm`; only the note
  // differs. In `w * (2 + 3)` the folded 5 stays dimensionless, because a factor of a product is
  // not read as millimetres.
  const std::vector<Accepted> cases = {
      {"w - 10", K::length, {"-:length", "w:length", "10000000:length inherited(w|sum)"}},
      {"w - 10mm", K::length, {"-:length", "w:length", "10000000:length suffixed"}},
      {"3", K::count, {"3:dimensionless+count bare"}},
      {"ceil(w / 500mm)",
       K::count,
       {"ceil:dimensionless+count", "/:dimensionless", "w:length", "500000000:length suffixed"}},
      {"n > 2", K::boolean, {">:boolean", "n:dimensionless+count", "2:dimensionless+count bare"}},
      {"w > 100",
       K::boolean,
       {">:boolean", "w:length", "100000000:length inherited(w|comparison)"}},
      {"100 < w",
       K::boolean,
       {"<:boolean", "100000000:length inherited(w|comparison)", "w:length"}},
      {"w * h > 2m2",
       K::boolean,
       {">:boolean", "*:area", "w:length", "h:length", "2000000000000000000:area suffixed"}},
      {"if(w > h, 1, 2)",
       K::count,
       {"if:dimensionless+count", ">:boolean", "w:length", "h:length", "1:dimensionless+count bare",
        "2:dimensionless+count bare"}},
      {"min(w, 100)",
       K::length,
       {"min:length", "w:length", "100000000:length inherited(w|min/max)"}},
      {"w - n * 5",
       K::length,
       {"-:length", "w:length", "*:length", "n:dimensionless+count",
        "5000000:length inherited(w|count product (P1))"}},
      {"w * h / w", K::length, {"/:length", "*:length", "w:length", "h:length", "w:length"}},
      {"min(w, h) - 5",
       K::length,
       {"-:length", "min:length", "w:length", "h:length",
        "5000000:length inherited(min(w, h)|sum)"}},
      // Folded numbers in a length context are millimetres too.
      {"w - 2 * 3", K::length, {"-:length", "w:length", "6000000:length folded(2 * 3)"}},
      {"w + -5", K::length, {"+:length", "w:length", "-5000000:length folded(-5)"}},
      {"w * (2 + 3)", K::length, {"*:length", "w:length", "5:dimensionless+count folded(2 + 3)"}},
      {"ceil(2.5) < 3",
       K::boolean,
       {"<:boolean", "3:dimensionless+count folded(ceil(2.5))", "3:dimensionless+count bare"}},
      {"if(w > 1000, w - 10, w)",
       K::length,
       {"if:length", ">:boolean", "w:length", "1000000000:length inherited(w|comparison)",
        "-:length", "w:length", "10000000:length inherited(w|sum)", "w:length"}},
      // A bare branch takes the incoming context and its label.
      {"w + if(n > 1, 2, 3)",
       K::length,
       {"+:length", "w:length", "if:length", ">:boolean", "n:dimensionless+count",
        "1:dimensionless+count bare", "2000000:length inherited(w|sum)",
        "3000000:length inherited(w|sum)"}},
      // The factor with most constants carries the millimetres.
      {"w - n * 2 * (3 + n)",
       K::length,
       {"-:length", "w:length", "*:length", "*:length", "n:dimensionless+count",
        "2000000:length inherited(w|count product (P1))", "+:dimensionless+count",
        "3:dimensionless+count bare", "n:dimensionless+count"}},
      {"w - 2 * (3 + 4 * n)",
       K::length,
       {"-:length", "w:length", "*:length", "2:dimensionless+count bare", "+:length",
        "3000000:length inherited(w|count product (P1))", "*:length",
        "4000000:length inherited(w|count product (P1))", "n:dimensionless+count"}},
      {"-w", K::length, {"neg:length", "w:length"}},
      {"if(b, w, 2)",
       K::length,
       {"if:length", "b:boolean", "w:length", "2000000:length inherited(w|if branches)"}},
      {"a + 1mm2", K::area, {"+:area", "a:area", "1000000000000:area suffixed"}},
      {"k", K::count, {"k:dimensionless"}},
      {"n / 2",
       K::count,
       {"/:dimensionless", "n:dimensionless+count", "2:dimensionless+count bare"}},
  };
  // SCOPED_TRACE names the formula in any failure inside this iteration.
  for (const Accepted &accepted : cases) {
    SCOPED_TRACE(accepted.text);
    const auto formula = check(accepted.text, accepted.kind);
    // ASSERT stops the whole test at the first refusal and prints that diagnostic.
    ASSERT_TRUE(formula.has_value()) << formula.error();
    EXPECT_EQ(dump(*formula), accepted.nodes);
  }
}

// Spans are half-open byte offsets into the source text. In `min(w, h) - 5` the `5` sits at offset
// 12, giving {12, 13}, and the root covers all 13 bytes.
TEST(CheckDimensions, TableKeepsPreOrderChildrenAndSpans) {
  const auto formula = check("min(w, h) - 5", ExpectedKind::length);
  ASSERT_TRUE(formula.has_value());
  const auto &nodes = formula->nodes;
  // The five nodes are `-`, `min`, `w`, `h`, `5`. The root's children are 1 and 4 because the
  // `min` subtree fills indices 1 to 3.
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].children, (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(nodes[1].children, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(nodes[0].span, (Span{0, 13}));
  EXPECT_EQ(nodes[1].span, (Span{0, 9}));
  EXPECT_EQ(nodes[4].span, (Span{12, 13}));
  EXPECT_EQ(nodes[4].text, "5");
  // A bare literal has no unit, even when the context has made its dimension length.
  EXPECT_FALSE(nodes[4].unit.has_value());

  // Folding replaces `2 * 3` with a single literal node. Its text is the display text of the
  // folded part, and its span covers that whole part.
  const auto folded = check("w - 2 * 3", ExpectedKind::length);
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->nodes[2].text, "2 * 3");
  EXPECT_EQ(folded->nodes[2].span, (Span{4, 9}));
}

// Details default to empty, so cases such as `2 < 3` assert that the finding carries no details at
// all.
struct Refused {
  std::string text;
  ExpectedKind kind;
  DiagnosticCode code;
  Span span;
  std::map<std::string, std::string> details = {};
};

TEST(CheckDimensions, RefusesWithTheRankedFinding) {
  using K = ExpectedKind;
  using C = DiagnosticCode;
  // When several problems exist, only the highest-ranked one is reported. In `x + 1/0` the
  // division by zero at {4, 7} is reported instead of the unknown `x`, while `x + w` reports the
  // unknown name. A bare `2` compared with an area gets `write 2m2`; a bare literal compared with
  // a length gets no such hint.
  const std::vector<Refused> cases = {
      {"1200", K::length, C::E_UNIT_REQUIRED, {0, 4}, {{"hint", "1200mm"}}},
      {"2 * 3", K::length, C::E_UNIT_REQUIRED, {0, 5}, {{"hint", "2 * 3mm"}}},
      {"n * 3", K::length, C::E_UNIT_REQUIRED, {0, 5}, {{"hint", "3mm"}}},
      {"3", K::area, C::E_UNIT_REQUIRED, {0, 1}, {{"hint", "3mm2"}}},
      {"w * h",
       K::length,
       C::E_OUTPUT_KIND_DIM,
       {0, 5},
       {{"expected", "length"}, {"found", "area"}}},
      {"w / 500",
       K::count,
       C::E_OUTPUT_KIND_DIM,
       {0, 7},
       {{"expected", "count"}, {"found", "length"}, {"hint", "w / 500mm"}}},
      {"(w + h) / (2 + 3)",
       K::count,
       C::E_OUTPUT_KIND_DIM,
       {1, 16},
       {{"expected", "count"}, {"found", "length"}, {"hint", "w + h / 2 + 3mm"}}},
      {"w / 2mm * w",
       K::count,
       C::E_OUTPUT_KIND_DIM,
       {0, 11},
       {{"expected", "count"}, {"found", "length"}}},
      {"w", K::count, C::E_OUTPUT_KIND_DIM, {0, 1}, {{"expected", "count"}, {"found", "length"}}},
      {"w > h",
       K::length,
       C::E_OUTPUT_KIND_DIM,
       {0, 5},
       {{"expected", "length"}, {"found", "boolean"}}},
      {"1",
       K::boolean,
       C::E_OUTPUT_KIND_DIM,
       {0, 1},
       {{"expected", "boolean"}, {"found", "dimensionless"}}},
      {"ceil(w)", K::count, C::E_DIMENSION, {0, 7}, {{"left", "length"}, {"right", "length"}}},
      {"w + k",
       K::length,
       C::E_DIMENSION,
       {0, 5},
       {{"left", "length"}, {"right", "dimensionless"}, {"hint", "give `k` a unit"}}},
      {"k + w",
       K::length,
       C::E_DIMENSION,
       {0, 5},
       {{"left", "dimensionless"}, {"right", "length"}, {"hint", "give `k` a unit"}}},
      {"w + c",
       K::length,
       C::E_DIMENSION,
       {0, 5},
       {{"left", "length"}, {"right", "dimensionless"}, {"hint", "write 25mm"}}},
      {"w + n",
       K::length,
       C::E_DIMENSION,
       {0, 5},
       {{"left", "length"}, {"right", "dimensionless"}}},
      {"min(w, 2, 2 * k)",
       K::length,
       C::E_DIMENSION,
       {0, 16},
       {{"left", "length"}, {"right", "dimensionless"}, {"hint", "give `k` a unit"}}},
      {"w + 2 * (k + 1)",
       K::length,
       C::E_DIMENSION,
       {0, 14},
       {{"left", "length"}, {"right", "dimensionless"}, {"hint", "write 2mm"}}},
      {"w * h * w", K::length, C::E_DIMENSION, {0, 9}, {{"left", "length"}, {"right", "length"}}},
      {"1 / w", K::count, C::E_DIMENSION, {0, 5}, {{"left", "dimensionless"}, {"right", "length"}}},
      {"(w > h) * 2mm",
       K::length,
       C::E_DIMENSION,
       {1, 13},
       {{"left", "boolean"}, {"right", "length"}}},
      {"(w > h) + 1",
       K::count,
       C::E_DIMENSION,
       {1, 11},
       {{"left", "boolean"}, {"right", "boolean"}}},
      {"if(w, 1, 2)",
       K::count,
       C::E_DIMENSION,
       {0, 11},
       {{"left", "length"}, {"right", "boolean"}}},
      {"if(1, w, h)",
       K::length,
       C::E_DIMENSION,
       {0, 11},
       {{"left", "dimensionless"}, {"right", "boolean"}}},
      {"if(w > h, w, a)",
       K::length,
       C::E_DIMENSION,
       {0, 15},
       {{"left", "length"}, {"right", "area"}}},
      {"-(w > h)", K::length, C::E_DIMENSION, {0, 7}, {{"left", "boolean"}, {"right", "boolean"}}},
      {"2 < 3", K::boolean, C::E_LITERAL_ONLY_COMPARISON, {0, 5}},
      {"w * h > 2", K::boolean, C::E_UNIT_REQUIRED, {8, 9}, {{"hint", "write 2m2"}}},
      {"a - n * 2", K::area, C::E_UNIT_REQUIRED, {4, 9}, {{"hint", "write 2m2"}}},
      {"x + w", K::length, C::E_UNKNOWN_VARIABLE, {0, 1}, {{"name", "x"}}},
      {"x + (w + n)", K::length, C::E_UNKNOWN_VARIABLE, {0, 1}, {{"name", "x"}}},
      {"W", K::length, C::E_UNKNOWN_VARIABLE, {0, 1}, {{"name", "W"}}},
      {"w + 1/0", K::length, C::E_DIVISION_BY_ZERO, {4, 7}},
      // Folding fits the size limit; reading the result as millimetres does not.
      {"w + 999999999*999999999*999999999*999999999*999999999*999999999*999999999*999999999",
       K::length,
       C::E_VALUE_TOO_COMPLEX,
       {4, 83}},
      {"x + 1/0", K::length, C::E_DIVISION_BY_ZERO, {4, 7}},
      {"999999999*999999999*999999999*999999999*999999999*999999999*999999999*999999999*"
       "999999999*2",
       K::count,
       C::E_VALUE_TOO_COMPLEX,
       {0, 89}},
      // The root check outranks a unit missing deeper down.
      {"w * h + 2",
       K::length,
       C::E_OUTPUT_KIND_DIM,
       {0, 9},
       {{"expected", "length"}, {"found", "area"}}},
      {"w * h > 2",
       K::count,
       C::E_OUTPUT_KIND_DIM,
       {0, 9},
       {{"expected", "count"}, {"found", "boolean"}}},
  };
  // Each formula must be refused, and code, span and details must all match exactly.
  for (const Refused &refused : cases) {
    SCOPED_TRACE(refused.text);
    const auto formula = check(refused.text, refused.kind);
    ASSERT_FALSE(formula.has_value());
    EXPECT_EQ(formula.error().code, refused.code) << formula.error();
    EXPECT_EQ(formula.error().span, refused.span) << formula.error();
    EXPECT_EQ(formula.error().details, refused.details);
    // No refusal sets a path; only the span locates the blamed node.
    EXPECT_TRUE(formula.error().path.empty());
  }
}

// Parentheses survive only where dropping them would change the reading. `(a+b)-c` loses them
// because the left operand of a subtraction reads the same without them. `a-(b-c)` and `a/(b*c)`
// keep them. Comparisons used as operands keep theirs, and the literal `2.50mm` keeps the digits
// as written.
TEST(DisplayText, WrapsOnlyWhereTheReadingNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(a+b)*-c", "(a + b) * -c"},
      {"(a+b)-c", "a + b - c"},
      {"a-(b-c)", "a - (b - c)"},
      {"a/(b*c)", "a / (b * c)"},
      {"a*b/c", "a * b / c"},
      {"-(a+b)", "-(a + b)"},
      {"- -a", "--a"},
      {"(a<b)==(c<d)", "(a < b) == (c < d)"},
      {"(a<b)+1", "(a < b) + 1"},
      {"if(a<b,min(a,b,2),2.50mm)", "if(a < b, min(a, b, 2), 2.50mm)"},
      {"-ceil(x)", "-ceil(x)"},
  };
  // These formulas are only parsed, never checked against a scope, so names outside the test scope
  // such as `d` and `x` are fine here.
  for (const auto &[text, expected] : cases) {
    const auto expr = parse_formula(text);
    ASSERT_TRUE(expr.has_value()) << text;
    EXPECT_EQ(display_text(**expr), expected) << text;
  }
}

} // namespace
} // namespace tobrek::core::rules
