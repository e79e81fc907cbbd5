/*
 * Tests the list limits, the context's slot layout and model building, and what resolved_catalogue
 * hands on, all starting from the window fixture. limits_of runs only the limit phase on a fresh
 * context. too_many builds the diagnostic expected for one breach.
 */
#include "validate/context.hpp"

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"
#include "validate/validate_system.hpp"

namespace tobrek::core::validate {
namespace {

std::vector<Diagnostic> limits_of(const catalog::System &system) {
  ValidationContext ctx(system);
  check_list_limits(ctx);
  return ctx.diagnostics;
}

Diagnostic too_many(std::string path, std::string max) {
  return with_detail(make_diagnostic(DiagnosticCode::E_TOO_MANY_ITEMS, std::move(path)), "max",
                     std::move(max));
}

// The first half shows counts exactly at each limit pass. The second half pushes several lists one
// past their limit.
TEST(CheckListLimits, CountsAtTheLimitPassAndEveryBreachIsReported) {
  catalog::System system = testfix::window_system();
  EXPECT_TRUE(limits_of(system).empty());

  system.constants.resize(300, system.constants[0]);
  system.derived.resize(212, system.derived[0]); // 512 together
  system.profiles.resize(1024, system.profiles[0]);
  EXPECT_TRUE(limits_of(system).empty());

  // One more derived value makes 513 against the shared limit of 512.
  system.derived.push_back(system.derived[0]);
  system.profiles.push_back(system.profiles[0]);
  // Four typologies stay under the limit of 64; copies are made only to reach nested lists at
  // indices 1 and 3.
  system.typologies.resize(4, system.typologies[0]);
  system.typologies[3].roles[0].outputs.resize(9);
  system.typologies[1].rules[2].acknowledgements.resize(33);
  // Expected order follows check_list_limits: top-level lists first, then typology 1's
  // acknowledgements before typology 3's outputs.
  EXPECT_EQ(limits_of(system),
            (std::vector<Diagnostic>{too_many("constants", "512"), too_many("profiles", "1024"),
                                     too_many("typologies[1].rules[2].acknowledgements", "32"),
                                     too_many("typologies[3].roles[0].outputs", "8")}));
}

// validate_system refuses with only the limit diagnostics, so the bad input name set below
// produces no finding.
TEST(CheckListLimits, ABreachStopsValidationBeforeTheStaticChecks) {
  catalog::System system = testfix::window_system();
  system.constants.resize(300, system.constants[0]);
  system.derived.resize(213, system.derived[0]); // 513 together
  system.accessories.resize(1025, system.accessories[0]);
  system.typologies[0].inputs[0].name = "2W"; // never looked at
  auto refused = validate_system(system, nullptr);
  ASSERT_FALSE(refused.has_value());
  // The refused result lists accessories before constants, although check_list_limits appends
  // constants first, so this order is the one validate_system returns.
  EXPECT_EQ(refused.error().diagnostics, (std::vector<Diagnostic>{too_many("accessories", "1024"),
                                                                  too_many("constants", "512")}));
}

TEST(ValidationContext, PreparesOneRangeSlotPerInputAndBuildsModels) {
  const catalog::System system = testfix::window_system();
  ValidationContext ctx(system);
  // The fixture has one typology with two inputs, hence one outer slot list of size two.
  ASSERT_EQ(ctx.input_ranges.size(), 1u);
  EXPECT_EQ(ctx.input_ranges[0].size(), 2u);
  // Without ranges and rule checks no model can be built.
  EXPECT_FALSE(build_typology_models(ctx));
  EXPECT_TRUE(ctx.models.empty());
  ctx.set_input_range(7, 0, {}); // out of bounds: ignored
  // compile runs the full pipeline, which fills ranges and rule checks before building models.
  const ValidatedSystem compiled = testfix::compile(system).value();
  ASSERT_EQ(compiled.models.size(), 1u);
  EXPECT_EQ(compiled.models[0].rules.size(), system.typologies[0].rules.size());
  EXPECT_EQ(compiled.models[0].inputs[1].name, "H");
}

TEST(ValidationContext, HandsTheSemanticFormItsResolvedValues) {
  const catalog::System system = testfix::window_system();
  ValidationContext ctx(system);
  // Constants and derived values are put straight into the context, while the models come from a
  // full compile.
  ctx.constant_values.emplace("JOINT",
                              numbers::parse_quantity("6mm", numbers::Dim::length, true).value());
  ctx.derived_values.emplace("ALLOW", numbers::Rational(12'000'000));
  ctx.models = testfix::compile(system).value().models;
  // The resolved constants keep the authored text, and the input bounds come from the compiled
  // models.
  const catalog::ResolvedCatalogue resolved = resolved_catalogue(ctx);
  EXPECT_EQ(resolved.constants.at("JOINT").authored, "6mm");
  EXPECT_EQ(resolved.derived.at("ALLOW"), numbers::Rational(12'000'000));
  ASSERT_EQ(resolved.typologies.size(), 1u);
  EXPECT_EQ(resolved.typologies[0].inputs[0].min, numbers::Rational(300'000'000));
  EXPECT_EQ(resolved.typologies[0].rules.size(), system.typologies[0].rules.size());
  EXPECT_FALSE(resolved.typologies[0].rules[0].condition.has_value());
}

} // namespace
} // namespace tobrek::core::validate
