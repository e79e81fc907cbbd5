/*
 * Tests the semantic form on a small example catalogue: the exact canonical text it gives, which
 * edits keep the hash and which change it, how unpaired or unreadable texts are kept, and which
 * members the strip removes. resolve rebuilds the ResolvedCatalogue from the example's own texts,
 * compiling each rule formula through the test compiler and taking the derived value as a
 * parameter. Every edited case is therefore normalised the way validation would do it.
 */
#include "catalog/semantic.hpp"

#include <gtest/gtest.h>

#include "rules/testdata/compile.hpp"

#include "catalog/hash.hpp"
#include "rules/expr.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::core::catalog {
namespace {

using numbers::Rational;

// The example catalogue that the semantic form is explained with.
System semantic_example() {
  // Holds one typology with one input and one rule. It includes a policy default and a
  // supplier-silent default, ends and a lower bound, so that each normalisation is visible in the
  // expected text.
  System s;
  s.id = "example_system";
  s.name = "Example system";
  s.origin = Origin::example;
  s.revision = 2;
  s.sources = {SourceFictional{}};
  s.constants = {{"JOINT", Dim::length, "6mm", SourceFictional{}},
                 {"BEAD", Dim::length, "10mm", SourceFictional{}}};
  s.derived = {{"GLASS_ALLOWANCE", Dim::length, "2*BEAD + JOINT", SourceFictional{}}};
  SystemRounding cut;
  cut.output_kind = OutputKind::cut_length;
  cut.default_value.emplace<SystemDefaultPolicy>(
      SystemDefaultPolicy{{RoundingMode::half_away_from_zero, "1mm"}, SourceFictional{}});
  SystemRounding gasket;
  gasket.output_kind = OutputKind::gasket_length;
  gasket.default_value.emplace<SystemDefaultSupplierSilent>().source = SourceFictional{};
  s.rounding_defaults = {cut, gasket};
  s.measuring_default = MeasuringAuthored{MeasuringConvention::long_point, SourceFictional{}};
  s.profiles = {{"frame", "EX-100", "Example frame", {"6000mm", "6500mm"}}};
  s.accessories = {{"key", "EX-K1", "Example corner key", AccessoryUnit::piece}};
  Rule rule;
  rule.id = "ft_len";
  rule.role = "frame_top";
  rule.formula = "W";
  rule.target = TargetProfile{"frame"};
  rule.ends = EndsAuthored{"45", "45"};
  rule.bounds = BoundsAuthored{"250mm", std::nullopt, SourceFictional{}};
  rule.source = SourceFictional{};
  Typology t;
  t.id = "fixed_window";
  t.name = "Fixed window";
  t.inputs = {{"W", InputDim::length, "300mm", "3000mm"}};
  t.roles = {Role{"frame_top",
                  {{OutputKind::cut_length, {}, {}}},
                  false,
                  Names{"Traverse haute", "\xD8\xB9", "Frame top"}}};
  t.rules = {rule};
  s.typologies = {t};
  return s;
}

// Puts every input of the first typology into the scope as a length before compiling `text` for
// the expected kind.
rules::TypedFormula checked(const std::string &text, const System &s, rules::ExpectedKind kind) {
  rules::Scope scope;
  for (const Input &input : s.typologies[0].inputs) {
    scope[input.name] = rules::ScopeEntry{std::nullopt, false, Dim::length};
  }
  return rules::testing::compile_for_test(text, scope, kind);
}

// What validation resolves for the example, built from its own texts (the
// derived value is given, as validation computes it).
ResolvedCatalogue resolve(const System &s, Rational glass_allowance = Rational(26'000'000)) {
  ResolvedCatalogue r;
  for (const Constant &c : s.constants) {
    r.constants.emplace(c.id, numbers::parse_quantity(c.value, c.dim, false).value());
  }
  for (const Derived &d : s.derived) {
    r.derived.emplace(d.id, glass_allowance);
  }
  for (const Typology &t : s.typologies) {
    ResolvedTypology rt;
    for (const Input &i : t.inputs) {
      rt.inputs.push_back({numbers::parse_quantity(i.min, Dim::length, false)->value,
                           numbers::parse_quantity(i.max, Dim::length, false)->value});
    }
    for (const Rule &rule : t.rules) {
      ResolvedRule rr{checked(rule.formula, s, rules::ExpectedKind::length), std::nullopt};
      if (rule.condition) {
        rr.condition = checked(*rule.condition, s, rules::ExpectedKind::boolean);
      }
      rt.rules.push_back(std::move(rr));
    }
    r.typologies.push_back(std::move(rt));
  }
  return r;
}

// The expected text shows the rules applied together: keys sorted, quantities in nanometres, the
// derived value in place of its formula, and absent optionals as null. Display names, sources,
// status, revision and acknowledgements are gone, while "name" stays under inputs and outputs.
TEST(SemanticForm, WorkedExampleByteForByte) {
  const System s = semantic_example();
  const std::string expected =
      R"({"accessories":[{"code":"EX-K1","id":"key","unit":"piece"}],"constants":[{"dim":"length",)"
      R"("id":"JOINT","value":"6000000"},{"dim":"length","id":"BEAD","value":"10000000"}],)"
      R"("derived":[{"dim":"length","formula":"26000000","id":"GLASS_ALLOWANCE"}],)"
      R"("id":"example_system","measuring_default":{"convention":"long_point"},)"
      R"("origin":"example","profiles":[{"bar_lengths":["6000000000","6500000000"],)"
      R"("code":"EX-100","id":"frame"}],"rounding_defaults":[{"default":{"kind":"policy",)"
      R"("policy":{"increment":"1000000","mode":"half_away_from_zero"}},)"
      R"("output_kind":"cut_length"},{"default":{"kind":"supplier_silent"},)"
      R"("output_kind":"gasket_length"}],"schema_version":1,"typologies":[{"id":"fixed_window",)"
      R"("inputs":[{"dim":"length","max":"3000000000","min":"300000000","name":"W"}],)"
      R"("roles":[{"id":"frame_top","optional":false,"outputs":[{"kind":"cut_length",)"
      R"("name":null,"position":null}]}],"rules":[{"allow_zero":false,"bounds":{"max":null,)"
      R"("min":"250000000"},"condition":null,"count_policy":null,"ends":{"end":"45",)"
      R"("start":"45"},"formula":"W","id":"ft_len","measuring":null,"output_kind":"cut_length",)"
      R"("role":"frame_top","rounding":null,"target":{"id":"frame","kind":"profile"}}]}]})";
  EXPECT_EQ(semantic_form_text(s, resolve(s)), expected);
  EXPECT_EQ(semantic_form(s, resolve(s)), json::sha256_hex(expected));
}

// Each change is applied to a fresh copy of the example, and `same` tells whether the hash must
// stay equal. Renaming an input changes it because input names are kept. Swapping constants
// changes it because arrays keep their order even though the resolved maps do not.
TEST(SemanticForm, ChangesOfWritingKeepTheHashChangesOfMeaningDoNot) {
  const System base = semantic_example();
  const std::string base_hash = semantic_form(base, resolve(base));
  struct Change {
    const char *what;
    void (*apply)(System &);
    bool same;
  };
  const Change changes[] = {
      {"constant written 6.0mm", [](System &s) { s.constants[0].value = "6.0mm"; }, true},
      {"constant written 0.006m", [](System &s) { s.constants[0].value = "0.006m"; }, true},
      {"derived written otherwise", [](System &s) { s.derived[0].formula = "JOINT + 2*BEAD"; },
       true},
      {"formula spacing", [](System &s) { s.typologies[0].rules[0].formula = " W  "; }, true},
      {"bound 0.25m", [](System &s) { s.typologies[0].rules[0].bounds->min = "0.25m"; }, true},
      {"ends 45.0", [](System &s) { s.typologies[0].rules[0].ends->start = "45.0"; }, true},
      {"bar length in metres", [](System &s) { s.profiles[0].bar_lengths[0] = "6m"; }, true},
      {"display names",
       [](System &s) {
         s.name = "Other";
         s.supplier_name = "Someone";
         s.profiles[0].name = "x";
         s.accessories[0].name = "y";
         s.typologies[0].name = "z";
         s.typologies[0].roles[0].names.reset();
         s.typologies[0].names = Names{"a", "b", "c"};
       },
       true},
      {"sources, revision, status, validation",
       [](System &s) {
         s.sources.clear();
         s.constants[0].source = SourceDocument{"T", "B", {}, "1", {}};
         s.revision = 9;
         s.status = RevisionStatus::published;
         s.validation = Validation::validated;
       },
       true},
      {"drawing and acknowledgement",
       [](System &s) {
         s.typologies[0].drawing = DrawingDescriptor{"W", "W", {}, SourceFictional{}};
         s.typologies[0].rules[0].acknowledgements.push_back({"r", "c", {0, 1}, "h"});
       },
       true},
      {"input renamed",
       [](System &s) {
         s.typologies[0].inputs[0].name = "B";
         s.typologies[0].rules[0].formula = "B";
       },
       false},
      {"output name", [](System &s) { s.typologies[0].roles[0].outputs[0].name = "Sh"; }, false},
      {"profile code", [](System &s) { s.profiles[0].code = "EX-101"; }, false},
      {"accessory unit", [](System &s) { s.accessories[0].unit = AccessoryUnit::length; }, false},
      {"rounding mode",
       [](System &s) {
         std::get<SystemDefaultPolicy>(s.rounding_defaults[0].default_value).policy.mode =
             RoundingMode::floor;
       },
       false},
      {"constants swapped", [](System &s) { std::swap(s.constants[0], s.constants[1]); }, false},
      {"target", [](System &s) { s.typologies[0].rules[0].target = TargetAccessory{"key"}; },
       false},
  };
  for (const Change &c : changes) {
    System changed = base;
    c.apply(changed);
    EXPECT_EQ(semantic_form(changed, resolve(changed)) == base_hash, c.same) << c.what;
  }
  // The content hash, by contrast, sees how the texts are written.
  System written = base;
  written.constants[0].value = "6.0mm";
  EXPECT_NE(system_content_hash(written), system_content_hash(base));
}

TEST(SemanticForm, ExactTextsAndUnpairedItems) {
  System s = semantic_example();
  // A value that is not whole is written as a fraction: one millimetre divided by 3 gives
  // "1000000/3".
  const std::string third = semantic_form_text(s, resolve(s, Rational(1'000'000) / Rational(3)));
  EXPECT_NE(third.find(R"("formula":"1000000/3")"), std::string::npos);
  // A rule without a resolved entry keeps its authored texts.
  ResolvedCatalogue r = resolve(s);
  // With its resolved rules cleared, the typology's rule has no pair, so its formula keeps the
  // authored spacing.
  r.typologies[0].rules.clear();
  s.typologies[0].rules[0].formula = "W  ";
  EXPECT_NE(semantic_form_text(s, r).find(R"("formula":"W  ")"), std::string::npos);
  EXPECT_EQ(normalize_length_text("-2.5mm"), "-2500000");
  EXPECT_EQ(normalize_length_text("0mm"), "0");
  EXPECT_EQ(normalize_length_text("2 mm"), "2 mm");
}

TEST(SemanticForm, StripKeepsNamesOnlyUnderInputsAndOutputs) {
  // Covers a name at the top level, under "inputs", under "roles" and under "outputs", along with
  // "names", "source" and "change_note". Only the names under inputs and outputs survive, and
  // unknown members such as "keep" are left as they are.
  json::Value v =
      json::parse_json(R"({"name":"x","inputs":[{"name":"W","source":{}}],"roles":[{"name":"r",)"
                       R"("outputs":[{"name":"Sh","names":{}}]}],"change_note":"n","keep":1})")
          .value();
  strip_non_semantic(v, "");
  EXPECT_EQ(v, json::parse_json(R"({"inputs":[{"name":"W"}],"roles":[{"outputs":[{"name":"Sh"}]}],)"
                                R"("keep":1})")
                   .value());
}

} // namespace
} // namespace tobrek::core::catalog
