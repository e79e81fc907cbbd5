/*
 * Unit tests for the static phase of validation. Each case loads a sound fixture system from the
 * test data, changes one thing in it and runs check_static on a fresh context. run_cases then
 * compares the diagnostics with the expected list in order: code and path always, and details when
 * they are given. Separate tests look at the tables the phase fills, at how duplicate or
 * unreadable values are kept, and at the fixed order in which steps report. Rules, roles and the
 * typology are reached by index into the fixture, so the case data depends on how the fixture file
 * is laid out.
 */
#include "validate/static_checks.hpp"

#include "catalog/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tobrek::core::validate {
namespace {

using catalog::System;
using Details = std::map<std::string, std::string>;
using Code = DiagnosticCode;

// A sound supplier system: one window typology with a measured role, a glass
// role and an accessory role. Every case below changes one thing in it.
System sound_system() {
  // Opened in binary mode relative to TOBREK_SOURCE_DIR, so the tests must be built with that
  // macro pointing at the source tree.
  std::ifstream in(std::string(TOBREK_SOURCE_DIR) + "/core/validate/testdata/static_sound.json",
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto system = catalog::system_from_json(text.str());
  // EXPECT rather than ASSERT, because ASSERT cannot return a value. If the fixture fails to read,
  // value_or hands back an empty System, so each case then fails on its finding counts instead of
  // crashing.
  EXPECT_TRUE(system.has_value());
  return system.value_or(System{});
}

// Returns a copy of the diagnostics, because the context is local and is destroyed on return.
std::vector<Diagnostic> run_static(const System &system) {
  ValidationContext ctx(system);
  check_static(ctx);
  return ctx.diagnostics;
}

// Details are compared when given; a reader's finding is checked by code and
// path only (its details belong to the reader).
struct Expected {
  Code code;
  std::string path;
  // The default is an empty map, not "unchecked". An entry that omits details therefore asserts
  // that the finding has no details at all, while std::nullopt skips the comparison. That is used
  // for reader findings, whose details belong to the reader.
  std::optional<Details> details = Details{};
};

// A non-fictional document source. Cases use it to break provenance rules for example and
// test-fixture systems.
catalog::Source document() { return catalog::SourceDocument{"Catalogue", "A", {}, "9", {}}; }
catalog::Source fictional() { return catalog::SourceFictional{}; }

catalog::Typology &window(System &s) { return s.typologies[0]; }
// Rule and role indices follow the fixture's order. For instance, rule 6 is the accessory rule,
// and roles 0, 1 and 2 are the measured, glass and accessory roles.
catalog::Rule &rule(System &s, std::size_t r) { return s.typologies[0].rules[r]; }
catalog::Role &role(System &s, std::size_t r) { return s.typologies[0].roles[r]; }

// Every source of the document made fictional, as an example must be.
void make_fictional(System &s) {
  for (auto &source : s.sources) {
    source = fictional();
  }
  for (auto &c : s.constants) {
    c.source = fictional();
  }
  for (auto &d : s.derived) {
    d.source = fictional();
  }
  for (auto &d : s.rounding_defaults) {
    // default_value is a variant. The generic lambda compiles only if every alternative has a
    // source member, so a new alternative without one breaks the build here.
    std::visit([](auto &v) { v.source = fictional(); }, d.default_value);
  }
  if (s.measuring_default) {
    s.measuring_default->source = fictional();
  }
  for (auto &t : s.typologies) {
    if (t.drawing) {
      t.drawing->source = fictional();
    }
    for (auto &r : t.rules) {
      r.source = fictional();
    }
  }
}

struct StaticCase {
  const char *what;
  std::function<void(System &)> change;
  std::vector<Expected> expected;
};

// Each case starts from a fresh fixture, so changes never leak between cases. A wrong count hits
// ASSERT_EQ, which returns from run_cases and skips the cases after it.
void run_cases(const std::vector<StaticCase> &cases) {
  for (const StaticCase &c : cases) {
    System system = sound_system();
    c.change(system);
    const std::vector<Diagnostic> got = run_static(system);
    // The full list of findings is printed with every failure so that a mismatch can be read
    // without a debugger.
    std::ostringstream listing;
    for (const Diagnostic &d : got) {
      listing << "\n  " << d;
    }
    ASSERT_EQ(got.size(), c.expected.size()) << c.what << listing.str();
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].code, c.expected[k].code) << c.what << listing.str();
      EXPECT_EQ(got[k].path, c.expected[k].path) << c.what << listing.str();
      if (c.expected[k].details) {
        EXPECT_EQ(got[k].details, *c.expected[k].details) << c.what << listing.str();
        // A finding whose details are checked must also carry no source span. Static findings
        // point at fields, not at positions in a formula.
        EXPECT_FALSE(got[k].span) << c.what << listing.str();
      }
    }
  }
}

TEST(StaticChecks, SoundSystemHasNoFinding) {
  const System system = sound_system();
  ValidationContext ctx(system);
  check_static(ctx);
  // PrintToString lists the unexpected findings in the failure message.
  EXPECT_TRUE(ctx.diagnostics.empty()) << ::testing::PrintToString(ctx.diagnostics);
  // The tables later phases read are filled.
  EXPECT_EQ(ctx.constant_values.size(), 1U);
  // One row of input ranges per typology. Every input of the sound window reads, so each entry
  // holds a value.
  ASSERT_EQ(ctx.input_ranges.size(), 1U);
  for (const auto &range : ctx.input_ranges[0]) {
    EXPECT_TRUE(range.has_value());
  }
  ASSERT_EQ(ctx.rule_checks.size(), 1U);
  // rule_checks holds one row per typology, with one entry per rule in that typology.
  EXPECT_EQ(ctx.rule_checks[0].size(), system.typologies[0].rules.size());
}

// Input 0 gets min 2000mm above max 1000mm, so its range is dropped, while the equal count limits
// 2..2 keep a range whose max is 2. JOINT's value "6" has no unit and fails, so the single entry
// left in constant_values is the first "k".
TEST(StaticChecks, TablesHoldOnlyWhatRead) {
  System system = sound_system();
  window(system).inputs[0].min = "2000mm";
  window(system).inputs[0].max = "1000mm";
  window(system).inputs[2].min = "2";
  window(system).inputs[2].max = "2";
  system.constants[0].value = "6";
  system.constants.push_back({"k", catalog::Dim::length, "-12mm", document()});
  system.constants.push_back({"k", catalog::Dim::length, "2mm", document()});
  ValidationContext ctx(system);
  check_static(ctx);
  EXPECT_FALSE(ctx.input_ranges[0][0].has_value());
  EXPECT_TRUE(ctx.input_ranges[0][1].has_value());
  ASSERT_TRUE(ctx.input_ranges[0][2].has_value());
  EXPECT_EQ(ctx.input_ranges[0][2]->max.value, numbers::Rational(2));
  // A repeated constant keeps the first value; a negative one reads.
  ASSERT_EQ(ctx.constant_values.size(), 1U);
  EXPECT_EQ(ctx.constant_values.at("k").authored, "-12mm");
  // The derived value that uses the failed constant fails with it, silently.
  EXPECT_EQ(ctx.failed_names, (std::set<std::string, std::less<>>{"GAP", "JOINT"}));
}

// Exact repeats give E_DUPLICATE_ID and case-only differences give E_CONFUSABLE_NAME. In both, the
// path points at the later of the two entries and "other" names the earlier one.
TEST(StaticChecks, Identifiers) {
  run_cases({
      {"a derived value confusable with a constant",
       [](System &s) {
         s.constants.push_back({"Width", catalog::Dim::length, "1mm", document()});
         s.derived.push_back({"width", catalog::Dim::length, "JOINT", document()});
       },
       {{Code::E_CONFUSABLE_NAME, "derived[1].id",
         Details{{"name", "width"}, {"other", "Width"}}}}},
      {"two constants with one id",
       [](System &s) {
         s.constants.push_back({"k", catalog::Dim::length, "1mm", document()});
         s.constants.push_back({"k", catalog::Dim::length, "2mm", document()});
       },
       {{Code::E_DUPLICATE_ID, "constants[2].id", Details{{"name", "k"}}}}},
      {"a reserved word in another case",
       [](System &s) {
         s.constants.push_back({"Floor", catalog::Dim::length, "1mm", document()});
       },
       {{Code::E_CONFUSABLE_NAME, "constants[1].id", Details{{"name", "Floor"}}}}},
      {"an input named like a constant",
       [](System &s) {
         // Inputs share one name space with the constants, so an exact match is a duplicate rather
         // than a confusable name.
         window(s).inputs.push_back({"JOINT", catalog::InputDim::length, "1mm", "2mm"});
       },
       {{Code::E_DUPLICATE_ID, "typologies[0].inputs[3].name", Details{{"name", "JOINT"}}}}},
      {"one input name in two typologies",
       [](System &s) {
         // A copy of the window renamed "window_2" raises nothing: input names are scoped to their
         // own typology.
         s.typologies.push_back(window(s));
         s.typologies[1].id = "window_2";
       },
       {}},
      {"an output name confusable with an input",
       [](System &s) { role(s, 1).outputs[2].name = "n"; },
       {{Code::E_CONFUSABLE_NAME, "typologies[0].roles[1].outputs[2].name",
         Details{{"name", "n"}, {"other", "N"}}}}},
      {"profile ids differ by case only, then repeat",
       [](System &s) {
         // "Frame" next to "frame" raises no finding for profile ids. Only the exact copy added
         // next, at index 2, is reported.
         s.profiles.push_back(s.profiles[0]);
         s.profiles[1].id = "Frame";
         s.profiles.push_back(s.profiles[0]);
       },
       {{Code::E_DUPLICATE_ID, "profiles[2].id", Details{{"name", "frame"}}}}},
      {"repeated accessory, typology, role and rule ids",
       [](System &s) {
         // Four repeats planted at once come out grouped by list: accessories, then typologies,
         // then roles, then rules. The copied typology at index 1 adds no findings of its own.
         s.accessories.push_back(s.accessories[1]);
         s.typologies.push_back(window(s));
         window(s).roles.push_back({"top", {}, false, {}});
         rule(s, 6).id = "top_len";
       },
       {{Code::E_DUPLICATE_ID, "accessories[2].id", Details{{"name", "key"}}},
        {Code::E_DUPLICATE_ID, "typologies[1].id", Details{{"name", "window"}}},
        {Code::E_DUPLICATE_ID, "typologies[0].roles[3].id", Details{{"name", "top"}}},
        {Code::E_DUPLICATE_ID, "typologies[0].rules[6].id", Details{{"name", "top_len"}}}}},
      {"two rounding defaults for cut lengths",
       [](System &s) { s.rounding_defaults.push_back(s.rounding_defaults[0]); },
       {{Code::E_DUPLICATE_ID, "rounding_defaults[2].output_kind",
         Details{{"name", "CutLength"}}}}},
  });
}

// For one rule, a bad target is reported before a bad role. A role mismatch carries a "reason"
// detail that says which condition failed.
TEST(StaticChecks, RuleReferencesAndRoleOutputs) {
  run_cases({
      {"unknown target and unknown role: target first",
       [](System &s) {
         rule(s, 0).target = catalog::TargetProfile{"nope"};
         rule(s, 0).role = "ghost";
       },
       {{Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[0].target.id", Details{{"id", "nope"}}},
        {Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[0].role", Details{{"role", "ghost"}}}}},
      {"unknown accessory target",
       [](System &s) { rule(s, 6).target = catalog::TargetAccessory{"nope"}; },
       {{Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[6].target.id", Details{{"id", "nope"}}}}},
      {"piece count on a role that measures nothing",
       [](System &s) {
         // Rule 5 was the glass role's quantity rule. Moving it to the accessory role gives two
         // findings: one for the move, and one because roles[1] is now left without a piece count.
         role(s, 2).outputs.push_back({catalog::OutputKind::piece_count, {}, {}});
         rule(s, 5).role = "keys";
       },
       {{Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[5].role",
         Details{{"role", "keys"},
                 {"reason", "piece_count needs a cut_length or glass_dimension role"}}},
        {Code::E_MISSING_QUANTITY_RULE, "typologies[0].roles[1]"}}},
      {"piece count on a role without a piece count output",
       [](System &s) { role(s, 0).outputs.pop_back(); },
       {{Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[1].output_kind",
         Details{{"role", "top"}, {"reason", "output_kind not declared on the role"}}}}},
      {"glass heights on a role with only a width",
       [](System &s) { role(s, 1).outputs.erase(role(s, 1).outputs.begin() + 1); },
       {{Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[3].target.position",
         Details{{"role", "glass"}, {"reason", "glass position not declared on the role"}}},
        {Code::E_UNKNOWN_REFERENCE, "typologies[0].rules[4].target.position",
         Details{{"role", "glass"}, {"reason", "glass position not declared on the role"}}},
        {Code::E_INCOMPLETE_GLASS, "typologies[0].roles[1]"}}},
      {"a glass rule aimed at a profile: kind mismatch, no position finding",
       [](System &s) { rule(s, 2).target = catalog::TargetProfile{"frame"}; },
       {{Code::E_OUTPUT_KIND_DIM, "typologies[0].rules[2].target"}}},
      {"a position on a cut length, a repeated output",
       [](System &s) {
         // The second piece_count output is reported on the output entry itself, with no ".id"
         // suffix, because outputs carry no id.
         role(s, 0).outputs[0].position = catalog::GlassPosition::width;
         role(s, 0).outputs.push_back({catalog::OutputKind::piece_count, {}, {}});
       },
       {{Code::E_FIELD_NOT_APPLICABLE, "typologies[0].roles[0].outputs[0].position"},
        {Code::E_DUPLICATE_ID, "typologies[0].roles[0].outputs[2]"}}},
  });
}

TEST(StaticChecks, ConstantsBarsAndRoundingDefaults) {
  run_cases({
      {"boolean constant: its value is not read",
       [](System &s) {
         // A boolean dimension is refused, and "yes" is then never read, so there is no value
         // finding.
         s.constants.push_back({"FLAG", catalog::Dim::boolean, "yes", document()});
       },
       {{Code::E_STRUCTURE, "constants[1].dim"}}},
      {"negative constant reads well",
       [](System &s) {
         s.constants.push_back({"NEG", catalog::Dim::length, "-12mm", document()});
       },
       {}},
      {"unreadable constant: formulas that use it stay silent",
       [](System &s) { s.constants[0].value = "6"; },
       {{Code::E_STRUCTURE, "constants[0].value", std::nullopt}}},
      {"boolean derived value: formulas that use it stay silent",
       [](System &s) { s.derived[0].dim = catalog::Dim::boolean; },
       {{Code::E_STRUCTURE, "derived[0].dim"}}},
      {"bar lengths compared by value, bad and missing ones",
       [](System &s) {
         // Bar lengths compare by value: "6m" equals "6000mm". Both repeats are reported, each at
         // its own index, and "0mm" is out of range. The new sash profile gets E_REQUIRED because
         // its bar list is empty.
         s.profiles[0].bar_lengths = {"6000mm", "0mm", "6m", "6000mm"};
         s.profiles.push_back({"sash", "S-1", "Sash", {}});
       },
       {{Code::E_OUT_OF_RANGE, "profiles[0].bar_lengths[1]", std::nullopt},
        {Code::E_DUPLICATE_ID, "profiles[0].bar_lengths[2]"},
        {Code::E_DUPLICATE_ID, "profiles[0].bar_lengths[3]"},
        {Code::E_REQUIRED, "profiles[1].bar_lengths"}}},
      {"default for a count kind: increment still read",
       [](System &s) {
         // The bad increment "0mm" is still read and reported before the output kind is refused
         // for a count kind. The two steps are independent.
         s.rounding_defaults.push_back(
             {catalog::OutputKind::accessory_count,
              catalog::SystemDefaultPolicy{{numbers::RoundingMode::floor, "0mm"}, document()}});
       },
       {{Code::E_INVALID_INCREMENT, "rounding_defaults[2].default.policy.increment", std::nullopt},
        {Code::E_FIELD_NOT_APPLICABLE, "rounding_defaults[2].output_kind"}}},
  });
}

TEST(StaticChecks, TypologyLimitsAndRuleFields) {
  run_cases({
      {"a typology without rules",
       [](System &s) {
         // A typology with an empty rule list is refused at its rules field.
         s.typologies.push_back({"empty", "Empty", {}, {}, {}, {}, {}});
       },
       {{Code::E_REQUIRED, "typologies[1].rules"}}},
      {"inputs out of order; equal count limits pass",
       [](System &s) {
         // Min above max is reported on the max field. Equal limits, as in 2..2 for the count
         // input, pass.
         window(s).inputs[0].min = "2000mm";
         window(s).inputs[0].max = "1000mm";
         window(s).inputs[2].min = "2";
         window(s).inputs[2].max = "2";
       },
       {{Code::E_OUT_OF_RANGE, "typologies[0].inputs[0].max"}}},
      {"unreadable input limits",
       [](System &s) {
         // "400" lacks a unit for a length input. "2.5" is not whole, which a count input needs.
         window(s).inputs[1].min = "400";
         window(s).inputs[2].max = "2.5";
       },
       {{Code::E_STRUCTURE, "typologies[0].inputs[1].min", std::nullopt},
        {Code::E_COUNT_NOT_INTEGER, "typologies[0].inputs[2].max", std::nullopt}}},
      {"own rounding on a count rule: increment read, then refused",
       [](System &s) {
         // As with system defaults, the increment is read first and the rounding is then refused,
         // because counts take no rounding of their own.
         rule(s, 1).rounding =
             catalog::RuleRounding{numbers::RoundingMode::floor, "0mm", document()};
       },
       {{Code::E_INVALID_INCREMENT, "typologies[0].rules[1].rounding.increment", std::nullopt},
        {Code::E_FIELD_NOT_APPLICABLE, "typologies[0].rules[1].rounding"}}},
      {"count policy on a length rule",
       [](System &s) { rule(s, 0).count_policy = catalog::CountPolicyExact{}; },
       {{Code::E_FIELD_NOT_APPLICABLE, "typologies[0].rules[0].count_policy"}}},
      {"accessory units against gasket and accessory counts",
       [](System &s) {
         // Rule 7 is a gasket-length copy of the accessory rule aimed at "key", and rule 6 now
         // counts "gasket". Each rule clashes with its accessory's unit. The added gasket rounding
         // default keeps rule 7 from a missing-policy finding.
         role(s, 2).outputs.push_back({catalog::OutputKind::gasket_length, {}, {}});
         catalog::Rule gasket = rule(s, 6);
         gasket.id = "seal";
         gasket.output_kind = catalog::OutputKind::gasket_length;
         gasket.formula = "W";
         s.typologies[0].rules.push_back(gasket);
         rule(s, 6).target = catalog::TargetAccessory{"gasket"};
         s.rounding_defaults.push_back(s.rounding_defaults[0]);
         s.rounding_defaults[2].output_kind = catalog::OutputKind::gasket_length;
       },
       {{Code::E_OUTPUT_KIND_DIM, "typologies[0].rules[6].target"},
        {Code::E_OUTPUT_KIND_DIM, "typologies[0].rules[7].target"}}},
      {"a measured role without a quantity rule",
       [](System &s) { window(s).rules.erase(window(s).rules.begin() + 1); },
       {{Code::E_MISSING_QUANTITY_RULE, "typologies[0].roles[0]"}}},
      {"a glass role with only a width and no quantity rule: the quantity first",
       [](System &s) {
         // With the height output and rules 3 to 5 gone, the missing quantity is reported before
         // the incomplete glass.
         role(s, 1).outputs.erase(role(s, 1).outputs.begin() + 1);
         window(s).rules.erase(window(s).rules.begin() + 3, window(s).rules.begin() + 6);
       },
       {{Code::E_MISSING_QUANTITY_RULE, "typologies[0].roles[1]"},
        {Code::E_INCOMPLETE_GLASS, "typologies[0].roles[1]"}}},
      {"bounds out of order and a count bound that is not whole",
       [](System &s) {
         // Bounds with max 800mm under min 900mm are reported on max. A count bound of 1.5 is not
         // whole.
         rule(s, 0).bounds = catalog::BoundsAuthored{"900mm", "800mm", document()};
         rule(s, 1).bounds = catalog::BoundsAuthored{"1.5", std::nullopt, document()};
       },
       {{Code::E_OUT_OF_RANGE, "typologies[0].rules[0].bounds.max"},
        {Code::E_COUNT_NOT_INTEGER, "typologies[0].rules[1].bounds.min", std::nullopt}}},
  });
}

// Mitred ends need a measuring convention, either the rule's own or the system default. Square
// ends and unreadable angles skip that test.
TEST(StaticChecks, CutEndsAndRounding) {
  run_cases({
      {"mitres without any measuring convention",
       [](System &s) { s.measuring_default.reset(); },
       {{Code::E_NO_MEASURING_CONVENTION, "typologies[0].rules[0].ends"}}},
      {"square cuts need no convention",
       [](System &s) {
         s.measuring_default.reset();
         // "90" and "90.0" both read as square, so the missing default raises nothing.
         rule(s, 0).ends = catalog::EndsAuthored{"90", "90.0"};
       },
       {}},
      {"the rule's own convention is enough",
       [](System &s) {
         s.measuring_default.reset();
         rule(s, 0).measuring =
             catalog::MeasuringAuthored{catalog::MeasuringConvention::short_point, document()};
       },
       {}},
      {"a cut length without ends",
       [](System &s) { rule(s, 0).ends.reset(); },
       {{Code::E_REQUIRED, "typologies[0].rules[0].ends"}}},
      {"an unreadable angle skips the convention test",
       [](System &s) {
         s.measuring_default.reset();
         // Once the angle "180" is refused, the convention test is skipped, so only
         // E_INVALID_ANGLE appears even though no convention exists.
         rule(s, 0).ends->end = "180";
       },
       {{Code::E_INVALID_ANGLE, "typologies[0].rules[0].ends.end", Details{{"value", "180"}}}}},
      {"ends and measuring on a glass rule",
       [](System &s) {
         rule(s, 2).ends = catalog::EndsAuthored{"45", "45"};
         rule(s, 2).measuring = s.measuring_default;
       },
       {{Code::E_FIELD_NOT_APPLICABLE, "typologies[0].rules[2].ends"},
        {Code::E_FIELD_NOT_APPLICABLE, "typologies[0].rules[2].measuring"}}},
      {"no rounding default for glass",
       [](System &s) { s.rounding_defaults.pop_back(); },
       {{Code::E_NO_ROUNDING_POLICY, "typologies[0].rules[2].output_kind"},
        {Code::E_NO_ROUNDING_POLICY, "typologies[0].rules[3].output_kind"},
        {Code::E_NO_ROUNDING_POLICY, "typologies[0].rules[4].output_kind"}}},
  });
}

TEST(StaticChecks, ConflictsReasonsAndNames) {
  run_cases({
      {"three unconditioned rules for one output all name the first",
       [](System &s) {
         for (const char *id : {"again", "thrice"}) {
           catalog::Rule copy = rule(s, 0);
           copy.id = id;
           s.typologies[0].rules.push_back(copy);
         }
       },
       {{Code::E_RULE_CONFLICT, "typologies[0].rules[7]", Details{{"other", "top_len"}}},
        {Code::E_RULE_CONFLICT, "typologies[0].rules[8]", Details{{"other", "top_len"}}}}},
      {"conditions that print alike conflict",
       [](System &s) { rule(s, 4).condition = "1000 < H"; },
       {{Code::E_RULE_CONFLICT, "typologies[0].rules[4].condition",
         Details{{"other", "glass_h"}}}}},
      {"glass width and height rules do not conflict",
       [](System &s) {
         // Rule 3, left an unconditioned height, stays alone. Only rule 4, moved to width with no
         // condition, clashes with glass_w.
         rule(s, 3).condition.reset();
         rule(s, 4).target = catalog::TargetGlass{catalog::GlassPosition::width};
         rule(s, 4).condition.reset();
       },
       {{Code::E_RULE_CONFLICT, "typologies[0].rules[4]", Details{{"other", "glass_w"}}}}},
      {"acknowledgement reasons counted in characters",
       [](System &s) {
         // Lengths are counted in characters, with 10 as the minimum. "123456789" (9 characters)
         // fails. "1234567890" passes, and so does " 123456789" (10 characters, counting the
         // space). Five "é" take 10 bytes but only 5 characters, so that reason fails.
         for (const char *reason : {"123456789", "1234567890", " 123456789",
                                    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}) {
           rule(s, 6).acknowledgements.push_back({reason, "x", {0, 1}, std::string(64, '0')});
         }
       },
       {{Code::E_STRUCTURE, "typologies[0].rules[6].acknowledgements[0].reason"},
        {Code::E_STRUCTURE, "typologies[0].rules[6].acknowledgements[3].reason"}}},
      {"blank and overlong localized names",
       [](System &s) {
         // Space, tab and a no-break space are all blank, so the French name counts as missing.
         window(s).names->fr = " \t\xC2\xA0";
         std::string arabic;
         for (int k = 0; k < 120; ++k) {
           arabic += "\xD8\xA8";
         }
         window(s).names->ar = arabic; // 120 characters: accepted
         // The limit is 120 characters: 120 two-byte Arabic letters (240 bytes) pass, while 121
         // ASCII letters fail.
         role(s, 0).names->en = std::string(121, 'e');
       },
       {{Code::E_REQUIRED, "typologies[0].names.fr"},
        {Code::E_STRUCTURE, "typologies[0].roles[0].names.en"}}},
  });
}

TEST(StaticChecks, OriginAndProvenance) {
  // The two reason texts a provenance finding carries, one for each direction of a mismatch
  // between origin and source kind.
  const Details supplier_reason{{"reason", "a supplier catalogue has no fictional sources"}};
  const Details example_reason{{"reason", "an example or test fixture has only fictional sources"}};
  run_cases({
      {"a supplier system may be validated and published",
       [](System &s) {
         s.validation = catalog::Validation::validated;
         s.status = catalog::RevisionStatus::published;
       },
       {}},
      {"an example marked validated and published",
       [](System &s) {
         // Every source is made fictional first, so the only findings left come from the
         // validation and status fields.
         make_fictional(s);
         s.origin = catalog::Origin::example;
         s.validation = catalog::Validation::validated;
         s.status = catalog::RevisionStatus::published;
       },
       {{Code::E_EXAMPLE_CANNOT_BE_VALIDATED, "validation"},
        {Code::E_PROVENANCE, "status",
         Details{{"reason", "only a supplier system can be published"}}}}},
      {"a supplier rule rounding with a fictional source",
       [&](System &s) {
         // For a supplier system, every source must be non-fictional, including the one on a
         // rule's own rounding.
         rule(s, 2).rounding =
             catalog::RuleRounding{numbers::RoundingMode::half_even, "2mm", fictional()};
       },
       {{Code::E_PROVENANCE, "typologies[0].rules[2].rounding.source", supplier_reason}}},
      {"every kind of source is listed, in document order",
       [&](System &s) {
         // Findings follow document order, not the order the fields were changed here. Within rule
         // 0, measuring is reported before bounds.
         make_fictional(s);
         s.origin = catalog::Origin::test_fixture;
         s.sources[0] = document();
         s.measuring_default->source = document();
         rule(s, 0).bounds = catalog::BoundsAuthored{{}, {}, document()};
         rule(s, 0).measuring =
             catalog::MeasuringAuthored{catalog::MeasuringConvention::long_point, document()};
         window(s).drawing->source = document();
         // A fixture may round its counts and use floor.
         rule(s, 1).count_policy =
             catalog::CountPolicyRounded{numbers::RoundingMode::floor, fictional()};
         rule(s, 1).formula = "floor(N / 2) + 1";
       },
       {{Code::E_PROVENANCE, "sources[0]", example_reason},
        {Code::E_PROVENANCE, "measuring_default.source", example_reason},
        {Code::E_PROVENANCE, "typologies[0].drawing.source", example_reason},
        {Code::E_PROVENANCE, "typologies[0].rules[0].measuring.source", example_reason},
        {Code::E_PROVENANCE, "typologies[0].rules[0].bounds.source", example_reason}}},
      {"an example rounding its counts",
       [&](System &s) {
         // Rounded count modes are reported for both rules first. The document source on rule 1's
         // count policy follows as a separate, later finding.
         make_fictional(s);
         s.origin = catalog::Origin::example;
         rule(s, 1).count_policy =
             catalog::CountPolicyRounded{numbers::RoundingMode::floor, document()};
         rule(s, 5).count_policy =
             catalog::CountPolicyRounded{numbers::RoundingMode::half_away_from_zero, fictional()};
       },
       {{Code::E_PROVENANCE, "typologies[0].rules[1].count_policy", Details{{"mode", "Floor"}}},
        {Code::E_PROVENANCE, "typologies[0].rules[5].count_policy",
         Details{{"mode", "HalfAwayFromZero"}}},
        {Code::E_PROVENANCE, "typologies[0].rules[1].count_policy.source", example_reason}}},
      {"an example using ceil and floor: one finding per text",
       [](System &s) {
         make_fictional(s);
         s.origin = catalog::Origin::example;
         // The derived formula uses both ceil and floor but yields a single finding, on its
         // formula field.
         s.derived.push_back({"STEPS", catalog::Dim::dimensionless,
                              "ceil(JOINT / 1mm) + floor(JOINT / 2mm)", fictional()});
         rule(s, 5).condition = "floor(N / 2) >= 0";
       },
       {{Code::E_PROVENANCE, "derived[1].formula",
         Details{{"reason", "an example cannot use ceil or floor"}}},
        {Code::E_PROVENANCE, "typologies[0].rules[5].condition",
         Details{{"reason", "an example cannot use ceil or floor"}}}}},
      {"an example formula that does not parse is left to the formula checks",
       [](System &s) {
         make_fictional(s);
         s.origin = catalog::Origin::example;
         // An unbalanced parenthesis yields only the syntax finding. The ceil/floor check does not
         // report texts that fail to parse.
         s.derived.push_back(
             {"STEPS", catalog::Dim::dimensionless, "ceil(JOINT / 1mm", fictional()});
       },
       {{Code::E_SYNTAX, "derived[1].formula", std::nullopt}}},
  });
}

// Only the relative order of these six paths is checked. Other findings that the planted faults
// cause may appear between them.
TEST(StaticChecks, StepsRunInTheirFixedOrder) {
  // Faults planted in reverse document order still come out in step order.
  System system = sound_system();
  make_fictional(system);                                                       // step 22
  system.typologies[0].names->en = "";                                          // step 20
  system.typologies[0].drawing->leaves.clear();                                 // step 19
  system.typologies[0].rules[0].ends.reset();                                   // step 15
  system.profiles[0].bar_lengths.clear();                                       // step 6
  system.constants.push_back({"mm", catalog::Dim::length, "1mm", fictional()}); // step 1
  const std::vector<Diagnostic> got = run_static(system);
  std::vector<std::string> paths;
  for (const Diagnostic &d : got) {
    paths.push_back(d.path);
  }
  const std::vector<std::string> in_order = {"constants[1].id",
                                             "profiles[0].bar_lengths",
                                             "typologies[0].rules[0].ends",
                                             "typologies[0].drawing.leaves",
                                             "typologies[0].names.en",
                                             "sources[0]"};
  std::ptrdiff_t previous = -1;
  for (const std::string &path : in_order) {
    // std::find returns end when a path is missing, which gives paths.size(), so the ASSERT_LT
    // below stops the test on a missing finding.
    const auto at = std::find(paths.begin(), paths.end(), path) - paths.begin();
    ASSERT_LT(at, static_cast<std::ptrdiff_t>(paths.size()))
        << path << ::testing::PrintToString(got);
    // Each path must come after the one before it. Because find takes the first occurrence, a path
    // reported twice is judged by its earliest position.
    EXPECT_GT(at, previous) << path << ::testing::PrintToString(got);
    previous = at;
  }
}

} // namespace
} // namespace tobrek::core::validate
