/*
 * Tests analyse_formula and record_breakpoint against a context whose width and leaves ranges are
 * fixed and whose height range each case picks: either overlapping width or lying entirely above
 * it. Each case compiles a boolean formula and analyses it in a fresh context. It then checks the
 * root finding, that every other node keeps the default finding, and the breakpoints recorded for
 * width.
 */
#include "validate/analysis.hpp"

#include <gtest/gtest.h>

#include "validate/testdata/formulas.hpp"

namespace tobrek::core::validate {
namespace {

using testing::compile;
using testing::mm;

AnalysisContext context_with(InputRange height) {
  AnalysisContext context;
  context.ranges = {{"width", {mm(400), mm(2400)}},
                    {"height", std::move(height)},
                    {"leaves", {Rational(1), Rational(4)}}};
  // leaves is ranged but not a length input, so "leaves == 2" switches without being a length
  // equality.
  context.length_inputs = {"height", "width"};
  return context;
}

TEST(AnalyseFormula, ClassifiesComparisonsAndRecordsSwitchingValues) {
  using K = rules::ExpectedKind;
  using C = NodeClass;
  struct Case {
    std::string text;
    InputRange height;
    C root_class;
    bool length_equality;
    std::vector<Rational> width_breakpoints;
  };
  const InputRange overlapping{mm(300), mm(2000)};
  const InputRange above{mm(2500), mm(3000)};
  // "2 * width - 100mm <= width" crosses at 100 mm, outside 400..2400 mm, so it switches with no
  // recorded breakpoint. "width > height" with height from 2500 mm is never true, since width tops
  // out at 2400 mm. There, width * height is at least 400 mm * 2500 mm = 1 m2, so it always
  // exceeds 0.9 m2. stranger has no range, so neither test decides it.
  const std::vector<Case> cases = {
      {"width > 1200mm", overlapping, C::switching, false, {mm(1200)}},
      {"width > 3000mm", overlapping, C::switching, false, {}},
      {"2 * width - 100mm <= width", overlapping, C::switching, false, {}},
      {"width + 10mm > width", overlapping, C::always_true, false, {}},
      {"leaves - leaves > 3", overlapping, C::always_false, false, {}},
      {"width > height", above, C::always_false, false, {}},
      {"width > height", overlapping, C::undecided, false, {}},
      {"width * height > 0.9m2", above, C::always_true, false, {}},
      {"width * height > 0.9m2", overlapping, C::undecided, false, {}},
      {"width == 1000mm", overlapping, C::switching, true, {mm(1000)}},
      {"width != height", above, C::always_true, true, {}},
      {"leaves == 2", overlapping, C::switching, false, {}},
      {"stranger > 1mm", overlapping, C::undecided, false, {}},
      {"width == width", overlapping, C::always_true, true, {}},
  };
  for (const Case &c : cases) {
    auto table = compile(c.text, K::boolean);
    AnalysisContext context = context_with(c.height);
    auto findings = analyse_formula(table, context);
    ASSERT_EQ(findings.size(), table.nodes.size()) << c.text;
    EXPECT_EQ(findings[0].node_class, c.root_class) << c.text;
    EXPECT_EQ(findings[0].length_equality, c.length_equality) << c.text;
    // operator[] inserts an empty set for width when nothing was recorded, which matches an empty
    // expected list.
    std::vector<Rational> got(context.breakpoints["width"].begin(),
                              context.breakpoints["width"].end());
    EXPECT_EQ(got, c.width_breakpoints) << c.text;
    for (std::size_t i = 1; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i], NodeFinding{}) << c.text << " node " << i;
    }
  }
  AnalysisContext counts = context_with(overlapping);
  analyse_formula(compile("leaves == 2", K::boolean), counts);
  EXPECT_EQ(counts.breakpoints["leaves"], std::set<Rational>{Rational(2)});
}

TEST(AnalyseFormula, RecordsDivisorZerosAndClassifiesNestedConditions) {
  AnalysisContext context = context_with({mm(300), mm(2000)});
  auto division = compile("1000mm / (width - 500mm)", rules::ExpectedKind::count);
  auto findings = analyse_formula(division, context);
  // The division root is not a comparison, so its finding stays default, while its divisor zero at
  // 500 mm is still recorded.
  EXPECT_EQ(findings[0], NodeFinding{});
  EXPECT_EQ(context.breakpoints["width"], std::set<Rational>{mm(500)});

  // Breakpoints accumulate across formulas and are kept once.
  auto branch =
      compile("if(width > 1000mm, a, if(width > 500mm, b, a))", rules::ExpectedKind::length);
  findings = analyse_formula(branch, context);
  std::size_t switching = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (branch.nodes[i].kind == rules::NodeKind::Comparison) {
      EXPECT_EQ(findings[i].node_class, NodeClass::switching);
      ++switching;
    } else {
      EXPECT_EQ(findings[i], NodeFinding{});
    }
  }
  EXPECT_EQ(switching, 2u);
  // The inner comparison's 500 mm coincides with the earlier divisor zero and is kept once, beside
  // 1000 mm.
  EXPECT_EQ(context.breakpoints["width"], (std::set<Rational>{mm(500), mm(1000)}));

  // A breakpoint at a range end is kept; one outside is not.
  record_breakpoint(context, "width", mm(400));
  record_breakpoint(context, "width", mm(2401));
  record_breakpoint(context, "nowhere", mm(1));
  EXPECT_EQ(context.breakpoints["width"], (std::set<Rational>{mm(400), mm(500), mm(1000)}));
  // A rejected name gets no entry at all, not even an empty set.
  EXPECT_FALSE(context.breakpoints.contains("nowhere"));
}

} // namespace
} // namespace tobrek::core::validate
