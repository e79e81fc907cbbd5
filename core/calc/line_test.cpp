/*
 * Tests calculate_line on the window fixture and on the example catalogue. The cases cover a full
 * line at one point and the refusals that come before evaluation, with their order and details.
 * They also cover count inputs, glass counted zero times, output failures kept in the line, how
 * workshop policies are named, structure findings, a failed glass height, square cuts, and which
 * catalogue findings are copied. The last tests run every example typology at its range corners
 * and check the provenance records and their stored form.
 */
#include "calc/line.hpp"

#include <gtest/gtest.h>

#include "calc/calc_json.hpp"
#include "calc/testdata/fixture.hpp"
#include "catalog/example_system.hpp"
#include "validate/validate_system.hpp"
#include "json/writer.hpp"

namespace tobrek::core::calc {
namespace {

using testfix::len;

// A 5mm floor rounding for gasket lengths; without it the fixture's supplier-silent gasket fails,
// as the output-problems test shows.
WorkshopPolicies gasket_by_workshop() {
  return {{OutputKind::gasket_length,
           WorkshopPolicy{"workshop:gasket_length", parse_increment("5mm").value(),
                          RoundingMode::floor}}};
}

// Compiled once and shared by every test that does not edit the catalogue.
const ValidatedSystem &window() {
  static const ValidatedSystem system = testfix::compile(testfix::window_system()).value();
  return system;
}

TEST(CalculateLine, WindowAtOnePoint) {
  // W at 1200.5mm puts the frame's exact cut at 1194500000 nm, halfway between two millimetres, so
  // the tie goes down to 1194000000 with delta -500000.
  const Values inputs{{"H", len("900mm")}, {"W", len("1200.5mm")}};
  auto line = calculate_line(window(), "win", inputs, gasket_by_workshop(), make_cancel_flag());
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->ok);
  EXPECT_TRUE(line->diagnostics.empty());

  ASSERT_EQ(line->pieces.size(), 1u);
  const CutPiece &frame = line->pieces[0];
  EXPECT_EQ(frame.role, "frame");
  EXPECT_EQ(frame.profile, "P1");
  EXPECT_EQ(frame.exact_nm, "1194500000");
  EXPECT_EQ(frame.output.record.result, "1194000000"); // a tie goes to the even millimetre
  EXPECT_EQ(frame.output.record.delta, "-500000");
  EXPECT_EQ(frame.output.record.level, RoundingLevel::system);
  EXPECT_EQ(frame.output.value, (numbers::BoundedFraction{1194000000, 1}));
  EXPECT_EQ(frame.quantity, 2u);
  EXPECT_EQ(frame.ends.start, Rational(45));
  ASSERT_TRUE(std::holds_alternative<catalog::MeasuringAuthored>(frame.measuring));
  EXPECT_EQ(std::get<catalog::MeasuringAuthored>(frame.measuring).convention,
            catalog::MeasuringConvention::long_point);

  // The glazing's width and height outputs form one pane, placed from its width with the glazing
  // count as quantity.
  ASSERT_EQ(line->glass.size(), 1u); // one pane for the two glass outputs
  EXPECT_EQ(line->glass[0].width.record.result, "1188000000");
  EXPECT_EQ(line->glass[0].height.record.result, "888000000");
  EXPECT_EQ(line->glass[0].quantity, 1u);

  ASSERT_EQ(line->length_accessories.size(), 1u);
  const ComputedOutput &gasket = line->length_accessories[0].output.record;
  // The exact gasket of 4201mm floored to a 5mm step gives 4200mm, at workshop level and under the
  // policy's key.
  EXPECT_EQ(gasket.exact, "4201000000");
  EXPECT_EQ(gasket.result, "4200000000");
  EXPECT_EQ(gasket.level, RoundingLevel::workshop);
  EXPECT_EQ(gasket.workshop_key, "workshop:gasket_length");

  ASSERT_EQ(line->accessories.size(), 1u);
  EXPECT_EQ(line->accessories[0].accessory, "H1");
  EXPECT_EQ(line->accessories[0].count, 2u);

  // Traces are keyed by output key text and come back in string order; piece counts have traces
  // though they give no list entry.
  std::vector<std::string> keys;
  for (const auto &[key, trace] : line->traces)
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "frame:cut_length", "frame:piece_count", "gasket:gasket_length",
                      "glazing:glass_dimension:height", "glazing:glass_dimension:width",
                      "glazing:piece_count", "hinges:accessory_count"}));

  const LineIdentity &id = line->identity;
  EXPECT_EQ(id.system_id, "sys");
  EXPECT_EQ(id.revision, 3u);
  EXPECT_EQ(id.engine_version, "0.1.0");
  EXPECT_EQ(id.typology_id, "win");
  // Inputs enter the identity as rational text in nanometres.
  EXPECT_EQ(id.inputs,
            (std::map<std::string, std::string>{{"H", "900000000"}, {"W", "1200500000"}}));
  ASSERT_EQ(id.workshop_policies_used.size(), 1u);
  EXPECT_EQ(id.workshop_policies_used[0].key, "workshop:gasket_length");
  EXPECT_EQ(id.workshop_policies_used[0].increment_authored, "5mm");
}

// Each case expects exact codes and paths in order. Within the inputs, unknown names come first in
// map order, then missing or bad inputs in the typology's input order, which is why W is reported
// before H.
TEST(CalculateLine, RefusesBadCallsBeforeEvaluating) {
  struct Case {
    const char *what;
    std::string typology;
    Values inputs;
    bool cancelled;
    std::vector<std::pair<DiagnosticCode, std::string>> expected; // code, path
  };
  const Rational W = len("1200mm");
  const Rational H = len("900mm");
  const Case cases[] = {
      {"cancelled wins over everything", "nope", {}, true, {{DiagnosticCode::E_CANCELLED, ""}}},
      {"unknown typology",
       "T9",
       {{"H", H}, {"W", W}},
       false,
       {{DiagnosticCode::E_UNKNOWN_REFERENCE, ""}}},
      {"unknown name then missing input",
       "win",
       {{"W", W}, {"X", H}},
       false,
       {{DiagnosticCode::E_UNKNOWN_REFERENCE, "inputs.X"},
        {DiagnosticCode::E_UNKNOWN_VARIABLE, "inputs.H"}}},
      {"one nanometre below the minimum",
       "win",
       {{"H", H}, {"W", len("300mm") - Rational(1)}},
       false,
       {{DiagnosticCode::E_OUT_OF_RANGE, "inputs.W"}}},
      {"denominator 2^21 is out of range, not sub-nanometre",
       "win",
       {{"H", H}, {"W", W + Rational::from_fraction(1, 1u << 21)}},
       false,
       {{DiagnosticCode::E_OUT_OF_RANGE, "inputs.W"}}},
      {"half a nanometre",
       "win",
       {{"H", H}, {"W", W + Rational::from_fraction(1, 2)}},
       false,
       {{DiagnosticCode::E_SUB_NANOMETRE, "inputs.W"}}},
      {"negative and huge",
       "win",
       {{"H", Rational(-1)}, {"W", W * W * W}},
       false,
       {{DiagnosticCode::E_OUT_OF_RANGE, "inputs.W"},
        {DiagnosticCode::E_OUT_OF_RANGE, "inputs.H"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh flag per case, set only by the first case.
    CancelFlag flag = make_cancel_flag();
    flag->store(c.cancelled);
    auto line = calculate_line(window(), c.typology, c.inputs, gasket_by_workshop(), flag);
    ASSERT_FALSE(line.has_value());
    std::vector<std::pair<DiagnosticCode, std::string>> got;
    for (const Diagnostic &d : line.error())
      got.emplace_back(d.code, d.path);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CalculateLine, InputFindingDetails) {
  // An empty policy map is enough here, since the call stops at the inputs.
  auto below = calculate_line(
      window(), "win", {{"H", len("900mm")}, {"W", len("300mm") - Rational(1)}}, {}, nullptr);
  ASSERT_FALSE(below.has_value());
  // Details come sorted by key, with values as nanometre text; 299999999 is 1 nm below 300mm.
  EXPECT_EQ(
      below.error()[0].details,
      (std::map<std::string, std::string>{
          {"max", "3000000000"}, {"min", "300000000"}, {"name", "W"}, {"value", "299999999"}}));
  auto half = calculate_line(
      window(), "win", {{"H", len("900mm")}, {"W", len("1200mm") + Rational::from_fraction(1, 2)}},
      {}, nullptr);
  ASSERT_FALSE(half.has_value());
  // Half a nanometre above 1200mm is kept as the fraction 2400000001/2.
  EXPECT_EQ(half.error()[0].details.at("value"), "2400000001/2");
  // The typology lookup fails before the empty inputs are looked at.
  auto unknown = calculate_line(window(), "T9", {}, {}, nullptr);
  EXPECT_EQ(unknown.error()[0].details.at("typology"), "T9");
}

TEST(CalculateLine, CountInputsAreWholeBeforeTheirRangeIsLookedAt) {
  // Adds a count input, leaves, allowed from 1 to 2.
  catalog::System system = testfix::window_system();
  system.typologies[0].inputs.push_back(
      catalog::Input{"leaves", catalog::InputDim::count, "1", "2"});
  const ValidatedSystem compiled = testfix::compile(system).value();
  struct Case {
    const char *what;
    Rational leaves;
    std::optional<Diagnostic> expected; // none: the line is calculated
  };
  // The bare finding for leaves, before range details are added.
  const auto at_leaves = [](DiagnosticCode code) {
    return core::with_detail(core::make_diagnostic(code, "inputs.leaves"), "name", "leaves");
  };
  const Case cases[] = {
      // 5/2 is above the maximum too, but only its fraction is reported.
      {"a fraction", Rational::from_fraction(5, 2), at_leaves(DiagnosticCode::E_COUNT_NOT_INTEGER)},
      {"above the maximum", Rational(3),
       core::with_detail(
           core::with_detail(
               core::with_detail(at_leaves(DiagnosticCode::E_OUT_OF_RANGE), "value", "3"), "min",
               "1"),
           "max", "2")},
      {"on the maximum", Rational(2), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // leaves is given alongside the window's own H and W.
    auto line = calculate_line(compiled, "win",
                               {{"H", len("900mm")}, {"W", len("1200mm")}, {"leaves", c.leaves}},
                               gasket_by_workshop(), nullptr);
    if (c.expected) {
      ASSERT_FALSE(line.has_value());
      EXPECT_EQ(line.error(), std::vector<Diagnostic>{*c.expected});
      continue;
    }
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->ok);
    // Byte order puts the upper-case names first; a count keeps its plain value.
    EXPECT_EQ(line->identity.inputs,
              (std::map<std::string, std::string>{
                  {"H", "900000000"}, {"W", "1200000000"}, {"leaves", "2"}}));
  }
}

TEST(CalculateLine, GlassCountedZeroTimesIsNeitherAPaneNorAProblem) {
  catalog::System system = testfix::window_system();
  // A rule set to zero with zero allowed; the glass dimensions then get no trace and no pane, yet
  // the line stays ok.
  system.typologies[0].rules[4].formula = "0";
  system.typologies[0].rules[4].allow_zero = true;
  auto line =
      calculate_line(testfix::compile(system).value(), "win",
                     {{"H", len("900mm")}, {"W", len("1200mm")}}, gasket_by_workshop(), nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->ok);
  EXPECT_TRUE(line->diagnostics.empty());
  EXPECT_TRUE(line->glass.empty());
  EXPECT_EQ(line->pieces.size(), 1u);
  EXPECT_TRUE(line->traces.contains("glazing:piece_count"));
  EXPECT_FALSE(line->traces.contains("glazing:glass_dimension:width"));
  EXPECT_FALSE(line->traces.contains("glazing:glass_dimension:height"));
}

TEST(CalculateLine, OutputProblemsAreLocatedAndTheRestIsAssembled) {
  // No workshop policy: the supplier-silent gasket has no rounding.
  auto line = calculate_line(window(), "win", {{"H", len("900mm")}, {"W", len("1200mm")}}, {},
                             make_cancel_flag());
  // The line still comes back, with the failure inside it.
  ASSERT_TRUE(line.has_value());
  EXPECT_FALSE(line->ok);
  ASSERT_EQ(line->diagnostics.size(), 1u);
  const Diagnostic &d = line->diagnostics[0];
  EXPECT_EQ(d.code, DiagnosticCode::E_NO_ROUNDING_POLICY);
  // The rule id is the slot's own detail; the assembler adds role and output kind.
  EXPECT_EQ(d.details,
            (std::map<std::string, std::string>{
                {"output_kind", "gasket_length"}, {"role", "gasket"}, {"rule", "gasket_len"}}));
  EXPECT_EQ(line->pieces.size(), 1u);
  EXPECT_EQ(line->glass.size(), 1u);
  EXPECT_TRUE(line->length_accessories.empty());
  // No workshop policy was supplied, so none is named in the identity.
  EXPECT_TRUE(line->identity.workshop_policies_used.empty());
  ASSERT_TRUE(line->traces.contains("gasket:gasket_length")); // failed outputs keep a trace
  const RuleTrace &trace = line->traces.at("gasket:gasket_length");
  ASSERT_TRUE(trace.error.has_value());
  EXPECT_EQ(trace.error->code, DiagnosticCode::E_NO_ROUNDING_POLICY);
  EXPECT_FALSE(trace.final_value.has_value());
}

TEST(CalculateLine, AWorkshopPolicyTriedByAFailedOutputIsStillNamed) {
  catalog::System system = testfix::window_system();
  system.typologies[0].rules[5].formula = "1mm"; // floored to 5mm: nothing left
  auto line =
      calculate_line(testfix::compile(system).value(), "win",
                     {{"H", len("900mm")}, {"W", len("1200mm")}}, gasket_by_workshop(), nullptr);
  // The failure is kept in the line, not returned as an error.
  ASSERT_TRUE(line.has_value());
  ASSERT_EQ(line->diagnostics.size(), 1u);
  // 1mm floored to a 5mm step is 0, yet the tried policy is named in the trace and in the
  // identity.
  EXPECT_EQ(line->diagnostics[0].code, DiagnosticCode::E_ROUNDS_TO_ZERO);
  const WorkshopPolicyUsed gasket{OutputKind::gasket_length, "workshop:gasket_length",
                                  RoundingMode::floor, "5mm"};
  EXPECT_EQ(line->traces.at("gasket:gasket_length").workshop_policies_used,
            std::vector<WorkshopPolicyUsed>{gasket});
  EXPECT_EQ(line->identity.workshop_policies_used, std::vector<WorkshopPolicyUsed>{gasket});
}

TEST(CalculateLine, WorkshopPoliciesAreNamedOnceInSlotOrder) {
  // The gasket joins the glazing: by slot the glass comes first, by key text
  // ("glazing:gasket_length" < "glazing:glass_dimension:...") the gasket would.
  catalog::System system = testfix::window_system();
  system.rounding_defaults[1].default_value = catalog::SystemDefaultSupplierSilent{};
  catalog::Typology &t = system.typologies[0];
  // The gasket output and its rule move into the glazing role, and the gasket's own role is
  // removed.
  t.roles[1].outputs.push_back(testfix::out(OutputKind::gasket_length));
  t.roles.erase(t.roles.begin() + 2);
  t.rules[5].role = "glazing";
  WorkshopPolicies workshop = gasket_by_workshop();
  workshop.emplace(OutputKind::glass_dimension,
                   WorkshopPolicy{"workshop:glass_dimension", parse_increment("2mm").value(),
                                  RoundingMode::half_even});
  // Both workshop policies apply, so both must be named.
  auto line = calculate_line(testfix::compile(system).value(), "win",
                             {{"H", len("900mm")}, {"W", len("1200mm")}}, workshop, nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->ok);
  EXPECT_EQ(
      line->identity.workshop_policies_used,
      (std::vector<WorkshopPolicyUsed>{
          {OutputKind::glass_dimension, "workshop:glass_dimension", RoundingMode::half_even, "2mm"},
          {OutputKind::gasket_length, "workshop:gasket_length", RoundingMode::floor, "5mm"}}));
}

// Each edit still compiles but leaves an output the assembler cannot place, giving one E_STRUCTURE
// finding with no path and only role and reason.
TEST(CalculateLine, StructureProblemsOfTheAssembly) {
  struct Case {
    const char *what;
    void (*edit)(catalog::System &);
    std::string reason;
  };
  const Case cases[] = {
      {"cut rule aimed at an accessory",
       [](catalog::System &s) { s.typologies[0].rules[0].target = catalog::TargetAccessory{"H1"}; },
       "the result does not match its target"},
      {"cut without ends", [](catalog::System &s) { s.typologies[0].rules[0].ends.reset(); },
       "a cut needs a quantity, ends and a convention"},
      {"cut without a piece count output",
       [](catalog::System &s) {
         // Removing the frame's piece count output and its rule leaves the cut with no quantity.
         s.typologies[0].roles[0].outputs.pop_back();
         s.typologies[0].rules.erase(s.typologies[0].rules.begin() + 1);
       },
       "a cut needs a quantity, ends and a convention"},
      {"accessory count aimed at a profile",
       [](catalog::System &s) { s.typologies[0].rules[6].target = catalog::TargetProfile{"P1"}; },
       "the result does not match its target"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    catalog::System system = testfix::window_system();
    c.edit(system);
    auto compiled = testfix::compile(system);
    // The catalogue compiles; the problem only shows when the line is assembled.
    ASSERT_TRUE(compiled.has_value());
    auto line = calculate_line(*compiled, "win", {{"H", len("900mm")}, {"W", len("1200mm")}},
                               gasket_by_workshop(), nullptr);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->diagnostics.size(), 1u);
    const Diagnostic &d = line->diagnostics[0];
    EXPECT_EQ(d.code, DiagnosticCode::E_STRUCTURE);
    EXPECT_TRUE(d.path.empty());
    EXPECT_EQ(d.details.size(), 2u);
    EXPECT_EQ(d.details.at("reason"), c.reason);
    EXPECT_FALSE(line->ok);
  }
}

TEST(CalculateLine, AFailedGlassHeightIsReportedOnceByItself) {
  catalog::System system = testfix::window_system();
  // The height formula divides by zero at any point; the failure keeps its span, and the width's
  // assembly adds nothing because the height failed.
  system.typologies[0].rules[3].formula = "H / (W - W) * 1mm";
  auto line =
      calculate_line(testfix::compile(system).value(), "win",
                     {{"H", len("900mm")}, {"W", len("1200mm")}}, gasket_by_workshop(), nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->glass.empty());
  ASSERT_EQ(line->diagnostics.size(), 1u);
  const Diagnostic &d = line->diagnostics[0];
  EXPECT_EQ(d.code, DiagnosticCode::E_DIVISION_BY_ZERO);
  EXPECT_TRUE(d.span.has_value());
  EXPECT_EQ(d.details, (std::map<std::string, std::string>{{"output_kind", "glass_dimension"},
                                                           {"position", "height"},
                                                           {"role", "glazing"},
                                                           {"rule", "glass_h"}}));
}

TEST(CalculateLine, SquareCutsNeedNoConvention) {
  catalog::System system = testfix::window_system();
  // Square ends with no measuring default still compile, and the piece carries MeasuringNotNeeded.
  system.typologies[0].rules[0].ends = catalog::EndsAuthored{"90", "90"};
  system.measuring_default.reset();
  auto line =
      calculate_line(testfix::compile(system).value(), "win",
                     {{"H", len("900mm")}, {"W", len("1200mm")}}, gasket_by_workshop(), nullptr);
  ASSERT_TRUE(line.has_value());
  ASSERT_EQ(line->pieces.size(), 1u);
  // No convention is stored for a square cut.
  EXPECT_TRUE(std::holds_alternative<MeasuringNotNeeded>(line->pieces[0].measuring));
}

TEST(CalculateLine, CopiesOnlyTheFindingsThatConcernTheTypology) {
  // Duplicating typology 0 in front moves the window to index 1, so findings under typologies[1]
  // now concern it.
  ValidatedSystem system = testfix::compile(testfix::window_system()).value();
  system.typologies.insert(system.typologies.begin(), system.typologies[0]);
  system.typologies[0].id = "other";
  // The window is now typology 1.
  const auto warning = [](std::string path) {
    return core::make_diagnostic(DiagnosticCode::W_NAME_MISSING, std::move(path));
  };
  // Kept: the profile finding outside any typology, the window's warning and its acknowledged
  // error. Dropped: typologies[0], typologies[10] and the unacknowledged error.
  system.findings.diagnostics = {
      warning("profiles[3].name"),
      warning("typologies[0].names"),
      warning("typologies[1].roles[0].names"),
      warning("typologies[10].names"),
      core::with_detail(core::make_diagnostic(DiagnosticCode::E_CONDITION_CONSTANT,
                                              "typologies[1].rules[0].condition"),
                        "acknowledged", "yes"),
      core::make_diagnostic(DiagnosticCode::E_CONDITION_CONSTANT, "typologies[1].rules[1]"),
  };
  auto line = calculate_line(system, "win", {{"H", len("900mm")}, {"W", len("1200mm")}},
                             gasket_by_workshop(), nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->ok);
  std::vector<std::string> paths;
  for (const Diagnostic &d : line->findings)
    paths.push_back(d.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"profiles[3].name", "typologies[1].roles[0].names",
                                             "typologies[1].rules[0].condition"}));
}

TEST(CalculateLine, EveryExampleTypologyAtItsRangeCorners) {
  // The example catalogue is validated without a cancel flag.
  auto example = validate::validate_system(catalog::example_system().value(), nullptr);
  ASSERT_TRUE(example.has_value());
  // A 1mm ceiling for gaskets, which the example's supplier-silent gaskets need.
  const WorkshopPolicies workshop{
      {OutputKind::gasket_length,
       WorkshopPolicy{"workshop:gasket_length", parse_increment("1mm").value(),
                      RoundingMode::ceil}}};
  // The bit index alternates 0,1 across inputs: with two inputs corner 0 is all minima, 3 all
  // maxima, and 1 and 2 are mixed; a third input would share the first one's bit.
  for (const CompiledTypology &typology : example->typologies) {
    for (int corner = 0; corner < 4; ++corner) {
      Values inputs;
      int bit = 0;
      for (const CompiledInput &input : typology.inputs)
        inputs.emplace(input.name, (corner >> (bit++ % 2)) & 1 ? input.max : input.min);
      SCOPED_TRACE(typology.id + " corner " + std::to_string(corner));
      auto line = calculate_line(*example, typology.id, inputs, workshop, make_cancel_flag());
      ASSERT_TRUE(line.has_value());
      for (const Diagnostic &d : line->diagnostics)
        ADD_FAILURE() << d;
      EXPECT_TRUE(line->ok);
      EXPECT_FALSE(line->pieces.empty());
      for (const CutPiece &piece : line->pieces)
        EXPECT_GT(piece.quantity, 0u);
    }
  }
  // Without a workshop gasket rounding the example's supplier-silent gaskets fail.
  auto line = calculate_line(*example, example->typologies[0].id,
                             {{"H", len("1000mm")}, {"W", len("1000mm")}}, {}, nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_FALSE(line->ok);
}

TEST(CalcProvenance, CopiesTheCatalogueAndKeepsRepeats) {
  const WorkshopPolicyUsed p{OutputKind::cut_length, "workshop:cut_length", RoundingMode::floor,
                             "5mm"};
  // build_calc_provenance keeps both repeats of the policy.
  const CalcProvenance provenance = build_calc_provenance(window(), {p, p});
  EXPECT_EQ(provenance.workshop_policies_used.size(), 2u);
  EXPECT_EQ(provenance.hash_alg, "sha256");
  EXPECT_EQ(provenance.content_hash, window().content_hash);
  EXPECT_FALSE(provenance.workshop_range_used.has_value());

  const LineIdentity identity = build_line_identity(window(), "win", {}, {p, p});
  // The line identity names the repeated policy once.
  EXPECT_EQ(identity.workshop_policies_used.size(), 1u);
  EXPECT_EQ(first_provenance_difference(identity, provenance), std::nullopt);
  // With both engine_version and semantic_hash changed, the difference reported is semantic_hash.
  LineIdentity older = identity;
  older.engine_version = "0.0.9";
  older.semantic_hash = "x";
  EXPECT_EQ(first_provenance_difference(older, provenance), "semantic_hash");
}

TEST(CalcProvenance, StoredFormKeepsItsMemberNames) {
  ValidatedSystem system = window();
  system.workshop_range = WorkshopRange{"sys", "win", {{"W", {"500mm", "900mm"}}}};
  // The fixture's content and semantic hashes are expected to be 64 repeated c and e characters.
  const std::string c(64, 'c');
  const std::string e(64, 'e');
  // Members come out sorted by name, and the workshop range keeps its authored texts.
  EXPECT_EQ(
      json::write_compact(calc_provenance_to_value(build_calc_provenance(system, {}))),
      R"({"canon_version":1,"content_hash":")" + c +
          R"(","engine_version":"0.1.0","hash_alg":"sha256","revision":3,"rules_spec_version":1,)"
          R"("schema_version":1,"semantic_canon_version":1,"semantic_hash":")" +
          e +
          R"(","system_id":"sys","workshop_policies_used":[],"workshop_range_used":)"
          R"({"inputs":{"W":["500mm","900mm"]},"system_id":"sys","typology_id":"win"}})");
  // A plain 12 is written as 12.
  const LineIdentity identity = build_line_identity(system, "win", {{"W", Rational(12)}}, {});
  EXPECT_EQ(
      json::write_compact(line_identity_to_value(identity)),
      R"({"canon_version":1,"content_hash":")" + c +
          R"(","engine_version":"0.1.0","inputs":{"W":"12"},"revision":3,"rules_spec_version":1,)"
          R"("schema_version":1,"semantic_canon_version":1,"semantic_hash":")" +
          e + R"(","system_id":"sys","typology_id":"win","workshop_policies_used":[]})");
  // Without a workshop range the member is still written, as null.
  system.workshop_range.reset();
  EXPECT_TRUE(json::write_compact(calc_provenance_to_value(build_calc_provenance(system, {})))
                  .ends_with(R"("workshop_range_used":null})"));
}

} // namespace
} // namespace tobrek::core::calc
