/*
 * Tests the per-input candidate lists and the point sets that sample_points builds; lengths are
 * written through testing::mm and counts as whole Rationals. Each expected value can be traced by
 * hand from the candidate rules.
 */
#include "validate/sampling.hpp"

#include <gtest/gtest.h>

#include "validate/testdata/formulas.hpp"

namespace tobrek::core::validate {
namespace {

using catalog::InputDim;
using testing::compile;
using testing::mm;

std::vector<Rational> mms(std::initializer_list<std::int64_t> values) {
  std::vector<Rational> out;
  for (auto v : values) {
    out.push_back(mm(v));
  }
  return out;
}
std::vector<Rational> whole(std::initializer_list<std::int64_t> values) {
  std::vector<Rational> out;
  for (auto v : values) {
    out.emplace_back(v);
  }
  return out;
}

// Each case gives the full sorted list and says whether the count range was taken whole.
TEST(CandidateValues, FollowRangeEndsBreakpointsAndMidpoints) {
  struct Case {
    std::string label;
    InputDim dim;
    InputRange range;
    std::set<Rational> breakpoints;
    std::vector<Rational> expected;
    bool exhaustive;
  };
  std::vector<Rational> one_to_sixteen;
  for (int i = 1; i <= 16; ++i) {
    one_to_sixteen.emplace_back(i);
  }
  // A breakpoint at 400 merges with the end, leaving {400,1400,2400} with midpoints 900 and 1900.
  // Count 0..100 gives 0, 50 and 100, then 25 and 75. The range 1..16 holds exactly sixteen values
  // and is taken whole; 1..17 holds one more, giving 1, 9 and 17 plus 5 and 13.
  const std::vector<Case> cases = {
      {"length with breakpoint",
       InputDim::length,
       {mm(400), mm(2400)},
       {mm(1200)},
       mms({400, 800, 1200, 1300, 1400, 1900, 2400}),
       false},
      {"length breakpoint at an end",
       InputDim::length,
       {mm(400), mm(2400)},
       {mm(400)},
       mms({400, 900, 1400, 1900, 2400}),
       false},
      {"nanometre midpoints stay exact",
       InputDim::length,
       {Rational(1), Rational(2)},
       {},
       {Rational(1), Rational::from_fraction(5, 4), Rational::from_fraction(3, 2),
        Rational::from_fraction(7, 4), Rational(2)},
       false},
      {"count 0..100",
       InputDim::count,
       {Rational(0), Rational(100)},
       {},
       whole({0, 25, 50, 75, 100}),
       false},
      {"count 1..16 whole", InputDim::count, {Rational(1), Rational(16)}, {}, one_to_sixteen, true},
      {"count 1..17",
       InputDim::count,
       {Rational(1), Rational(17)},
       {},
       whole({1, 5, 9, 13, 17}),
       false},
      {"count breakpoint 5/2, no midpoint under a gap of 2",
       InputDim::count,
       {Rational(0), Rational(20)},
       {Rational::from_fraction(5, 2)},
       whole({0, 1, 2, 3, 6, 10, 15, 20}),
       false},
      {"count 3..3", InputDim::count, {Rational(3), Rational(3)}, {}, whole({3}), true},
      {"count inverted", InputDim::count, {Rational(5), Rational(2)}, {}, {}, true},
  };
  for (const Case &c : cases) {
    bool exhaustive = false;
    EXPECT_EQ(candidate_values(c.dim, c.range, c.breakpoints, exhaustive), c.expected) << c.label;
    EXPECT_EQ(exhaustive, c.exhaustive) << c.label;
  }
}

// The names in0, in1 and so on restart at zero on each call.
std::vector<CompiledInput> inputs_of(std::size_t count, InputDim dim, Rational lo, Rational hi) {
  std::vector<CompiledInput> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back({"in" + std::to_string(i), dim, lo, hi});
  }
  return out;
}

TEST(SamplePoints, UsesTheGridWhileSmallElseOneInputAtATime) {
  struct Case {
    std::string label;
    std::vector<CompiledInput> inputs;
    std::size_t points;
    bool fallback;
  };
  // Eight inputs, four of 0..3 and four of 0..1: 4^4 * 2^4 = 4096. Seven of
  // 0..3 give 16384.
  auto eight = inputs_of(4, InputDim::count, Rational(0), Rational(3));
  // The suffix keeps these four names from colliding with the first four, which would merge their
  // range entries and point values.
  for (auto &in : inputs_of(4, InputDim::count, Rational(0), Rational(1))) {
    in.name += "b";
    eight.push_back(in);
  }
  // Two lengths of five candidates give 25 points. Seven counts of 0..3 give 4^7 = 16384, so
  // sampling falls back to the base 1 plus three other values each, 22 points. Nine lengths give 1
  // + 9 * 4 = 37. The inverted range has no candidates, so it yields no points and no fallback.
  const std::vector<Case> cases = {
      {"no inputs", {}, 1, false},
      {"two lengths of five", inputs_of(2, InputDim::length, mm(400), mm(2400)), 25, false},
      {"eight inputs, product exactly 4096", eight, 4096, false},
      {"product over 4096", inputs_of(7, InputDim::count, Rational(0), Rational(3)), 1 + 7 * 3,
       true},
      {"nine inputs of five", inputs_of(9, InputDim::length, mm(400), mm(2400)), 37, true},
      {"an empty count range", inputs_of(1, InputDim::count, Rational(4), Rational(1)), 0, false},
  };
  for (const Case &c : cases) {
    // With no rules, ranges or constants, candidates come only from range ends and midpoints.
    SampleSet set = sample_points(c.inputs, {}, {}, {});
    EXPECT_EQ(set.points.size(), c.points) << c.label;
    EXPECT_EQ(set.fallback, c.fallback) << c.label;
  }
  // Zero inputs still give the grid's single empty seed point.
  SampleSet none = sample_points({}, {}, {}, {});
  ASSERT_EQ(none.points.size(), 1u);
  EXPECT_TRUE(none.points[0].empty());
}

TEST(SamplePoints, GridOrderAndFallbackShape) {
  auto lengths = inputs_of(2, InputDim::length, mm(400), mm(2400));
  SampleSet set = sample_points(lengths, {}, {}, {});
  const auto five = mms({400, 900, 1400, 1900, 2400});
  // in0 varies slowest: point i holds five[i / 5] for in0 and five[i % 5] for in1.
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(set.points[i].at("in0"), five[i / 5]);
    EXPECT_EQ(set.points[i].at("in1"), five[i % 5]);
  }
  // Fallback: points sorted, the base point (middles, counts rounded down
  // from the raw bounds) among them, each other point off the base in one input.
  std::vector<CompiledInput> many = inputs_of(8, InputDim::length, mm(400), mm(2400));
  // A ninth input forces the fallback, and leaves 1..4 is taken whole.
  many.push_back({"leaves", InputDim::count, Rational(1), Rational(4)});
  set = sample_points(many, {}, {}, {});
  ASSERT_TRUE(set.fallback);
  // The count is the base, four other lengths for each length input, and the leaves values 1, 3
  // and 4 around the base 2.
  EXPECT_EQ(set.points.size(), 1u + 8 * 4 + 3);
  EXPECT_TRUE(std::is_sorted(set.points.begin(), set.points.end()));
  SamplePoint base;
  for (std::size_t i = 0; i < 8; ++i) {
    base["in" + std::to_string(i)] = mm(1400);
  }
  base["leaves"] = Rational(2);
  EXPECT_NE(std::find(set.points.begin(), set.points.end(), base), set.points.end());
  for (const SamplePoint &p : set.points) {
    std::size_t differing = 0;
    for (const auto &[name, value] : p) {
      differing += value != base.at(name);
    }
    EXPECT_LE(differing, 1u);
  }
  // Only leaves, a count range of four values, is exhaustive; length inputs never are.
  EXPECT_EQ(set.exhaustive_inputs, (std::set<std::string, std::less<>>{"leaves"}));
}

TEST(SamplePoints, ChoosesEvenlySpreadPositionsUnderTheBudget) {
  // 820 inputs: budget 4; an input with ten candidates keeps positions 0, 3, 6, 9.
  std::vector<CompiledInput> inputs = inputs_of(819, InputDim::count, Rational(1), Rational(1));
  inputs.insert(inputs.begin(), {"aa", InputDim::count, Rational(0), Rational(9)});
  SampleSet set = sample_points(inputs, {}, {}, {});
  std::set<Rational> seen;
  for (const SamplePoint &p : set.points) {
    seen.insert(p.at("aa"));
  }
  // aa 0..9 has ten candidates. Budget 4 keeps positions 0, 3, 6 and 9, and the base adds
  // floor(9/2) = 4.
  EXPECT_EQ(seen, (std::set<Rational>{Rational(0), Rational(3), Rational(4), Rational(6),
                                      Rational(9)})); // 4 is the base value
}

// The condition width > 1200mm contributes 1200mm, so the widths match the first candidate case.
TEST(SamplePoints, AnalysesEveryRuleAndSamplesItsSwitchingValues) {
  std::vector<CompiledInput> inputs = {{"width", InputDim::length, mm(400), mm(2400)}};
  std::vector<RuleExpressions> rules;
  rules.push_back({compile("width - 10mm", rules::ExpectedKind::length),
                   compile("width > 1200mm", rules::ExpectedKind::boolean)});
  rules.push_back({compile("width / 2", rules::ExpectedKind::length), std::nullopt});
  SampleSet set = sample_points(inputs, rules, {}, {});
  ASSERT_EQ(set.rule_findings.size(), 2u);
  EXPECT_EQ(set.rule_findings[0].formula.size(), rules[0].formula.nodes.size());
  ASSERT_TRUE(set.rule_findings[0].condition);
  EXPECT_EQ((*set.rule_findings[0].condition)[0].node_class, NodeClass::switching);
  EXPECT_FALSE(set.rule_findings[1].condition);
  std::vector<Rational> widths;
  for (const SamplePoint &p : set.points) {
    widths.push_back(p.at("width"));
  }
  EXPECT_EQ(widths, mms({400, 800, 1200, 1300, 1400, 1900, 2400}));
  // A range given by the caller replaces the input's own.
  set = sample_points(inputs, rules, {{"width", {mm(1000), mm(1000)}}}, {});
  ASSERT_EQ(set.points.size(), 1u);
  EXPECT_EQ(set.points[0].at("width"), mm(1000));
}

} // namespace
} // namespace tobrek::core::validate
