/*
 * Checks `eval`, `eval_value` and a `SlotFormula` bound by name order against one another. Each
 * case compiles text against one fixed scope and evaluates it at one fixed point, and the three
 * paths must agree on the value or on the whole failure. Other tests cover the trace: which nodes
 * were taken, rounding records and copied notes. They also cover where a failure's span lands,
 * node tables built by hand without the checker, and a seeded random comparison of the slot
 * program with the node evaluator.
 */
#include "rules/eval.hpp"
#include "rules/slots.hpp"

#include <gtest/gtest.h>

#include <random>

#include "rules/testdata/compile.hpp"

namespace tobrek::core::rules {
namespace {

// Builds a plain Rational; the name only marks values given at the internal length scale, where
// 1'300'000'000 is 1300 mm (1.3 m).
Rational nm(std::int64_t value) { return Rational(value); }

// W, H: lengths; a, b, x, y, z: plain numbers; n: a count.
TypedFormula compile_eval(std::string_view text, ExpectedKind kind) {
  // Static, so the scope is built once and shared by every call; n is the one entry marked as a
  // count.
  static const Scope scope = {
      {"W", {std::nullopt, false, Dim::length}},
      {"H", {std::nullopt, false, Dim::length}},
      {"a", {std::nullopt, false, Dim::dimensionless}},
      {"b", {std::nullopt, false, Dim::dimensionless}},
      {"x", {std::nullopt, false, Dim::dimensionless}},
      {"y", {std::nullopt, false, Dim::dimensionless}},
      {"z", {std::nullopt, false, Dim::dimensionless}},
      {"n", {std::nullopt, true, Dim::dimensionless}},
  };
  return testing::compile_for_test(text, scope, kind);
}

// The shared point: W is 1.3 m and H is 0.9 m in nanometres, and z is 0, so any evaluated `y / z`
// fails with division by zero.
const Variables &point() {
  static const Variables values = {
      {"W", nm(1'300'000'000)}, {"H", nm(900'000'000)}, {"a", Rational(1)}, {"b", Rational(2)},
      {"x", Rational(7)},       {"y", Rational(5)},     {"z", Rational(0)}, {"n", Rational(3)},
  };
  return values;
}

// The formula bound to one slot per name of `values` (in name order) and
// evaluated there.
std::expected<Rational, Diagnostic> eval_bound(const TypedFormula &formula,
                                               const Variables &values) {
  // std::map iterates in name order, so slot i holds the i-th name's value.
  std::vector<std::optional<Rational>> slots;
  for (const auto &[name, value] : values)
    slots.emplace_back(value);
  // The resolver gives each name its index in that same order, which matches the slot vector built
  // above; a name absent from `values` gets no_slot.
  const SlotFormula bound(formula, [&](std::string_view name) {
    const auto it = values.find(name);
    return it == values.end() ? SlotFormula::no_slot
                              : static_cast<std::uint32_t>(std::distance(values.begin(), it));
  });
  return bound.eval_value(slots);
}

// One expected result: source text, the kind it is checked as, and the root's value as
// rational_to_text prints it.
struct Case {
  std::string text;
  ExpectedKind kind;
  std::string value;
};

// Worked values: W / H is 1300000000 / 900000000 = 13/9; W / 600mm is 13/6, so ceil gives 3, floor
// gives 2, and 3 * 600mm gives 1800000000. In "W - n * 5" the bare 5 is read at the length scale,
// giving 1300000000 - 15000000. In "if(a < b, x, y / z)" the condition holds, so the y / z branch
// with z = 0 is never evaluated.
TEST(Eval, ComputesExactValues) {
  using K = ExpectedKind;
  const std::vector<Case> cases = {
      {"W - 10", K::length, "1290000000"},
      {"1/3 + n - n", K::count, "1/3"},
      {"W / H", K::count, "13/9"},
      {"W * H", K::area, "1170000000000000000"},
      {"if(a < b, x, y / z)", K::count, "7"},
      {"if(a > b, x, y)", K::count, "5"},
      {"min(W, H, 2m)", K::length, "900000000"},
      {"max(x, y, -x)", K::count, "7"},
      {"-W + 2 * H", K::length, "500000000"},
      {"W >= 1300", K::boolean, "1"},
      {"W != 1.3m", K::boolean, "0"},
      {"x == 7", K::boolean, "1"},
      {"x < y", K::boolean, "0"},
      {"x <= 7", K::boolean, "1"},
      {"ceil(W / 600mm)", K::count, "3"},
      {"floor(W / 600mm)", K::count, "2"},
      {"ceil(W / 600mm) * 600mm", K::length, "1800000000"},
      {"W - n * 5", K::length, "1285000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const TypedFormula formula = compile_eval(c.text, c.kind);
    const auto traced = eval(formula, point());
    ASSERT_TRUE(traced.has_value()) << traced.error();
    EXPECT_EQ(numbers::rational_to_text(traced->value), c.value);
    // The trace is in node order with the root first, so front() carries the formula's value as
    // text.
    EXPECT_EQ(traced->trace.front().value, c.value);
    const auto fast = eval_value(formula, point());
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, traced->value);
    // The slot-bound program must give exactly the untraced result.
    EXPECT_EQ(eval_bound(formula, point()), fast);
  }
}

// The condition 1 < 2 is true, so only the condition and the then branch (nodes 0 to 4) are taken.
// The else subtree (/, y, z) keeps no value. Span {10, 11} is the byte of `x` in the text.
TEST(Eval, TraceMarksTheUntakenBranch) {
  const TypedFormula formula = compile_eval("if(a < b, x, y / z)", ExpectedKind::count);
  const auto result = eval(formula, point());
  ASSERT_TRUE(result.has_value());
  const EvalTrace &trace = result->trace;
  ASSERT_EQ(trace.size(), 8u); // if, <, a, b, x, /, y, z
  std::vector<bool> taken;
  std::vector<std::optional<std::string>> values;
  for (const NodeTrace &node : trace) {
    taken.push_back(node.taken);
    values.push_back(node.value);
  }
  EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, false, false, false}));
  EXPECT_EQ(values[1], "1");
  EXPECT_FALSE(values[5].has_value());
  EXPECT_EQ(trace[4].span, (Span{10, 11}));
  EXPECT_EQ(trace[4].dim, Dim::dimensionless);
}

// ceil(13/6) is 3 with residual 13/6 - 3 = -5/6, and floor(7/2) is 3 with residual 1/2. Both
// counts are multiplied into lengths, so both records are flagged. The bare 600 takes its length
// from the product and shows 600 mm as 600000000.
TEST(Eval, CopiesNotesAndRecordsRounding) {
  const TypedFormula formula =
      compile_eval("ceil(W / 600mm) * 600 + floor(x / 2) * 1mm", ExpectedKind::length);
  const auto result = eval(formula, point());
  ASSERT_TRUE(result.has_value()) << result.error();
  const EvalTrace &trace = result->trace;
  std::vector<RoundingRecord> records;
  for (const NodeTrace &node : trace)
    if (node.rounding)
      records.push_back(*node.rounding);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (RoundingRecord{FormulaFunction::ceil, "13/6", "3", "-5/6", true}));
  EXPECT_EQ(records[1], (RoundingRecord{FormulaFunction::floor, "7/2", "3", "1/2", true}));
  for (const NodeTrace &node : trace) {
    if (node.note && node.note->kind == DimensionNote::Kind::Inherited) {
      EXPECT_EQ(node.value, "600000000");
    }
  }
}

// A rounding is flagged when the product that takes it yields a length, even through a negation or
// a chain of multiplications. Adding 1 first, as in "(ceil(...) + 1) * 1mm", drops the flag.
// "ceil(-5 / 2)" has only literals, so the check folds it and no rounding is left at evaluation.
// "ceil(-y / 2)" rounds -5/2 to -2, leaving -1/2.
TEST(Eval, IntermediateLengthFollowsTheHighestProduct) {
  const std::vector<std::tuple<std::string, ExpectedKind, std::string, std::string, bool>> cases = {
      {"ceil(W / 600mm) * 600mm", ExpectedKind::length, "-5/6", "3", true},
      {"-ceil(W / 600mm) * 600mm", ExpectedKind::length, "-5/6", "3", true},
      {"ceil(W / 600mm) + 1", ExpectedKind::count, "-5/6", "3", false},
      {"ceil(W / 600mm) * 2", ExpectedKind::count, "-5/6", "3", false},
      {"ceil(W / 600mm) * 2 * 1mm", ExpectedKind::length, "-5/6", "3", true},
      {"(ceil(W / 600mm) + 1) * 1mm", ExpectedKind::length, "-5/6", "3", false},
      {"ceil(-5 / 2)", ExpectedKind::count, "", "", false},
      {"ceil(x / 2)", ExpectedKind::count, "-1/2", "4", false},
      {"floor(x / 2)", ExpectedKind::count, "1/2", "3", false},
      {"ceil(-y / 2)", ExpectedKind::count, "-1/2", "-2", false},
  };
  for (const auto &[text, kind, residual, result, flag] : cases) {
    SCOPED_TRACE(text);
    const auto evaluated = eval(compile_eval(text, kind), point());
    ASSERT_TRUE(evaluated.has_value());
    const NodeTrace *rounded = nullptr;
    for (const NodeTrace &node : evaluated->trace)
      if (node.rounding)
        rounded = &node;
    // An empty expected residual marks the case where no node may carry a rounding record.
    if (residual.empty()) {
      EXPECT_EQ(rounded, nullptr); // folded while checking: nothing left to round
      continue;
    }
    ASSERT_NE(rounded, nullptr);
    EXPECT_EQ(rounded->rounding->residual, residual);
    EXPECT_EQ(rounded->rounding->result, result);
    EXPECT_EQ(rounded->rounding->intermediate_length, flag);
  }
}

// One expected failure; details default to empty, and only the unknown-name cases expect a "name"
// entry.
struct Failure {
  std::string text;
  ExpectedKind kind;
  Variables values;
  DiagnosticCode code;
  Span span;
  std::map<std::string, std::string> details = {};
};

// Each failure must be identical from all three paths, the span included.
TEST(Eval, FailsAtTheNodeWhereTheFailureArose) {
  Variables zero = point();
  Variables missing = point();
  missing.erase("W");
  Variables huge = point();
  // 10^40 is built from text because it does not fit a 64-bit integer; its seventh power is past
  // the size limit.
  const Rational big =
      Rational::from_bigints(numbers::BigInt::from_text("1" + std::string(40, '0')).value(), 1);
  huge["x"] = big * big * big * big * big * big * big; // 10^280
  huge["y"] = Rational(1) / big;
  Variables tiny = point();
  tiny["y"] = Rational(1) / (big * big * big * big * big * big * big); // 10^-280
  using K = ExpectedKind;
  // Division by zero is reported at the divisor: {11, 12} is `z` and {5, 10} is `a - a`. "a + x /
  // y" fails at `x / y`, since 10^280 * 10^40 is too large, not at the sum. In the last case W is
  // read before either division, so the unknown name wins over the zero divisor.
  const std::vector<Failure> cases = {
      {"min(x, y / z)", K::count, zero, DiagnosticCode::E_DIVISION_BY_ZERO, {11, 12}},
      {"x / (a - a)", K::count, zero, DiagnosticCode::E_DIVISION_BY_ZERO, {5, 10}},
      {"W + 1", K::length, missing, DiagnosticCode::E_UNKNOWN_VARIABLE, {0, 1}, {{"name", "W"}}},
      {"x * 1", K::count, huge, DiagnosticCode::E_VALUE_TOO_COMPLEX, {0, 5}},
      {"a + x / y", K::count, huge, DiagnosticCode::E_VALUE_TOO_COMPLEX, {4, 9}},
      // Rounding a value held in GMP leaves a residual too complex to keep.
      {"ceil(y)", K::count, tiny, DiagnosticCode::E_VALUE_TOO_COMPLEX, {0, 7}},
      // The first failure in evaluation order wins.
      {"W / z + H / z",
       K::length,
       missing,
       DiagnosticCode::E_UNKNOWN_VARIABLE,
       {0, 1},
       {{"name", "W"}}},
  };
  for (const Failure &failure : cases) {
    SCOPED_TRACE(failure.text);
    const TypedFormula formula = compile_eval(failure.text, failure.kind);
    const auto traced = eval(formula, failure.values);
    ASSERT_FALSE(traced.has_value());
    EXPECT_EQ(traced.error().code, failure.code) << traced.error();
    EXPECT_EQ(traced.error().span, failure.span);
    EXPECT_EQ(traced.error().details, failure.details);
    const auto fast = eval_value(formula, failure.values);
    ASSERT_FALSE(fast.has_value());
    EXPECT_EQ(fast.error(), traced.error());
    EXPECT_EQ(eval_bound(formula, failure.values), fast);
  }
}

// Builds a table node by hand, with child indices into the same table; the other fields keep their
// defaults.
FormulaNode node(NodeKind kind, std::vector<std::uint32_t> children, Span span) {
  FormulaNode out;
  out.kind = kind;
  out.children = std::move(children);
  out.span = span;
  return out;
}

// A literal node with the given value and an empty span.
FormulaNode literal(std::int64_t value) {
  FormulaNode out = node(NodeKind::Literal, {}, {});
  out.value = Rational(value);
  return out;
}

// Tables built or edited by other passes are checked, never trusted.
TEST(Eval, HandBuiltTablesAreCheckedNotTrusted) {
  // The condition is the literal 7, not a comparison; any nonzero condition takes the then branch,
  // giving 1.
  TypedFormula any_true;
  any_true.nodes = {node(NodeKind::If, {1, 2, 3}, {0, 9}), literal(7), literal(1), literal(2)};
  EXPECT_EQ(eval_value(any_true, {}).value(), Rational(1));

  TypedFormula empty_min;
  // A call with no arguments fails with E_ARITY at the call's own span.
  empty_min.nodes = {node(NodeKind::Call, {}, {0, 5})};
  EXPECT_EQ(eval(empty_min, {}).error().code, DiagnosticCode::E_ARITY);
  EXPECT_EQ(eval(empty_min, {}).error().span, (Span{0, 5}));

  TypedFormula cycle;
  // Each Neg names the other as its child, so evaluation must detect the loop instead of recursing
  // without end.
  cycle.nodes = {node(NodeKind::Neg, {1}, {0, 2}), node(NodeKind::Neg, {0}, {1, 2})};
  EXPECT_EQ(eval(cycle, {}).error().code, DiagnosticCode::E_STRUCTURE);

  TypedFormula outside;
  // Child index 4 lies past the one-node table.
  outside.nodes = {node(NodeKind::Neg, {4}, {0, 2})};
  EXPECT_EQ(eval_value(outside, {}).error().code, DiagnosticCode::E_STRUCTURE);

  TypedFormula short_if;
  // An If with one child instead of three.
  short_if.nodes = {node(NodeKind::If, {1}, {0, 2}), literal(1)};
  EXPECT_EQ(eval_value(short_if, {}).error().code, DiagnosticCode::E_STRUCTURE);

  // A table with no nodes has no root to evaluate.
  EXPECT_EQ(eval(TypedFormula{}, {}).error().code, DiagnosticCode::E_STRUCTURE);

  // Bound to slots, the same checks and the same findings.
  for (const TypedFormula *table : {&any_true, &empty_min, &cycle, &outside, &short_if})
    EXPECT_EQ(eval_bound(*table, {}), eval_value(*table, {}));
  EXPECT_EQ(eval_bound(TypedFormula{}, {}), eval_value(TypedFormula{}, {}));
}

// A random formula over x, y, z and literals, of at most `depth` levels.
std::string random_formula(std::mt19937 &random, int depth) {
  // x and y appear twice, so they are drawn more often than the other leaves.
  static const std::vector<std::string> leaves = {"x", "y",   "z", "0", "1", "2",
                                                  "3", "0.5", "7", "x", "y", "1200"};
  // pick(n) returns a number from 0 to n - 1 taken from the generator by modulo.
  const auto pick = [&](std::size_t size) {
    return static_cast<std::size_t>(random() % static_cast<std::uint32_t>(size));
  };
  // Depth 0 forces a leaf; otherwise a leaf is chosen one time in four, which keeps many formulas
  // shallow.
  if (depth == 0 || pick(4) == 0)
    return leaves[pick(leaves.size())];
  const auto sub = [&] { return random_formula(random, depth - 1); };
  static const std::vector<std::string> arith = {" + ", " - ", " * ", " / "};
  static const std::vector<std::string> compare = {" < ", " <= ", " > ", " >= ", " == ", " != "};
  // Arithmetic is weighted by cases 1 and 2, and the default (7) adds divisions, so a divisor
  // reaching z = 0 is frequent.
  switch (pick(8)) {
  case 0:
    return "-(" + sub() + ")";
  case 1:
  case 2:
    return "(" + sub() + arith[pick(arith.size())] + sub() + ")";
  case 3:
    return "if(" + sub() + compare[pick(compare.size())] + sub() + ", " + sub() + ", " + sub() +
           ")";
  case 4: {
    std::string call = pick(2) ? "min(" : "max(";
    const std::size_t count = 1 + pick(3);
    for (std::size_t i = 0; i < count; ++i)
      call += (i ? ", " : "") + sub();
    return call + ")";
  }
  case 5:
    return (pick(2) ? "ceil(" : "floor(") + sub() + ")";
  case 6:
    // A parenthesised comparison used as a factor of another subformula.
    return "(" + sub() + compare[pick(compare.size())] + sub() + ") * " + sub();
  default:
    return "(" + sub() + " / " + sub() + ")";
  }
}

// Bound to slots, a formula runs as a flat program: over many random
// formulas and points (zero, negatives, fractions, values past a machine
// word and past the size limit, a name left out) it must give the value or
// the failure of the node-by-node evaluation, and its trace's root value.
TEST(Eval, BoundProgramMatchesTheNodeEvaluator) {
  // All three names are plain numbers, so formulas checked as count or boolean need no units.
  static const Scope scope = {
      {"x", {std::nullopt, false, Dim::dimensionless}},
      {"y", {std::nullopt, false, Dim::dimensionless}},
      {"z", {std::nullopt, false, Dim::dimensionless}},
  };
  // 10^38 is past a machine word. With z at 10^76 and y at 10^-38, products and quotients quickly
  // exceed the size limit.
  const Rational big =
      Rational::from_bigints(numbers::BigInt::from_text("1" + std::string(38, '0')).value(), 1);
  const std::vector<Variables> points = {
      {{"x", Rational(7)}, {"y", Rational(-5)}, {"z", Rational(0)}},
      {{"x", Rational::from_fraction(-3, 8)}, {"y", Rational(1200)}, {"z", Rational(2)}},
      {{"x", big}, {"y", Rational(1) / big}, {"z", big * big}},
      {{"x", Rational(INT64_MAX)}, {"y", Rational(INT64_MIN + 1)}, {"z", Rational(3)}},
      {{"x", Rational(1)}, {"z", Rational(0)}}, // no y
  };
  // A fixed seed makes every run draw the same formulas.
  std::mt19937 random(2811);
  std::size_t compared = 0;
  std::map<DiagnosticCode, std::size_t> failures;
  // Depth cycles through 1 to 5, giving shallow and deep formulas in equal shares.
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_formula(random, 1 + i % 5);
    // Text that fails to parse, such as one past the length or node limits, is skipped.
    auto expr = parse_formula(text);
    if (!expr)
      continue;
    // The checker rejects many random formulas for one kind or the other; only accepted tables are
    // compared.
    for (ExpectedKind kind : {ExpectedKind::count, ExpectedKind::boolean}) {
      auto formula = check_dimensions(**expr, scope, kind);
      if (!formula)
        continue;
      for (const Variables &values : points) {
        SCOPED_TRACE(text);
        const auto bound = eval_bound(*formula, values);
        const auto by_name = eval_value(*formula, values);
        // Equality of the expected values compares the value or the whole failure, span and
        // details included.
        ASSERT_EQ(bound, by_name);
        const auto traced = eval(*formula, values);
        ASSERT_EQ(traced.has_value(), bound.has_value());
        if (bound)
          ASSERT_EQ(traced->value, *bound);
        else
          failures[bound.error().code] += 1;
        ++compared;
      }
    }
  }
  // The table reached every kind of failure, not only values.
  EXPECT_GT(compared, 5000u);
  // Each listed code must have occurred more than 10 times, so the comparison covered failures as
  // well as values.
  for (DiagnosticCode code :
       {DiagnosticCode::E_DIVISION_BY_ZERO, DiagnosticCode::E_VALUE_TOO_COMPLEX,
        DiagnosticCode::E_UNKNOWN_VARIABLE})
    EXPECT_GT(failures[code], 10u) << static_cast<int>(code);
}

// Tables built by hand that a program cannot take as they stand: a node
// named by two parents, an operator or a kind out of range, a min of nothing.
TEST(Eval, BoundProgramLeavesOddTablesToTheCheckedEvaluator) {
  // Node 1 is the child of both operands; the bound program must still give 3 + 3 = 6.
  TypedFormula shared;
  shared.nodes = {node(NodeKind::Arithmetic, {1, 1}, {0, 5}), literal(3)};
  TypedFormula bad_op;
  bad_op.nodes = {node(NodeKind::Arithmetic, {1, 2}, {0, 5}), literal(3), literal(4)};
  // 9 lies outside ArithOp's four enumerators.
  bad_op.nodes[0].arith_op = static_cast<ArithOp>(9);
  TypedFormula bad_compare;
  bad_compare.nodes = {node(NodeKind::Comparison, {1, 2}, {0, 5}), literal(3), literal(4)};
  bad_compare.nodes[0].compare_op = static_cast<CompareOp>(9);
  TypedFormula bad_kind;
  bad_kind.nodes = {node(static_cast<NodeKind>(9), {}, {0, 5})};
  TypedFormula min_of_none_late;
  // The condition is 0, so only the else branch, a call with no arguments, is evaluated; the
  // failure must carry that node's span {4, 9}.
  min_of_none_late.nodes = {node(NodeKind::If, {1, 2, 3}, {0, 9}), literal(0), literal(1),
                            node(NodeKind::Call, {}, {4, 9})};
  TypedFormula bad_function;
  bad_function.nodes = {node(NodeKind::Call, {1, 2}, {0, 5}), literal(3), literal(4)};
  bad_function.nodes[0].function = static_cast<FormulaFunction>(9);
  for (const TypedFormula *table :
       {&shared, &bad_op, &bad_compare, &bad_kind, &min_of_none_late, &bad_function}) {
    const auto by_name = eval_value(*table, {});
    EXPECT_EQ(eval_bound(*table, {}), by_name);
    const auto traced = eval(*table, {});
    ASSERT_EQ(traced.has_value(), by_name.has_value());
    if (by_name)
      EXPECT_EQ(traced->value, *by_name);
    else
      EXPECT_EQ(traced.error(), by_name.error());
  }
  EXPECT_EQ(eval_bound(shared, {}), Rational(6));
  EXPECT_EQ(eval_bound(bad_op, {}).error().code, DiagnosticCode::E_STRUCTURE);
  EXPECT_EQ(eval_bound(min_of_none_late, {}).error().span, (Span{4, 9}));
}

// A slot that holds no value reads as an unknown name.
TEST(Eval, EmptySlotIsAnUnknownName) {
  // The resolver maps W to slot 0 and every other name to slot 1, which is empty. H therefore
  // fails as an unknown name, exactly as eval_value does with only W bound.
  const TypedFormula formula = compile_eval("W + H", ExpectedKind::length);
  const SlotFormula bound(formula, [](std::string_view name) { return name == "W" ? 0u : 1u; });
  const std::vector<std::optional<Rational>> slots = {nm(5), std::nullopt};
  Variables only_w = {{"W", nm(5)}};
  EXPECT_EQ(bound.eval_value(slots), eval_value(formula, only_w));
  EXPECT_EQ(bound.eval_value(slots).error().details.at("name"), "H");
}

} // namespace
} // namespace tobrek::core::rules
