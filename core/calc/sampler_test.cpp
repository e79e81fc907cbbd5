/*
 * Compares PointSampler with evaluate_point on a small window catalogue under several edits,
 * running both at the same points in turn. At each point it compares three things: the marks and
 * outcome of every evaluated condition, each output's presence and result, and the marks of the
 * formula each output's trace shows. Helpers first turn the traced evaluation's node values into
 * NodeMarks and its results into texts that omit the rounding record's texts. One sampler serves
 * all points of a case, so state left from an earlier point shows up as a mismatch. A last check
 * makes sure a set cancel flag stops run with E_CANCELLED.
 */
#include "calc/sampler.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"

namespace tobrek::core::calc {
namespace {

using catalog::OutputKind;
using catalog::Rule;

using testfix::len;

// What a node's trace says, as a mark.
rules::NodeMark mark_of(const rules::NodeTrace &node) {
  // A node without a value was not evaluated; a value of exactly "0" counts as zero and any other
  // text as nonzero.
  if (!node.value)
    return rules::NodeMark::not_evaluated;
  return *node.value == "0" ? rules::NodeMark::zero : rules::NodeMark::nonzero;
}

std::vector<rules::NodeMark> marks_of(const rules::EvalTrace &trace) {
  std::vector<rules::NodeMark> marks;
  for (const rules::NodeTrace &node : trace)
    marks.push_back(mark_of(node));
  return marks;
}

// The result without the rounding record's texts, which the sampler leaves out.
std::string summary(const SlotResult &result) {
  // The order of checks follows the three SlotResult alternatives: absent, failed, then a computed
  // output whose final value is either a count or a length.
  if (std::holds_alternative<SlotAbsent>(result))
    return "absent";
  if (const auto *failed = std::get_if<SlotFailed>(&result))
    return "failed " + to_debug_text(failed->diagnostic);
  const auto &output = std::get<PointOutput>(result);
  std::string text = "rule " + std::to_string(output.rule_index) + " exact " +
                     numbers::rational_to_text(output.exact);
  if (const auto *count = std::get_if<FinalCount>(&output.final_value))
    return text + " count " + std::to_string(count->n);
  const auto &length = std::get<FinalLength>(output.final_value).value;
  // A length appears as its exact fraction, so two results agree only if their numerators and
  // denominators format alike.
  return text + " length " + numbers::format_ratio(length.numerator, length.denominator);
}

// The sampler, run at one point after another, sees at each exactly what a
// fresh traced evaluation sees there.
void expect_same_as_traced(const catalog::System &system, const std::vector<Values> &points) {
  // value() throws if the catalogue does not compile, which fails the calling test.
  const ValidatedSystem compiled = testfix::compile(system).value();
  const CompiledTypology &typology = compiled.typologies[0];
  const WorkshopPolicies workshop;
  // Built once and reused at every point, unlike the traced evaluation, which is made fresh each
  // time.
  PointSampler sampler(typology, workshop);
  for (const Values &point : points) {
    SCOPED_TRACE(testing::Message() << "W=" << point.at("W") << " H=" << point.at("H"));
    const PointResult traced =
        evaluate_point(typology, compiled.named_values, point, workshop, nullptr).value();
    ASSERT_TRUE(sampler.run(compiled.named_values, point, nullptr).has_value());

    ASSERT_EQ(sampler.conditions().size(), traced.conditions.size());
    for (std::size_t c = 0; c < traced.conditions.size(); ++c) {
      const PointSampler::ConditionMarks &got = sampler.conditions()[c];
      // The sampler reports plan indices rather than ids. They are mapped through the compiled
      // typology to the rule id the trace names.
      EXPECT_EQ(typology.slots[got.slot].rules[got.rule].id, traced.conditions[c].rule_id);
      EXPECT_EQ(got.holds, traced.conditions[c].holds);
      EXPECT_EQ(*got.nodes, marks_of(traced.conditions[c].nodes));
    }

    std::vector<SlotKey> keys;
    for (std::size_t i = 0; i < sampler.output_count(); ++i) {
      const SlotKey &key = sampler.output_key(i);
      SCOPED_TRACE(key.role);
      const SlotResult *result = sampler.output(i);
      auto expected = traced.slots.find(key);
      // A null output must match exactly the keys missing from the traced slots.
      ASSERT_EQ(result != nullptr, expected != traced.slots.end());
      if (result) {
        keys.push_back(key);
        EXPECT_EQ(summary(*result), summary(expected->second));
      }
      auto trace = traced.traces.find(key);
      // A traced formula counts as evaluated only when its trace exists and has nodes. Otherwise
      // the sampler must return no formula for that output.
      const bool evaluated = trace != traced.traces.end() && !trace->second.nodes.empty();
      const auto formula = sampler.formula(i);
      ASSERT_EQ(formula.has_value(), evaluated);
      if (formula) {
        EXPECT_EQ(typology.slots[formula->slot].rules[formula->rule].id, trace->second.rule_id);
        EXPECT_EQ(*formula->nodes, marks_of(trace->second.nodes));
      }
    }
    // Keys gathered in sampler order must equal traced.slots in its own iteration order. This
    // checks both the set of present outputs and their order.
    std::vector<SlotKey> traced_keys;
    for (const auto &[key, result] : traced.slots)
      traced_keys.push_back(key);
    EXPECT_EQ(keys, traced_keys);
  }
}

TEST(PointSampler, SeesWhatTheTracedEvaluationSees) {
  using catalog::TargetAccessory;
  using catalog::TargetProfile;
  // A second frame-cut rule that holds only below 1000 mm and uses a different formula.
  const Rule narrow_frame = [] {
    Rule r = testfix::rule("frame_short", "frame", OutputKind::cut_length, "W - 2*JOINT",
                           TargetProfile{"P1"});
    r.ends = catalog::EndsAuthored{"45", "45"};
    r.condition = "W < 1000mm";
    return r;
  }();
  struct Case {
    const char *what;
    std::function<void(catalog::System &)> edit;
  };
  const Case cases[] = {
      {"every output computed", [](catalog::System &) {}},
      {"a switching rule and its gap",
       [&](catalog::System &s) {
         // With rule 0 above 1200 mm and the new rule below 1000 mm, neither holds at W 1000 mm,
         // the gap.
         s.typologies[0].rules[0].condition = "W > 1200mm";
         s.typologies[0].rules.push_back(narrow_frame);
       }},
      {"two rules that overlap",
       [&](catalog::System &s) {
         // Rule 0 now holds above 800 mm and the new rule below 1000 mm; of the sampled widths,
         // 600 mm meets only the new rule and the others only rule 0.
         s.typologies[0].rules[0].condition = "W > 800mm";
         s.typologies[0].rules.push_back(narrow_frame);
       }},
      {"a count of zero leaves its cut absent",
       [](catalog::System &s) {
         // rules[1] is frame_n; at W 1000 mm or less its count is 0, which allow_zero accepts.
         s.typologies[0].rules[1].formula = "if(W > 1000mm, 2, 0)";
         s.typologies[0].rules[1].allow_zero = true;
       }},
      {"a failing formula and an output that names it",
       [](catalog::System &s) {
         catalog::Typology &t = s.typologies[0];
         // The frame cut output is named F so that the gasket formula (rules[5]) reads it. The
         // frame cut becomes W − 1000mm, which is −400 mm at W 600 mm and 0 at W 1000 mm.
         t.roles[0].outputs[0].name = "F";
         t.rules[0].formula = "W - 1000mm";
         t.rules[5].formula = "F + 2*H";
       }},
      {"a condition that fails",
       [](catalog::System &s) {
         // rules[6] is the hinge rule; at W 1000 mm its condition divides by zero.
         s.typologies[0].rules[6].condition = "1000mm / (W - 1000mm) > 1";
       }},
      {"half of a glass pair",
       [](catalog::System &s) {
         catalog::Typology &t = s.typologies[0];
         // The glazing role becomes optional while only the glass width rule (rules[2]) is
         // conditioned, so at W 1000 mm or less the height can be computed without its width.
         t.roles[1].optional = true;
         t.rules[2].condition = "W > 1000mm";
       }},
  };
  // The last point repeats the first, so the sampler must give the same answers after the other
  // points have run.
  const std::vector<Values> points = {
      {{"W", len("1500mm")}, {"H", len("1800mm")}}, {{"W", len("600mm")}, {"H", len("900mm")}},
      {{"W", len("1000mm")}, {"H", len("1500mm")}}, {{"W", len("2999mm")}, {"H", len("400mm")}},
      {{"W", len("1500mm")}, {"H", len("1800mm")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits a fresh catalogue, so edits never carry over between cases.
    catalog::System system = testfix::window_system();
    c.edit(system);
    expect_same_as_traced(system, points);
  }
}

TEST(PointSampler, StopsWhenCancelled) {
  const ValidatedSystem compiled = testfix::compile(testfix::window_system()).value();
  // No workshop policies at all.
  PointSampler sampler(compiled.typologies[0], {});
  const CancelFlag cancel = make_cancel_flag();
  // The flag is set before run is called, so the result is the cancellation alone.
  cancel->store(true);
  auto got = sampler.run(compiled.named_values, {{"W", len("900mm")}, {"H", len("900mm")}}, cancel);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, DiagnosticCode::E_CANCELLED);
}

} // namespace
} // namespace tobrek::core::calc
