/*
 * Tests for `parse_formula` and `visit_expr`. They cover tree shape and precedence, literal
 * conversion, spans that leave out parentheses, each refusal's code, span and details, and the
 * depth and node limits at their edges. Helpers turn a tree into one prefix string and generate
 * deep or long formulas.
 */
#include "rules/expr.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::rules {
namespace {

// The tree as a prefix form with every literal's value, so that shape,
// precedence and conversion show in one string.
std::string shape(const Expr &expr) {
  // Prints literals as "written=value", so one string shows both the source text and the exact
  // scaled rational.
  return std::visit(
      [](const auto &node) -> std::string {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Literal>)
          return node.text + "=" + numbers::rational_to_text(node.value);
        else if constexpr (std::is_same_v<T, Expr::Variable>)
          return node.name;
        else if constexpr (std::is_same_v<T, Expr::Neg>)
          return "(neg " + shape(*node.operand) + ")";
        else if constexpr (std::is_same_v<T, Expr::Arithmetic>)
          return "(" + std::string(arith_text(node.op)) + " " + shape(*node.left) + " " +
                 shape(*node.right) + ")";
        else if constexpr (std::is_same_v<T, Expr::Comparison>)
          return "(" + std::string(compare_text(node.op)) + " " + shape(*node.left) + " " +
                 shape(*node.right) + ")";
        else if constexpr (std::is_same_v<T, Expr::Call>) {
          std::string out = "(" + std::string(function_name(node.function));
          for (const auto &arg : node.args)
            out += " " + shape(*arg);
          return out + ")";
        } else
          return "(if " + shape(*node.condition) + " " + shape(*node.then) + " " +
                 shape(*node.otherwise) + ")";
      },
      expr.node);
}

// Wraps `inner` in `levels` copies of `open` and `close`; for example ("(", 2, "a", ")") gives
// "((a))".
std::string nested(const std::string &open, int levels, const std::string &inner,
                   const std::string &close) {
  std::string out;
  for (int i = 0; i < levels; ++i)
    out += open;
  out += inner;
  for (int i = 0; i < levels; ++i)
    out += close;
  return out;
}

// A chain of `count` variables joined by "+", which parses into count variables plus count − 1
// sums. For example, 64 gives 127 nodes.
std::string sum_of(int count) {
  std::string out = "v0";
  for (int i = 1; i < count; ++i)
    out += "+v" + std::to_string(i);
  return out;
}

// Each pair gives a formula and its expected prefix form. The literal cases show the scaling: mm
// by 10^6, m by 10^9, mm2 by 10^12 and m2 by 10^18.
TEST(ParseFormula, BuildsTreesByPrecedence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-a*b", "(* (neg a) b)"},
      {"2*-3", "(* 2=2 (neg 3=3))"},
      {"a--b", "(- a (neg b))"},
      {"a-b-c", "(- (- a b) c)"},
      {"a/b*c", "(* (/ a b) c)"},
      {"a+b*c<=d", "(<= (+ a (* b c)) d)"},
      {"(a<b)<c", "(< (< a b) c)"},
      {"if(a<b, 1, 2)", "(if (< a b) 1=1 2=2)"},
      {"min(a<b, c)", "(min (< a b) c)"},
      {"max(a,b,c,d,e,f,g,h)", "(max a b c d e f g h)"},
      {"floor(((x)))", "(floor x)"},
      {"12mm", "12mm=12000000"},
      {"0.000000001m", "0.000000001m=1"},
      {"2.5m2", "2.5m2=2500000000000000000"},
      {"1.50", "1.50=3/2"},
      {"123456789012mm2", "123456789012mm2=123456789012000000000000"},
  };
  for (const auto &[text, expected] : cases) {
    const auto expr = parse_formula(text);
    ASSERT_TRUE(expr.has_value()) << text << ": " << expr.error();
    EXPECT_EQ(shape(**expr), expected) << text;
  }
}

// In "(a+b)*c" the product starts at "a", offset 1, not at the parenthesis. In the second formula
// the call runs from "min" at offset 3 to ")" at offset 16, giving the end 17.
TEST(ParseFormula, SpansIgnoreParentheses) {
  const auto expr = parse_formula("(a+b)*c");
  ASSERT_TRUE(expr.has_value());
  EXPECT_EQ((*expr)->span, (Span{1, 7}));
  const auto &product = std::get<Expr::Arithmetic>((*expr)->node);
  EXPECT_EQ(product.left->span, (Span{1, 4}));

  const auto call = parse_formula(" - min( a , 2mm ) ");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ((*call)->span, (Span{1, 17}));
  const auto &neg = std::get<Expr::Neg>((*call)->node);
  EXPECT_EQ(neg.operand->span, (Span{3, 17}));
  EXPECT_EQ(std::get<Expr::Call>(neg.operand->node).args[1]->span, (Span{12, 15}));
}

struct ParseFault {
  std::string text;
  DiagnosticCode code;
  Span span;
  std::map<std::string, std::string> details = {};
};

// Each case gives a text with the code, span and details it must be refused with. Details default
// to empty.
TEST(ParseFormula, RefusesWithCodeSpanAndDetails) {
  const std::vector<ParseFault> cases = {
      {"", DiagnosticCode::E_SYNTAX, {0, 0}},
      {"   ", DiagnosticCode::E_SYNTAX, {3, 3}},
      {"a +", DiagnosticCode::E_SYNTAX, {3, 3}},
      {"a + ", DiagnosticCode::E_SYNTAX, {4, 4}},
      {"a b", DiagnosticCode::E_SYNTAX, {2, 3}},
      {"a < b < c", DiagnosticCode::E_SYNTAX, {6, 7}},
      {"+a", DiagnosticCode::E_SYNTAX, {0, 1}},
      {"a <> b", DiagnosticCode::E_SYNTAX, {3, 4}},
      {"2 mm", DiagnosticCode::E_SYNTAX, {2, 4}},
      {"(a", DiagnosticCode::E_SYNTAX, {2, 2}},
      {"(a,b)", DiagnosticCode::E_SYNTAX, {2, 3}},
      {")", DiagnosticCode::E_SYNTAX, {0, 1}},
      {"min(a,)", DiagnosticCode::E_SYNTAX, {6, 7}},
      {"min(a b)", DiagnosticCode::E_SYNTAX, {6, 7}},
      {"min(a", DiagnosticCode::E_SYNTAX, {5, 5}},
      {"if(a, b)", DiagnosticCode::E_SYNTAX, {0, 8}},
      {"if()", DiagnosticCode::E_SYNTAX, {0, 4}},
      {"007", DiagnosticCode::E_SYNTAX, {0, 3}},
      {"a + 1.", DiagnosticCode::E_SYNTAX, {4, 6}},
      {"1234567890", DiagnosticCode::E_LITERAL_TOO_LONG, {0, 10}},
      {"1234567m", DiagnosticCode::E_LITERAL_TOO_LONG, {0, 8}},
      {"0.0000001mm", DiagnosticCode::E_LITERAL_TOO_LONG, {0, 11}},
      {"min(a)", DiagnosticCode::E_ARITY, {0, 6}, {{"got", "1"}}},
      {"max(a,b,c,d,e,f,g,h,i)", DiagnosticCode::E_ARITY, {0, 22}, {{"got", "9"}}},
      {"ceil()", DiagnosticCode::E_ARITY, {0, 6}, {{"got", "0"}}},
      {"floor(a, b)", DiagnosticCode::E_ARITY, {0, 11}, {{"got", "2"}}},
      {"Min(a, b)", DiagnosticCode::E_CONFUSABLE_NAME, {0, 3}, {{"name", "Min"}}},
      {"a + IF", DiagnosticCode::E_CONFUSABLE_NAME, {4, 6}, {{"name", "IF"}}},
      {"2 * MM", DiagnosticCode::E_CONFUSABLE_NAME, {4, 6}, {{"name", "MM"}}},
      {"mm", DiagnosticCode::E_RESERVED_WORD, {0, 2}, {{"name", "mm"}}},
      {"if", DiagnosticCode::E_RESERVED_WORD, {0, 2}, {{"name", "if"}}},
      {"a + min", DiagnosticCode::E_RESERVED_WORD, {4, 7}, {{"name", "min"}}},
      {"round(a)", DiagnosticCode::E_RESERVED_WORD, {0, 5}, {{"name", "round"}}},
      {"sqrt(a)", DiagnosticCode::E_UNKNOWN_FUNCTION, {0, 4}, {{"name", "sqrt"}}},
      // Lexical findings pass through unchanged.
      {"a = b", DiagnosticCode::E_SYNTAX, {2, 3}},
      {"a # b", DiagnosticCode::E_INVALID_CHARACTER, {2, 3}},
  };
  for (const ParseFault &fault : cases) {
    SCOPED_TRACE(fault.text);
    const auto expr = parse_formula(fault.text);
    ASSERT_FALSE(expr.has_value());
    EXPECT_EQ(expr.error().code, fault.code) << expr.error();
    EXPECT_EQ(expr.error().span, fault.span) << expr.error();
    EXPECT_EQ(expr.error().details, fault.details);
  }
}

// The last span is that of the 17th opener: a minus or "(" at offset 16, or the name "ceil" at
// offset 16 × 5 = 80.
TEST(ParseFormula, NestingLimitIsSixteenOpenLevels) {
  struct Nesting {
    std::string open;
    std::string close;
    Span seventeenth;
  };
  const std::vector<Nesting> kinds = {
      {"-", "", {16, 17}},
      {"(", ")", {16, 17}},
      {"ceil(", ")", {80, 84}},
  };
  // Sixteen levels of each kind pass, and a seventeenth is refused as too deep.
  for (const Nesting &kind : kinds) {
    SCOPED_TRACE(kind.open);
    EXPECT_TRUE(parse_formula(nested(kind.open, 16, "a", kind.close)).has_value());
    const auto deep = parse_formula(nested(kind.open, 17, "a", kind.close));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().code, DiagnosticCode::E_TOO_DEEP);
    EXPECT_EQ(deep.error().span, kind.seventeenth);
  }
  // Operator chains hold no level.
  EXPECT_TRUE(parse_formula(nested("(", 15, "a", "+b)") + "*c").has_value());
}

// With 65 variables, post-order makes the final sum the 129th node, and it spans the whole text.
TEST(ParseFormula, NodeLimitCountsPostOrder) {
  EXPECT_TRUE(parse_formula(sum_of(64)).has_value()); // 127 nodes
  const std::string over = sum_of(65);                // 129 nodes
  const auto expr = parse_formula(over);
  ASSERT_FALSE(expr.has_value());
  EXPECT_EQ(expr.error().code, DiagnosticCode::E_TOO_COMPLEX);
  EXPECT_EQ(expr.error().span, (Span{0, static_cast<std::uint32_t>(over.size())}));

  // 128 nodes exactly: 64 variables, 63 sums and one negation.
  EXPECT_TRUE(parse_formula("-(" + sum_of(64) + ")").has_value());
  // The call is the 128th node, so its argument count is judged; one node
  // more and the exhausted count wins over the wrong argument count.
  const auto call = parse_formula("min(" + sum_of(64) + ")");
  ASSERT_FALSE(call.has_value());
  EXPECT_EQ(call.error().code, DiagnosticCode::E_ARITY);
  const auto full = parse_formula("min(-(" + sum_of(64) + "))");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().code, DiagnosticCode::E_TOO_COMPLEX);
}

// The first part checks that repeats are visited. The second part checks the pre-order visit order
// through the spans: if, its condition and that condition's operands, then ceil(b) and b, then -c
// and c.
TEST(VisitExpr, WalksInPreOrderWithRepeats) {
  const auto expr = parse_formula("min(w, w) - h");
  ASSERT_TRUE(expr.has_value());
  std::vector<std::string> names;
  visit_expr(**expr, [&](const Expr &node) {
    if (const auto *variable = std::get_if<Expr::Variable>(&node.node))
      names.push_back(variable->name);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"w", "w", "h"}));

  const auto branches = parse_formula("if(a < 1, ceil(b), -c)");
  ASSERT_TRUE(branches.has_value());
  std::vector<Span> spans;
  visit_expr(**branches, [&](const Expr &node) { spans.push_back(node.span); });
  EXPECT_EQ(spans, (std::vector<Span>{
                       {0, 22}, {3, 8}, {3, 4}, {7, 8}, {10, 17}, {15, 16}, {19, 21}, {20, 21}}));
}

} // namespace
} // namespace tobrek::core::rules
