/*
 * Exercises resolve_rule_fields mostly through the fixture's window system and its compile helper.
 * A table of single edits checks that each broken field yields exactly one diagnostic at its
 * document path. Further tests check the exact values and policies of a valid compile, how
 * measuring follows the ends, and that a model or graph not matching its typology is refused. The
 * slot_of helper looks up the slot that each assertion inspects.
 */
#include "calc/resolve.hpp"

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"

namespace tobrek::core::calc {
namespace {

using catalog::OutputKind;
using numbers::Rational;

// Each case edits a fresh copy of the system, so exactly one fault is present and exactly one
// diagnostic is expected.
TEST(ResolveRuleFields, RefusesTheFirstFieldThatDoesNotResolve) {
  struct Case {
    const char *what;
    void (*edit)(catalog::System &);
    Diagnostic expected;
  };
  const auto at = [](DiagnosticCode code, std::string path) {
    return make_diagnostic(code, std::move(path));
  };
  const Case cases[] = {
      {"angle zero",
       [](catalog::System &s) {
         // An angle of zero fails at the start field and carries the offending value as detail.
         s.typologies[0].rules[0].ends = catalog::EndsAuthored{"0", "45"};
       },
       with_detail(at(DiagnosticCode::E_INVALID_ANGLE, "typologies[0].rules[0].ends.start"),
                   "value", "0")},
      {"angle 180 at the end",
       [](catalog::System &s) {
         s.typologies[0].rules[0].ends = catalog::EndsAuthored{"45", "180"};
       },
       with_detail(at(DiagnosticCode::E_INVALID_ANGLE, "typologies[0].rules[0].ends.end"), "value",
                   "180")},
      {"mitre without any convention",
       [](catalog::System &s) {
         // A 45° start is not square, and removing the system default leaves no convention
         // anywhere.
         s.typologies[0].rules[0].ends = catalog::EndsAuthored{"45", "90"};
         s.measuring_default.reset();
       },
       at(DiagnosticCode::E_NO_MEASURING_CONVENTION, "typologies[0].rules[0].ends")},
      {"count bound with a fraction",
       [](catalog::System &s) {
         // Rule 1 is a count rule, so "2.5" goes through the count reader and fails at the max
         // bound.
         s.typologies[0].rules[1].bounds =
             catalog::BoundsAuthored{std::nullopt, "2.5", testfix::fictional()};
       },
       at(DiagnosticCode::E_COUNT_NOT_INTEGER, "typologies[0].rules[1].bounds.max")},
      {"bad default increment even under the rule's own rounding",
       [](catalog::System &s) {
         // The broken default is reported even though rule 0 carries its own valid rounding,
         // because the default is read before selection.
         std::get<catalog::SystemDefaultPolicy>(s.rounding_defaults[0].default_value)
             .policy.increment = "0mm";
         s.typologies[0].rules[0].rounding =
             catalog::RuleRounding{numbers::RoundingMode::floor, "1mm", testfix::fictional()};
       },
       at(DiagnosticCode::E_INVALID_INCREMENT, "rounding_defaults.CutLength")},
      {"bad own increment",
       [](catalog::System &s) {
         // A negative length is out of range, and parse_increment reports it as
         // E_INVALID_INCREMENT at the rule's own increment path.
         s.typologies[0].rules[0].rounding =
             catalog::RuleRounding{numbers::RoundingMode::floor, "-1mm", testfix::fictional()};
       },
       at(DiagnosticCode::E_INVALID_INCREMENT, "typologies[0].rules[0].rounding.increment")},
      {"no rounding anywhere",
       [](catalog::System &s) { s.rounding_defaults.erase(s.rounding_defaults.begin()); },
       at(DiagnosticCode::E_NO_ROUNDING_POLICY, "typologies[0].rules[0]")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    catalog::System system = testfix::window_system();
    c.edit(system);
    auto got = testfix::compile(system);
    ASSERT_FALSE(got.has_value());
    ASSERT_EQ(got.error().size(), 1u);
    EXPECT_EQ(got.error()[0], c.expected);
  }
}

// Throws rather than returning a reference to nothing, so a missing slot fails the test visibly.
const Slot &slot_of(const CompiledTypology &t, std::string role, OutputKind kind,
                    SlotPosition position = SlotPosition::none) {
  for (const Slot &slot : t.slots)
    if (slot.key == SlotKey{role, kind, position})
      return slot;
  throw std::runtime_error("no such slot");
}

TEST(ResolveRuleFields, CompilesFieldsIntoExactValuesAndPolicies) {
  catalog::System system = testfix::window_system();
  catalog::Typology &t = system.typologies[0];
  // 179.999999 is not square, so the system's measuring convention applies; the angle is kept
  // exactly as 179999999/1000000.
  t.rules[0].ends = catalog::EndsAuthored{"179.999999", "90"};
  // 300 mm resolves to 300000000 nanometres.
  t.rules[0].bounds = catalog::BoundsAuthored{"300mm", std::nullopt, testfix::fictional()};
  t.rules[1].bounds = catalog::BoundsAuthored{std::nullopt, "4", testfix::fictional()};
  // This increment is unreadable but never read, because count rules return before their own
  // rounding is parsed.
  t.rules[1].rounding =
      catalog::RuleRounding{numbers::RoundingMode::floor, "nonsense", testfix::fictional()};
  // With no count policy, the count rule falls back to exact rounding.
  t.rules[1].count_policy.reset();
  // A second cut-length default is never used.
  system.rounding_defaults.push_back(catalog::SystemRounding{
      OutputKind::cut_length,
      catalog::SystemDefaultPolicy{{numbers::RoundingMode::ceil, "5mm"}, testfix::fictional()}});
  // A glass role without a piece count keeps its pair.
  t.roles[1].outputs.pop_back();
  t.rules.erase(t.rules.begin() + 4);
  const ValidatedSystem compiled = testfix::compile(system).value();
  const CompiledTypology &plan = compiled.typologies[0];

  const CompiledRule &cut = slot_of(plan, "frame", OutputKind::cut_length).rules.at(0);
  ASSERT_TRUE(cut.ends.has_value());
  EXPECT_EQ(cut.ends->start, Rational::from_fraction(179'999'999, 1'000'000));
  EXPECT_TRUE(std::holds_alternative<catalog::MeasuringAuthored>(*cut.measuring));
  EXPECT_EQ(cut.bounds->min, Rational(300'000'000));
  // The increment "1mm" comes from the first cut-length default, not from the appended 5 mm one.
  const auto &policy = std::get<RoundingByPolicy>(cut.rounding).policy;
  EXPECT_EQ(policy.level, RoundingLevel::system);
  EXPECT_EQ(policy.increment.authored, "1mm");

  const CompiledRule &count = slot_of(plan, "frame", OutputKind::piece_count).rules.at(0);
  EXPECT_EQ(count.bounds->max, Rational(4));
  EXPECT_TRUE(std::holds_alternative<catalog::CountPolicyExact>(
      std::get<RoundingCount>(count.rounding).policy));

  // The gasket rule has no rounding of its own and its kind's default is supplier-silent, so it
  // stays unresolved for the workshop.
  EXPECT_TRUE(std::holds_alternative<RoundingSupplierSilent>(
      slot_of(plan, "gasket", OutputKind::gasket_length).rules.at(0).rounding));
  EXPECT_EQ(slot_of(plan, "frame", OutputKind::cut_length).quantity_key,
            (SlotKey{"frame", OutputKind::piece_count, SlotPosition::none}));
  // The glazing role lost its piece-count output above, so its width slot gets no quantity key.
  EXPECT_FALSE(
      slot_of(plan, "glazing", OutputKind::glass_dimension, SlotPosition::width).quantity_key);
  // The pair still exists and still names the glazing piece count.
  ASSERT_EQ(plan.glass_pairs.size(), 1u);
  EXPECT_EQ(plan.glass_pairs[0].quantity,
            (SlotKey{"glazing", OutputKind::piece_count, SlotPosition::none}));
  // An input's maximum is kept in nanometres, here 3000 mm.
  EXPECT_EQ(plan.inputs.at(0).max, Rational(3'000'000'000));
}

// With ends present, the rule's own convention wins over the system default. Without ends,
// measuring is absent even though the rule authors one.
TEST(ResolveRuleFields, MeasuringFollowsTheEnds) {
  const catalog::MeasuringAuthored own{catalog::MeasuringConvention::short_point,
                                       testfix::document()};
  struct Case {
    const char *what;
    std::optional<catalog::EndsAuthored> ends;
    std::optional<catalog::MeasuringConvention> expected; // none: no measuring at all
  };
  const Case cases[] = {
      // The system default is long_point; the rule's own convention wins.
      {"mitres take the rule's own convention", catalog::EndsAuthored{"45", "90"},
       catalog::MeasuringConvention::short_point},
      {"no ends: the rule's convention is not looked at", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    catalog::System system = testfix::window_system();
    system.typologies[0].rules[0].ends = c.ends;
    system.typologies[0].rules[0].measuring = own;
    const ValidatedSystem compiled = testfix::compile(system).value();
    const CompiledRule &cut =
        slot_of(compiled.typologies[0], "frame", OutputKind::cut_length).rules.at(0);
    EXPECT_EQ(cut.ends.has_value(), c.ends.has_value());
    if (!c.expected) {
      EXPECT_FALSE(cut.measuring.has_value());
      continue;
    }
    ASSERT_TRUE(cut.measuring.has_value());
    EXPECT_EQ(std::get<catalog::MeasuringAuthored>(*cut.measuring), own);
  }
}

// Calls resolve_rule_fields directly with a graph taken from the fixture. A model one rule short
// is refused at ".rules". A graph key for the unknown role "ghost" is refused at ".roles".
TEST(ResolveRuleFields, RefusesAModelThatIsNotItsTypology) {
  const ValidatedSystem compiled = testfix::compile(testfix::window_system()).value();
  TypologyModel model = compiled.models[0];
  model.rules.pop_back();
  const OutputGraph graph =
      collect_typology_references(compiled.system, compiled.models).value()[0];
  auto got = resolve_rule_fields(compiled.system, 0, compiled.system.typologies[0], model, graph);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), make_diagnostic(DiagnosticCode::E_STRUCTURE, "typologies[0].rules"));
  OutputGraph stranger = graph;
  stranger.order.push_back(SlotKey{"ghost", OutputKind::cut_length, SlotPosition::none});
  got = resolve_rule_fields(compiled.system, 0, compiled.system.typologies[0], compiled.models[0],
                            stranger);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), make_diagnostic(DiagnosticCode::E_STRUCTURE, "typologies[0].roles"));
}

} // namespace
} // namespace tobrek::core::calc
