/*
 * Tests two calculation steps. The first, evaluate_rule_output, settles one output: it rounds a
 * length by its policy or settles a count, and applies bounds and the workshop's fill-in rounding.
 * The second, evaluate_point, evaluates a whole typology at one input point: it picks one rule per
 * output, checks conditions, resolves references and counts, pairs glass dimensions, and writes
 * traces. Small helpers build compiled rules directly, or build typologies on the fixture's window
 * system, compile them and evaluate them at W = 1200mm, H = 900mm. Some tests copy and edit the
 * compiled plan to reach states that compilation does not produce.
 */
#include "calc/point.hpp"

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"

namespace tobrek::core::calc {
namespace {

using catalog::GlassPosition;
using catalog::Role;
using catalog::Rule;
using testfix::out;
using testfix::rule;

using testfix::len;

// --- The output step -------------------------------------------------------

calc::CompiledRule length_rule(std::string_view increment, RoundingMode mode) {
  // A length rule whose rounding is a rule-level policy; the increment text is expected to parse,
  // and the source is fictional.
  CompiledRule r;
  r.id = "r";
  r.rounding =
      RoundingByPolicy{RoundingPolicy{RoundingLevel::rule, parse_increment(increment).value(), mode,
                                      catalog::SourceFictional{}, std::nullopt}};
  return r;
}

// An exact count policy by default; giving a mode switches it to a rounded count with that mode.
calc::CompiledRule count_rule(std::optional<RoundingMode> mode, bool allow_zero = false) {
  CompiledRule r;
  r.id = "n";
  r.allow_zero = allow_zero;
  catalog::CountPolicy policy = catalog::CountPolicyExact{};
  if (mode)
    policy = catalog::CountPolicyRounded{*mode, catalog::SourceFictional{}};
  r.rounding = RoundingCount{policy};
  return r;
}

// Takes the rule by value and attaches bounds sourced to the fixture document; either limit may be
// left empty.
calc::CompiledRule bounded(CompiledRule r, std::optional<Rational> min,
                           std::optional<Rational> max) {
  r.bounds = CompiledBounds{std::move(min), std::move(max), testfix::document()};
  return r;
}

// The output kind in the key decides which rounding form fits: a length needs a policy, a count
// needs a count form.
const SlotKey cut{"frame", OutputKind::cut_length, SlotPosition::none};
const SlotKey count{"frame", OutputKind::piece_count, SlotPosition::none};

// Length texts are in nanometres: 1mm is "1000000". Example: 234.5mm at 1mm gives 234mm under
// half_even (the even neighbour) with delta -500000, and 235mm under half_away_from_zero with
// delta 500000.
TEST(EvaluateRuleOutput, RoundsLengthsAndSettlesCounts) {
  struct Case {
    const char *what;
    CompiledRule rule;
    SlotKey key;
    Rational exact;
    std::optional<DiagnosticCode> code; // none: computed
    std::string result = "";            // rounded length (record) or count
    std::string delta = "";
  };
  const auto E = [](DiagnosticCode c) { return std::optional<DiagnosticCode>(c); };
  // Failures below compare against a bare make_diagnostic, so none of these refusals may add
  // details. A zero or negative exact value is refused before rounding, even where ceil would lift
  // it. The range allows exactly 1000000mm and 1000000 pieces. A count of 5/2 becomes 3 under ceil
  // and 2 under half_even.
  const Case cases[] = {
      {"tie to even",
       length_rule("1mm", RoundingMode::half_even),
       cut,
       len("234.5mm"),
       {},
       "234000000",
       "-500000"},
      {"tie away from zero",
       length_rule("1mm", RoundingMode::half_away_from_zero),
       cut,
       len("234.5mm"),
       {},
       "235000000",
       "500000"},
      {"floor",
       length_rule("1mm", RoundingMode::floor),
       cut,
       len("234.5mm"),
       {},
       "234000000",
       "-500000"},
      {"ceil",
       length_rule("1mm", RoundingMode::ceil),
       cut,
       len("234.5mm"),
       {},
       "235000000",
       "500000"},
      {"rounds to zero", length_rule("1mm", RoundingMode::half_even), cut, len("0.4mm"),
       E(DiagnosticCode::E_ROUNDS_TO_ZERO)},
      {"ceil keeps a small length",
       length_rule("1mm", RoundingMode::ceil),
       cut,
       len("0.4mm"),
       {},
       "1000000",
       "600000"},
      {"zero length", length_rule("1mm", RoundingMode::ceil), cut, Rational(0),
       E(DiagnosticCode::E_NON_POSITIVE_OUTPUT)},
      {"negative length even if rounding would lift it", length_rule("1mm", RoundingMode::ceil),
       cut, len("-0.5mm"), E(DiagnosticCode::E_NON_POSITIVE_OUTPUT)},
      {"over a kilometre", length_rule("1mm", RoundingMode::floor), cut,
       len("1000000mm") + len("1mm"), E(DiagnosticCode::E_OUT_OF_RANGE)},
      {"huge exact value", length_rule("1mm", RoundingMode::floor), cut,
       Rational(numbers::BigInt::from_text("1" + std::string(70, '0')).value()),
       E(DiagnosticCode::E_OUT_OF_RANGE)},
      {"count form on a length", count_rule(std::nullopt), cut, len("1mm"),
       E(DiagnosticCode::E_FIELD_NOT_APPLICABLE)},
      {"policy on a count", length_rule("1mm", RoundingMode::floor), count, Rational(2),
       E(DiagnosticCode::E_FIELD_NOT_APPLICABLE)},
      {"exact count not whole", count_rule(std::nullopt), count, Rational::from_fraction(5, 2),
       E(DiagnosticCode::E_COUNT_NOT_INTEGER)},
      {"rounded count ceil",
       count_rule(RoundingMode::ceil),
       count,
       Rational::from_fraction(5, 2),
       {},
       "3"},
      {"rounded count half even",
       count_rule(RoundingMode::half_even),
       count,
       Rational::from_fraction(5, 2),
       {},
       "2"},
      {"zero count refused", count_rule(std::nullopt), count, Rational(0),
       E(DiagnosticCode::E_NON_POSITIVE_OUTPUT)},
      {"zero count allowed", count_rule(std::nullopt, true), count, Rational(0), {}, "0"},
      {"negative count", count_rule(RoundingMode::ceil, true), count, Rational(-1),
       E(DiagnosticCode::E_NON_POSITIVE_OUTPUT)},
      {"a million pieces", count_rule(std::nullopt), count, Rational(1'000'000), {}, "1000000"},
      {"one more", count_rule(std::nullopt), count, Rational(1'000'001),
       E(DiagnosticCode::E_OUT_OF_RANGE)},
      {"on the lower bound",
       bounded(length_rule("1mm", RoundingMode::floor), len("100mm"), {}),
       cut,
       len("100mm"),
       {},
       "100000000",
       "0"},
  };
  for (const Case &c : cases) {
    // Labels any failure in this iteration with the case name.
    SCOPED_TRACE(c.what);
    std::optional<WorkshopPolicyUsed> used;
    // With no workshop policies and no supplier-silent rule, `used` must stay empty in every case.
    auto got = evaluate_rule_output(c.rule, c.key, c.exact, {}, used);
    EXPECT_FALSE(used.has_value());
    if (c.code) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), core::make_diagnostic(*c.code));
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->exact, c.exact);
    // For lengths, the text record and the reduced fraction must agree: formatting numerator over
    // denominator gives the same text as record.result.
    if (const auto *length = std::get_if<FinalLength>(&got->final_value)) {
      EXPECT_EQ(length->record.result, c.result);
      EXPECT_EQ(length->record.delta, c.delta);
      EXPECT_EQ(length->record.exact, numbers::rational_to_text(c.exact));
      EXPECT_EQ(numbers::format_ratio(length->value.numerator, length->value.denominator),
                c.result);
    } else {
      EXPECT_EQ(std::to_string(std::get<FinalCount>(got->final_value).n), c.result);
    }
  }
}

// Bounds are checked twice. 99.9mm is below min 100mm at the exact stage, even though ceil would
// lift it to 100mm, so which = "exact". In the second case, 199mm with a 3mm ceil becomes 201mm,
// which passes the exact check but exceeds max 200mm, so which = "final".
TEST(EvaluateRuleOutput, BoundsOnTheExactValueThenOnTheFinalOne) {
  std::optional<WorkshopPolicyUsed> used;
  auto low = evaluate_rule_output(bounded(length_rule("1mm", RoundingMode::ceil), len("100mm"), {}),
                                  cut, len("99.9mm"), {}, used);
  ASSERT_FALSE(low.has_value());
  EXPECT_EQ(
      low.error().details,
      (std::map<std::string, std::string>{
          {"bound", "min"},
          {"limit", "100000000"},
          {"source",
           R"({"kind":"document","title":"Fitting guide","revision":"B","date":null,"pages":"12","url":null})"},
          {"value", "99900000"},
          {"which", "exact"}}));
  auto high =
      evaluate_rule_output(bounded(length_rule("3mm", RoundingMode::ceil), {}, len("200mm")), cut,
                           len("199mm"), {}, used);
  ASSERT_FALSE(high.has_value());
  EXPECT_EQ(high.error().details.at("which"), "final");
  EXPECT_EQ(high.error().details.at("bound"), "max");
  EXPECT_EQ(high.error().details.at("value"), "201000000");
  // A count above its max is caught at the exact stage too.
  auto counted = evaluate_rule_output(bounded(count_rule(std::nullopt), {}, Rational(4)), count,
                                      Rational(5), {}, used);
  ASSERT_FALSE(counted.has_value());
  EXPECT_EQ(counted.error().details.at("which"), "exact");
}

// A supplier-silent rule takes its increment and mode from the workshop policy for the output
// kind. Example: 1203mm floored to 5mm gives 1200mm. The record keeps the rule's document as its
// source, but its level becomes workshop.
TEST(EvaluateRuleOutput, SupplierSilenceIsCompletedByTheWorkshop) {
  CompiledRule silent;
  silent.id = "g";
  silent.rounding = RoundingSupplierSilent{testfix::document()};
  const WorkshopPolicies workshop{
      {OutputKind::cut_length,
       WorkshopPolicy{"workshop:cut_length", parse_increment("5mm").value(), RoundingMode::floor}}};

  std::optional<WorkshopPolicyUsed> used;
  auto got = evaluate_rule_output(silent, cut, len("1203mm"), workshop, used);
  ASSERT_TRUE(got.has_value());
  const ComputedOutput &record = std::get<FinalLength>(got->final_value).record;
  EXPECT_EQ(record.result, "1200000000");
  EXPECT_EQ(record.level, RoundingLevel::workshop);
  EXPECT_EQ(record.workshop_key, "workshop:cut_length");
  EXPECT_EQ(record.source, testfix::document());
  EXPECT_EQ(used, (WorkshopPolicyUsed{OutputKind::cut_length, "workshop:cut_length",
                                      RoundingMode::floor, "5mm"}));

  // The policy is recorded even when the output then fails.
  used.reset();
  // 4mm floored to 5mm gives zero, so the output fails, yet `used` is still set.
  auto tiny = evaluate_rule_output(silent, cut, len("4mm"), workshop, used);
  ASSERT_FALSE(tiny.has_value());
  EXPECT_EQ(tiny.error().code, DiagnosticCode::E_ROUNDS_TO_ZERO);
  EXPECT_TRUE(used.has_value());

  used.reset();
  // With no workshop policy for the kind, the output fails with E_NO_ROUNDING_POLICY and nothing
  // is recorded as used.
  auto none = evaluate_rule_output(silent, cut, len("4mm"), {}, used);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().code, DiagnosticCode::E_NO_ROUNDING_POLICY);
  EXPECT_FALSE(used.has_value());
}

// The increment 0.000001mm is 1 nanometre, and the exact value is a third of one. Ceil gives 1,
// with delta 2/3. The decimal text stops after twelve digits and ends with an ellipsis.
TEST(EvaluateRuleOutput, RecordsTextsOfAThirdOfANanometre) {
  std::optional<WorkshopPolicyUsed> used;
  auto got = evaluate_rule_output(length_rule("0.000001mm", RoundingMode::ceil), cut,
                                  Rational::from_fraction(1, 3), {}, used);
  ASSERT_TRUE(got.has_value());
  const ComputedOutput &record = std::get<FinalLength>(got->final_value).record;
  EXPECT_EQ(record.exact, "1/3");
  EXPECT_EQ(record.exact_decimal, "0.333333333333\u2026");
  EXPECT_EQ(record.increment_nm, "1");
  EXPECT_EQ(record.result, "1");
  EXPECT_EQ(record.delta, "2/3");
}

// --- Point evaluation over small typologies ----------------------------------

// One typology "t" with inputs W and H (300mm..3000mm) and the given roles and
// rules; the window system's constants, defaults and articles.
catalog::System typology(std::vector<Role> roles, std::vector<Rule> rules) {
  // Overwrites the fixture's first typology, which is also the one evaluate() passes to
  // evaluate_point.
  catalog::System s = testfix::window_system();
  s.typologies[0].id = "t";
  s.typologies[0].roles = std::move(roles);
  s.typologies[0].rules = std::move(rules);
  return s;
}

// Keeps the compiled system beside the point, so tests can reuse its named values and copy its
// plans for hand edits.
struct Evaluated {
  ValidatedSystem system;
  PointResult point;
};

// Each compile diagnostic becomes a test failure, and the throw then stops the test. Evaluation
// runs with no workshop policies and a fresh, unset cancel flag, and its result is expected to
// succeed.
Evaluated evaluate(const catalog::System &s,
                   Values inputs = {{"H", len("900mm")}, {"W", len("1200mm")}}) {
  auto compiled = testfix::compile(s);
  if (!compiled) {
    for (const Diagnostic &d : compiled.error())
      ADD_FAILURE() << d;
    throw std::runtime_error("fixture does not compile");
  }
  Evaluated out{std::move(*compiled), {}};
  out.point = evaluate_point(out.system.typologies[0], out.system.named_values, inputs, {},
                             make_cancel_flag())
                  .value();
  return out;
}

Rule when(Rule r, std::string condition) {
  r.condition = std::move(condition);
  return r;
}

const catalog::Target P1 = catalog::TargetProfile{"P1"};
const catalog::Target hinge_h1 = catalog::TargetAccessory{"H1"};

// A role with one accessory-count output and no reference name.
Role counted_role(std::string id, bool optional = false) {
  return Role{std::move(id), {out(OutputKind::accessory_count)}, optional, {}};
}

// Uses at(), so asking for a slot the point lacks throws.
const SlotResult &slot(const PointResult &point, std::string role, OutputKind kind,
                       SlotPosition position = SlotPosition::none) {
  return point.slots.at(SlotKey{std::move(role), kind, position});
}

// The diagnostic of a failed slot, or none for absent and computed slots.
std::optional<Diagnostic> failure(const SlotResult &result) {
  if (const auto *failed = std::get_if<SlotFailed>(&result))
    return failed->diagnostic;
  return std::nullopt;
}

// At the default point, "W > 2000mm" is false, while "W > 1000mm" and "H < 1000mm" both hold. An
// optional role with no holding rule yields an absent slot and no trace. A required role with no
// holding rule fails with E_RULE_GAP. If two or more rules hold, the failure lists them, here
// "a,b". A rule with no condition counts as holding.
TEST(EvaluatePoint, ChoosesOneRulePerOutput) {
  const Rule a = rule("a", "acc", OutputKind::accessory_count, "1", hinge_h1);
  const Rule b = rule("b", "acc", OutputKind::accessory_count, "2", hinge_h1);
  const Rule c = rule("c", "acc", OutputKind::accessory_count, "3", hinge_h1);
  struct Case {
    const char *what;
    std::vector<Rule> rules;
    bool optional;
    std::optional<Diagnostic> expected; // none: the slot is absent
  };
  const auto gap = core::with_detail(core::make_diagnostic(DiagnosticCode::E_RULE_GAP), "result",
                                     "acc:AccessoryCount");
  const auto overlap = [](std::string rules) {
    return core::with_detail(
        core::with_detail(core::make_diagnostic(DiagnosticCode::E_RULE_OVERLAP_AT_POINT), "result",
                          "acc:AccessoryCount"),
        "rules", rules);
  };
  const Case cases[] = {
      {"optional with nothing applicable", {when(a, "W > 2000mm")}, true, std::nullopt},
      {"required with nothing applicable", {when(a, "W > 2000mm")}, false, gap},
      {"no rule at all", {}, false, gap},
      {"two hold, a third fails",
       {when(a, "W > 1000mm"), when(b, "H < 1000mm"), when(c, "W > 2000mm")},
       false,
       overlap("a,b")},
      {"unconditional beside a holding one", {a, when(b, "H < 1000mm")}, false, overlap("a,b")},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.what);
    const Evaluated e = evaluate(typology({counted_role("acc", tc.optional)}, tc.rules));
    const SlotResult &result = slot(e.point, "acc", OutputKind::accessory_count);
    const SlotKey key{"acc", OutputKind::accessory_count, SlotPosition::none};
    if (!tc.expected) {
      EXPECT_TRUE(std::holds_alternative<SlotAbsent>(result));
      EXPECT_FALSE(e.point.traces.contains(key));
      continue;
    }
    EXPECT_EQ(failure(result), tc.expected);
    // No single rule was chosen, so the failure trace carries an empty rule id and formula.
    const RuleTrace &trace = e.point.traces.at(key);
    EXPECT_EQ(trace.rule_id, "");
    EXPECT_EQ(trace.formula, "");
    EXPECT_EQ(trace.error, tc.expected);
    EXPECT_FALSE(trace.final_value.has_value());
  }
}

TEST(EvaluatePoint, ConditionFailuresNameTheRuleAndStopTheWalk) {
  const Rule a = rule("a", "acc", OutputKind::accessory_count, "1", hinge_h1);
  const Rule b = rule("b", "acc", OutputKind::accessory_count, "2", hinge_h1);
  Evaluated e =
      evaluate(typology({counted_role("acc")}, {when(a, "W / (H - H) > 1"), when(b, "W > 1mm")}));
  auto d = failure(slot(e.point, "acc", OutputKind::accessory_count));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->code, DiagnosticCode::E_DIVISION_BY_ZERO);
  EXPECT_EQ(d->details.at("rule"), "a");
  EXPECT_EQ(d->details.at("field"), "condition");
  EXPECT_TRUE(d->span.has_value());
  EXPECT_TRUE(e.point.conditions.empty()); // b was never looked at
  EXPECT_EQ(e.point.traces.begin()->second.rule_id, "a");

  // A condition whose root is a length (only a hand-made plan can hold one).
  e = evaluate(typology({counted_role("acc")}, {when(a, "W > 1mm")}));
  // The compiler would not pass a length-valued condition, so the plan is copied and its condition
  // is set to the formula with a length root. The failure then takes its span from that root node
  // and expects a boolean.
  CompiledTypology plan = e.system.typologies[0];
  CompiledRule &compiled = plan.slots[0].rules[0];
  compiled.condition = compiled.formula;
  compiled.condition->nodes[0].dim = numbers::Dim::length;
  compiled.condition->nodes[0].span = {4, 9};
  auto point = evaluate_point(plan, e.system.named_values,
                              {{"H", len("900mm")}, {"W", len("1200mm")}}, {}, nullptr);
  auto kind = failure(point->slots.begin()->second);
  ASSERT_TRUE(kind.has_value());
  EXPECT_EQ(kind->code, DiagnosticCode::E_OUTPUT_KIND_DIM);
  EXPECT_EQ(kind->span, (core::Span{4, 9}));
  EXPECT_EQ(kind->details, (std::map<std::string, std::string>{
                               {"expected", "boolean"}, {"field", "condition"}, {"rule", "a"}}));
}

TEST(EvaluatePoint, QuantitiesAndReferences) {
  const Role frame{"frame",
                   {out(OutputKind::cut_length, std::nullopt, "L"),
                    out(OutputKind::piece_count, std::nullopt, "N")},
                   false,
                   {}};
  // With W = 1200mm this is 1199.5mm exact, so the exact value, not the rounded one, is what
  // reaches the reference L.
  Rule cut = rule("len", "frame", OutputKind::cut_length, "W - 0.5mm", P1);
  cut.ends = catalog::EndsAuthored{"90", "90"};
  const Rule two = rule("n", "frame", OutputKind::piece_count, "2", P1);
  const auto uses = [](std::string formula) {
    return rule("use", "acc", OutputKind::accessory_count, std::move(formula), hinge_h1);
  };

  // Later outputs see the exact length (before rounding) and the final count.
  Evaluated e = evaluate(
      typology({frame, counted_role("acc")}, {cut, two, uses("ceil(L / 1mm) - 1199 + N")}));
  const auto &acc = std::get<PointOutput>(slot(e.point, "acc", OutputKind::accessory_count));
  // ceil(1199.5) = 1200; 1200 - 1199 = 1; plus N = 2 gives 3.
  EXPECT_EQ(std::get<FinalCount>(acc.final_value).n, 3u); // 1199.5 -> 1200 - 1199 + 2
  const RuleTrace &trace =
      e.point.traces.at(SlotKey{"acc", OutputKind::accessory_count, SlotPosition::none});
  ASSERT_EQ(trace.bindings.size(), 2u);
  EXPECT_EQ(trace.bindings[0].name, "L");
  // The reference binding holds the exact length in nanometres.
  EXPECT_EQ(trace.bindings[0].canonical, "1199500000");
  EXPECT_EQ(trace.bindings[0].origin, "reference");

  // A zero count makes the counted output absent, without trace or finding.
  Rule zero = two;
  zero.formula = "0";
  zero.allow_zero = true;
  // An allowed zero piece count makes the cut length it counts absent rather than failed.
  e = evaluate(typology({frame}, {cut, zero}));
  EXPECT_TRUE(std::holds_alternative<SlotAbsent>(slot(e.point, "frame", OutputKind::cut_length)));
  EXPECT_FALSE(
      e.point.traces.contains(SlotKey{"frame", OutputKind::cut_length, SlotPosition::none}));

  // A failed count fails what it counts.
  e = evaluate(typology({frame}, {cut, when(two, "W > 2000mm")}));
  EXPECT_EQ(failure(slot(e.point, "frame", OutputKind::cut_length)),
            core::with_detail(
                core::with_detail(
                    core::with_detail(core::with_detail(core::make_diagnostic(
                                                            DiagnosticCode::E_DEPENDENCY_FAILED),
                                                        "result", "N"),
                                      "cause", "E_RULE_GAP"),
                    "rule", "len"),
                "needs", "quantity"));

  // A count with no applicable rule (its role is optional) leaves what it
  // counts without a quantity: that output names itself, not the count.
  Role optional_frame = frame;
  optional_frame.optional = true;
  // With the role optional, the count is absent rather than failed, so the cut length fails with
  // E_MISSING_QUANTITY_RULE under its own name.
  e = evaluate(typology({optional_frame}, {cut, when(two, "W > 2000mm")}));
  const SlotKey cut_key{"frame", OutputKind::cut_length, SlotPosition::none};
  const auto missing = core::with_detail(
      core::with_detail(core::make_diagnostic(DiagnosticCode::E_MISSING_QUANTITY_RULE), "result",
                        "L"),
      "rule", "len");
  EXPECT_EQ(failure(e.point.slots.at(cut_key)), missing);
  const RuleTrace &uncounted = e.point.traces.at(cut_key);
  EXPECT_EQ(uncounted.rule_id, "len");
  EXPECT_FALSE(uncounted.formula.empty());
  // The trace has the rule and formula but no bindings, because the failure comes before the
  // formula is evaluated.
  EXPECT_TRUE(uncounted.bindings.empty());
  EXPECT_EQ(uncounted.error, missing);

  // A reference to an output later in plan order is absent (only a
  // hand-ordered plan can hold one: the output order puts uses first).
  const Role late{"z", {out(OutputKind::accessory_count, std::nullopt, "Z")}, false, {}};
  e = evaluate(
      typology({counted_role("acc"), late},
               {uses("Z + 1"), rule("z1", "z", OutputKind::accessory_count, "2", hinge_h1)}));
  CompiledTypology plan = e.system.typologies[0];
  // The compiled order puts z before its user acc. Swapping the two makes acc evaluate first, so
  // its reference Z is still absent.
  ASSERT_EQ(plan.slots[0].key.role, "z");
  std::swap(plan.slots[0], plan.slots[1]);
  auto point = evaluate_point(plan, e.system.named_values,
                              {{"H", len("900mm")}, {"W", len("1200mm")}}, {}, nullptr);
  auto absent =
      failure(point->slots.at(SlotKey{"acc", OutputKind::accessory_count, SlotPosition::none}));
  ASSERT_TRUE(absent.has_value());
  // The absent-reference failure carries only the cause and the reference name.
  EXPECT_EQ(absent->details,
            (std::map<std::string, std::string>{{"cause", "absent"}, {"result", "Z"}}));
}

TEST(EvaluatePoint, GlassPairsFailTogetherAndTheRecheckSeesIt) {
  const Role glazing{"glazing",
                     {out(OutputKind::glass_dimension, GlassPosition::width, "GW"),
                      out(OutputKind::glass_dimension, GlassPosition::height),
                      out(OutputKind::piece_count)},
                     true,
                     {}};
  const Rule width = rule("w", "glazing", OutputKind::glass_dimension, "W - 10mm",
                          catalog::TargetGlass{GlassPosition::width});
  const Rule height = rule("h", "glazing", OutputKind::glass_dimension, "H - 10mm",
                           catalog::TargetGlass{GlassPosition::height});
  const Rule one = rule("n", "glazing", OutputKind::piece_count, "1",
                        catalog::TargetGlass{GlassPosition::width});
  const Rule uses = rule("use", "acc", OutputKind::accessory_count, "ceil(GW / 1000mm)", hinge_h1);

  const SlotKey w{"glazing", OutputKind::glass_dimension, SlotPosition::width};
  const SlotKey h{"glazing", OutputKind::glass_dimension, SlotPosition::height};
  const SlotKey acc{"acc", OutputKind::accessory_count, SlotPosition::none};
  const auto incomplete = core::with_detail(
      core::make_diagnostic(DiagnosticCode::E_INCOMPLETE_GLASS), "role", "glazing");

  // The width rule holds, but the height condition is false, so the glass pair is incomplete. Both
  // dimensions fail with E_INCOMPLETE_GLASS. Only the width has a trace, with an error and no
  // final value. The accessory that reads GW fails as a dependency.
  Evaluated e = evaluate(
      typology({glazing, counted_role("acc")}, {width, when(height, "H > 2000mm"), one, uses}));
  EXPECT_EQ(failure(e.point.slots.at(w)), incomplete);
  EXPECT_EQ(failure(e.point.slots.at(h)), incomplete);
  EXPECT_EQ(e.point.traces.at(w).error, incomplete);
  EXPECT_FALSE(e.point.traces.at(w).final_value.has_value());
  EXPECT_FALSE(e.point.traces.contains(h)); // it was absent: no trace
  EXPECT_EQ(failure(e.point.slots.at(acc)),
            core::with_detail(
                core::with_detail(core::make_diagnostic(DiagnosticCode::E_DEPENDENCY_FAILED),
                                  "result", "GW"),
                "cause", "E_INCOMPLETE_GLASS"));

  // A condition that used the failed width is caught by the re-check too,
  // with only the reference's details.
  e = evaluate(
      typology({glazing, counted_role("acc")},
               {width, when(height, "H > 2000mm"), one,
                when(rule("use", "acc", OutputKind::accessory_count, "1", hinge_h1), "GW > 1mm")}));
  EXPECT_EQ(failure(e.point.slots.at(acc)),
            core::with_detail(
                core::with_detail(core::make_diagnostic(DiagnosticCode::E_DEPENDENCY_FAILED),
                                  "result", "GW"),
                "cause", "E_INCOMPLETE_GLASS"));
  EXPECT_EQ(e.point.traces.at(acc).rule_id, "use");
  EXPECT_FALSE(e.point.traces.at(acc).final_value.has_value());

  // When neither dimension holds, the pair is simply absent and nothing fails.
  e = evaluate(typology({glazing}, {when(width, "W > 2000mm"), when(height, "H > 2000mm"), one}));
  EXPECT_TRUE(std::holds_alternative<SlotAbsent>(e.point.slots.at(w)));
  EXPECT_TRUE(std::holds_alternative<SlotAbsent>(e.point.slots.at(h)));
}

TEST(EvaluatePoint, TracesAndInputsOverConstants) {
  const Role frame{"frame", {out(OutputKind::cut_length), out(OutputKind::piece_count)}, false, {}};
  // The fixture's JOINT is 6mm: 1200 + 1200 - JOINT = 2394mm, as checked below.
  Rule cut = rule("len", "frame", OutputKind::cut_length, "W + W - JOINT", P1);
  cut.ends = catalog::EndsAuthored{"90", "90"};
  const Rule two = rule("n", "frame", OutputKind::piece_count, "2", P1);
  Evaluated e = evaluate(typology({frame}, {cut, two}));
  const RuleTrace &trace =
      e.point.traces.at(SlotKey{"frame", OutputKind::cut_length, SlotPosition::none});
  EXPECT_EQ(trace.rule_id, "len");
  // The trace formula is printed with full brackets.
  EXPECT_EQ(trace.formula, "((W+W)-JOINT)");
  ASSERT_EQ(trace.bindings.size(), 2u);
  // W is bound once, though it appears twice, and JOINT is listed first.
  EXPECT_EQ(trace.bindings[0].name, "JOINT");
  EXPECT_EQ(trace.bindings[0].origin, "constant_or_derived");
  EXPECT_EQ(trace.bindings[1].name, "W");
  EXPECT_EQ(trace.bindings[1].origin, "input");
  EXPECT_FALSE(trace.nodes.empty());
  EXPECT_FALSE(trace.error.has_value());
  ASSERT_TRUE(trace.final_value.has_value());

  // An input named like a constant wins.
  const auto &out_len = std::get<PointOutput>(
      e.point.slots.at(SlotKey{"frame", OutputKind::cut_length, SlotPosition::none}));
  EXPECT_EQ(out_len.exact, len("2394mm"));
  // The input JOINT = 1mm replaces the constant, giving 2399mm. The check takes the first slot in
  // key order to be the cut length.
  auto point = evaluate_point(e.system.typologies[0], e.system.named_values,
                              {{"H", len("900mm")}, {"JOINT", len("1mm")}, {"W", len("1200mm")}},
                              {}, nullptr);
  EXPECT_EQ(std::get<PointOutput>(point->slots.begin()->second).exact, len("2399mm"));

  // A formula that divides by zero: bindings but no nodes, the error names the rule.
  cut.formula = "W / (H - H) * 1mm";
  e = evaluate(typology({frame}, {cut, two}));
  const RuleTrace &failed =
      e.point.traces.at(SlotKey{"frame", OutputKind::cut_length, SlotPosition::none});
  EXPECT_EQ(failed.bindings.size(), 2u);
  EXPECT_TRUE(failed.nodes.empty());
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(failed.error->code, DiagnosticCode::E_DIVISION_BY_ZERO);
  EXPECT_EQ(failed.error->details.at("rule"), "len");
}

TEST(EvaluatePoint, CancelledBeforeAnySlot) {
  // Evaluation through the helper runs with its own unset flag; only the second call sees the set
  // flag.
  const Evaluated e = evaluate(testfix::window_system());
  CancelFlag flag = make_cancel_flag();
  flag->store(true);
  auto point = evaluate_point(e.system.typologies[0], e.system.named_values,
                              {{"H", len("900mm")}, {"W", len("1200mm")}}, {}, flag);
  ASSERT_FALSE(point.has_value());
  // Cancellation is reported on the whole point, with no details.
  EXPECT_EQ(point.error(), core::make_diagnostic(DiagnosticCode::E_CANCELLED));
}

} // namespace
} // namespace tobrek::core::calc
