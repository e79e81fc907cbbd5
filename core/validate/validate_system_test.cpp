/*
 * Tests validate_system end to end on a window catalogue read from test data and on the built-in
 * example. Each test edits a freshly read System and checks acceptance, the exact finding codes in
 * sorted order, the sampling-fallback flag, the hashes, acknowledgements and cancellation. window
 * reads and parses the JSON on every call, so each case starts from the same unedited catalogue.
 */
#include "validate/validate_system.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "validate/binding_hash.hpp"
#include "validate/dynamic.hpp"
#include "validate/testdata/formulas.hpp"

namespace tobrek::core::validate {
namespace {

using catalog::System;
using testing::find_rule;
using testing::text_of;

// If reading or parsing fails, the EXPECT marks the test failed but lets it continue with an empty
// System.
System window() {
  std::ifstream in(std::string(TOBREK_SOURCE_DIR) +
                   "/core/validate/testdata/validated_window.json");
  std::stringstream text;
  text << in.rdbuf();
  auto system = catalog::system_from_json(text.str());
  EXPECT_TRUE(system.has_value());
  return system.value_or(System{});
}

TEST(ValidateSystem, ASoundCatalogueComesBackCompiledAndHashed) {
  // Its keys depend on a named output through an `if` that switches inside
  // the ranges: nothing about it is constant.
  auto validated = validate_system(window(), nullptr);
  ASSERT_TRUE(validated) << text_of(validated.error().diagnostics);
  EXPECT_TRUE(validated->findings.diagnostics.empty()) << text_of(validated->findings.diagnostics);
  EXPECT_FALSE(validated->findings.sampling_fallback);
  ASSERT_EQ(validated->typologies.size(), 1u);
  EXPECT_EQ(validated->typologies[0].id, "window");
  EXPECT_EQ(validated->models.size(), 1u);
  // Only the length of each hash and the fact that the two differ are checked, not their values.
  EXPECT_EQ(validated->content_hash.size(), 64u);
  EXPECT_EQ(validated->semantic_hash.size(), 64u);
  EXPECT_NE(validated->content_hash, validated->semantic_hash);
  EXPECT_EQ(validated->named_values.at("GAP"), Rational(12'000'000));
  EXPECT_EQ(validated->system.id, "checked");
  EXPECT_FALSE(validated->workshop_range);

  // The hashes follow the document: another joint changes both.
  System changed = window();
  // changed is a second copy read from disk, so validated stays untouched for the comparison
  // below.
  changed.constants[0].value = "7mm";
  auto other = validate_system(std::move(changed), nullptr);
  ASSERT_TRUE(other);
  EXPECT_NE(other->content_hash, validated->content_hash);
  EXPECT_NE(other->semantic_hash, validated->semantic_hash);
}

TEST(ValidateSystem, StopsAfterThePhaseThatBlocks) {
  // One edit per case: whether the run validates, the codes in the order the sorted findings give
  // them, and the expected fallback flag.
  struct Case {
    std::string label;
    std::function<void(System &)> change;
    bool validates;
    std::vector<std::string> codes; // in the order of the findings
    bool fallback = false;
  };
  const std::vector<Case> cases = {
      {"warnings only: validates and keeps them",
       [](System &s) {
         // The two conditions split on area, so the case validates; its only finding is a warning.
         find_rule(s, "glass_h").condition = "H * W > 1m2";
         find_rule(s, "glass_h_small").condition = "H * W <= 1m2";
       },
       true,
       {"W_GAP_CHECK_UNVERIFIED"}},
      {"a blocking static error: no dynamic checks",
       [](System &s) {
         // The unknown variable blocks the static phase, so the gap the second edit would cause is
         // never reported and E_UNKNOWN_VARIABLE stands alone.
         find_rule(s, "top_len").formula = "W - NOWHERE";
         find_rule(s, "glass_h").condition = "H > 3000mm"; // would give a gap
       },
       false,
       {"E_UNKNOWN_VARIABLE"}},
      {"a dynamic error refuses",
       [](System &s) { find_rule(s, "glass_h").condition = "H > 1200mm"; },
       false,
       {"E_RULE_GAP"}},
      {"fallback sampling is reported and proves nothing",
       [](System &s) {
         // Seven extra count inputs, each from 1 to 3, lead the dynamic checks to fall back to
         // sampling. The constant condition below is then reported only as an unverified warning,
         // and the run validates with sampling_fallback set.
         for (int i = 0; i < 7; ++i) {
           s.typologies[0].inputs.push_back(
               {"x" + std::to_string(i), catalog::InputDim::count, "1", "3"});
         }
         find_rule(s, "keys_qty").formula = "if(W > 100mm, 6, 4)";
       },
       true,
       {"W_SAMPLING_FALLBACK", "W_CONDITION_CONSTANT_UNVERIFIED"},
       true},
  };
  for (const Case &c : cases) {
    System s = window();
    c.change(s);
    // validate_system takes the system by value, so it is moved in.
    auto result = validate_system(std::move(s), nullptr);
    const std::vector<Diagnostic> &found =
        result ? result->findings.diagnostics : result.error().diagnostics;
    const bool fallback =
        result ? result->findings.sampling_fallback : result.error().sampling_fallback;
    EXPECT_EQ(result.has_value(), c.validates) << c.label << "\n" << text_of(found);
    std::vector<std::string> codes;
    for (const Diagnostic &d : found) {
      codes.emplace_back(code_name(d.code));
    }
    EXPECT_EQ(codes, c.codes) << c.label << "\n" << text_of(found);
    EXPECT_EQ(fallback, c.fallback) << c.label;
  }
}

TEST(ValidateSystem, AnAcknowledgedConstantStaysAmongTheFindings) {
  System s = window();
  find_rule(s, "keys_qty").formula = "if(W > 100mm, 6, 4)";
  // s is copied in here, not moved, because it is edited and validated again below.
  auto refused = validate_system(s, nullptr);
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().diagnostics.size(), 1u) << text_of(refused.error().diagnostics);
  const Diagnostic &constant = refused.error().diagnostics[0];
  EXPECT_EQ(constant.code, DiagnosticCode::E_CONDITION_CONSTANT);
  // keys_qty is the seventh rule, so its formula's path carries index 6.
  EXPECT_EQ(constant.path, "typologies[0].rules[6].formula");
  ASSERT_TRUE(constant.span);

  // The acknowledgement repeats the condition text, the span and the binding_hash from the refused
  // finding. With all of them matching, the finding stays among the findings but no longer blocks,
  // and it carries the acknowledgement text.
  find_rule(s, "keys_qty").acknowledgements = {{"every frame of this system is wider", "W > 100mm",
                                                *constant.span,
                                                constant.details.at("binding_hash")}};
  auto validated = validate_system(s, nullptr);
  ASSERT_TRUE(validated) << text_of(validated.error().diagnostics);
  ASSERT_EQ(validated->findings.diagnostics.size(), 1u);
  EXPECT_EQ(validated->findings.diagnostics[0].details.at("acknowledged"),
            "every frame of this system is wider");

  // Widening the range changes what was acknowledged.
  s.typologies[0].inputs[0].min = "50mm";
  auto stale = validate_system(s, nullptr);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().diagnostics.size(), 1u);
  EXPECT_EQ(stale.error().diagnostics[0].details.at("reason"),
            "the condition is no longer always true");
}

TEST(ValidateSystem, ACancelledRunReportsThatAlone) {
  System s = window();
  // Dropping the role names yields a finding that a normal run would keep; cancellation must
  // discard it.
  s.typologies[0].roles[0].names.reset(); // a warning that must not survive
  CancelFlag cancel = make_cancel_flag();
  // The flag is set before the call, so the dynamic phase sees it cancelled from the start.
  cancel->store(true);
  auto result = validate_system(std::move(s), cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().diagnostics, std::vector{make_diagnostic(DiagnosticCode::E_CANCELLED)});
  EXPECT_FALSE(result.error().sampling_fallback);
}

} // namespace
} // namespace tobrek::core::validate

namespace tobrek::core::validate {
namespace {

// Passes a real cancel flag that is never set; all six typologies must validate with no finding
// and no fallback.
TEST(ValidateSystem, TheBuiltInExampleValidatesWithoutAFinding) {
  auto example = catalog::example_system();
  ASSERT_TRUE(example.has_value());
  auto validated = validate_system(std::move(*example), make_cancel_flag());
  ASSERT_TRUE(validated) << text_of(validated.error().diagnostics);
  EXPECT_TRUE(validated->findings.diagnostics.empty()) << text_of(validated->findings.diagnostics);
  EXPECT_FALSE(validated->findings.sampling_fallback);
  EXPECT_EQ(validated->typologies.size(), 6u);
}

} // namespace
} // namespace tobrek::core::validate
