/*
 * Pins the exact JSON text produced for rule traces, diagnostics, identity stamps, rounding
 * settings and expected-output lists. Results built as objects appear with keys sorted, while
 * expected_list_to_json keeps its written member order.
 */
#include "calc/calc_json.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace tobrek::core::calc {
namespace {

using catalog::CountPolicyExact;
using catalog::SourceFictional;
using rules::DimensionNote;

// Gives every node a fixed span {0,1} and the length dimension, so the cases differ only in value,
// taken flag and note.
rules::NodeTrace node(std::optional<std::string> value, bool taken,
                      std::optional<DimensionNote> note = std::nullopt) {
  rules::NodeTrace n;
  n.value = std::move(value);
  n.taken = taken;
  n.span = {0, 1};
  n.dim = Dim::length;
  n.note = std::move(note);
  return n;
}

TEST(RuleTraceJson, AbsentPartsAreNullAndListsStay) {
  RuleTrace t;
  t.rule_id = "ft_len";
  t.formula = "W - JOINT";
  // A default trace still yields all eight members: null for final_value, error and identity, and
  // [] for bindings, nodes and policies.
  EXPECT_EQ(json::write_compact(rule_trace_to_value(t)),
            R"({"bindings":[],"error":null,"final_value":null,"formula":"W - JOINT",)"
            R"("identity":null,"nodes":[],"rule_id":"ft_len","workshop_policies_used":[]})");
}

TEST(RuleTraceJson, NodesBindingsAndFinalValues) {
  RuleTrace t;
  // Fields in order are name, authored, canonical, dim and origin; a nullopt authored text is
  // written as null.
  t.bindings.push_back({"W", "1200mm", "1200000000", Dim::length, "input"});
  t.bindings.push_back({"N", std::nullopt, "1/3", Dim::dimensionless, "reference"});
  t.nodes.push_back(
      node(std::nullopt, false, DimensionNote{DimensionNote::Kind::Suffixed, "", "", ""}));
  t.nodes.push_back(node("5", true, DimensionNote{DimensionNote::Kind::BareNumber, "", "", ""}));
  t.nodes.push_back(node("6", true, DimensionNote{DimensionNote::Kind::Folded, "2*3", "", ""}));
  t.nodes.push_back(node("7", true, DimensionNote{DimensionNote::Kind::Inherited, "", "W", "sum"}));
  rules::NodeTrace ceil = node("2", true);
  // Fields in order are function, argument, result, residual and intermediate_length. The ceil of
  // 3/2 is 2, and 3/2 minus 2 gives the residual -1/2; the serializer copies these texts as given.
  ceil.rounding = rules::RoundingRecord{rules::FormulaFunction::ceil, "3/2", "2", "-1/2", true};
  t.nodes.push_back(ceil);
  t.final_value = FinalCount{3, CountPolicyExact{}};
  json::Value v = rule_trace_to_value(t);
  // find returns a pointer that is dereferenced directly, so these lookups assume the member
  // exists.
  const json::Array &nodes = *v.find("nodes")->as_array();
  const auto text = [](const json::Value &x) { return json::write_compact(x); };
  EXPECT_EQ(text(*v.find("bindings")),
            R"([{"authored":"1200mm","canonical":"1200000000","dim":"length","name":"W",)"
            R"("origin":"input"},{"authored":null,"canonical":"1/3","dim":"dimensionless",)"
            R"("name":"N","origin":"reference"}])");
  EXPECT_EQ(text(nodes[0]), R"({"dim":"length","note":"suffixed","rounding_fn":null,)"
                            R"("span":{"end":1,"start":0},"taken":false,"value":null})");
  EXPECT_EQ(text(*nodes[1].find("note")), R"({"default":"bare_number"})");
  EXPECT_EQ(text(*nodes[2].find("note")), R"({"folded":{"original":"2*3"}})");
  EXPECT_EQ(text(*nodes[3].find("note")), R"({"inherited":{"context":"sum","from":"W"}})");
  EXPECT_EQ(text(*nodes[4].find("rounding_fn")),
            R"({"argument":"3/2","func":"ceil","intermediate_length":true,"residual":"-1/2",)"
            R"("result":"2"})");
  EXPECT_EQ(text(*v.find("final_value")), R"({"kind":"count","n":3,"policy":{"kind":"exact"}})");

  // The texts agree with one another: 2469/2 is 1234.5, half_even at 1mm goes to the even
  // neighbour 1234, and 1234000000 minus 1234500000 gives a delta of -500000 in the unit of
  // increment_nm.
  RoundingTrace record{OutputKind::cut_length,
                       "2469/2",
                       "1234.5",
                       RoundingMode::half_even,
                       "1mm",
                       "1000000",
                       RoundingLevel::workshop,
                       SourceFictional{},
                       "workshop:cut_length",
                       "1234000000",
                       "-500000"};
  // A denominator of 1 makes format_ratio write the plain integer text "1234500000".
  t.final_value = FinalLength{{1'234'500'000, 1}, record};
  EXPECT_EQ(text(*rule_trace_to_value(t).find("final_value")),
            R"({"kind":"length","record":{"delta":"-500000","exact":"2469/2",)"
            R"("exact_decimal":"1234.5","increment_authored":"1mm","increment_nm":"1000000",)"
            R"("level":"workshop","mode":"half_even","output_kind":"cut_length","result":)"
            R"("1234000000","source":{"kind":"fictional"},"workshop_key":"workshop:cut_length"},)"
            R"("value":"1234500000"})");
}

TEST(RuleTraceJson, ErrorAndStamp) {
  RuleTrace t;
  // A diagnostic with no details and no span gives params {} and span null.
  t.error = core::make_diagnostic(core::DiagnosticCode::E_DIVISION_BY_ZERO, "p");
  EXPECT_EQ(json::write_compact(*rule_trace_to_value(t).find("error")),
            R"({"code":"E_DIVISION_BY_ZERO","params":{},"path":"p","span":null})");
  t.error->span = Span{2, 5};
  // Details added in the order value, name come out sorted as name, value.
  t.error = core::with_detail(core::with_detail(*t.error, "value", "0"), "name", "W");
  EXPECT_EQ(json::write_compact(*rule_trace_to_value(t).find("error")),
            R"({"code":"E_DIVISION_BY_ZERO","params":{"name":"W","value":"0"},"path":"p",)"
            R"("span":{"end":5,"start":2}})");

  // Aggregate order is the nine stamp members (system id, revision, content hash, semantic hash,
  // schema, canon, semantic canon, engine, rules spec), then typology id, inputs and policies.
  LineIdentity stamp{{"s1", 2, "c", "s", 1, 1, 1, "0.1.0", 1}, "t", {{"W", "1200mm"}}, {}};
  stamp.workshop_policies_used.push_back(
      {OutputKind::glass_dimension, "workshop:glass_dimension", RoundingMode::floor, "2mm"});
  t.identity = stamp;
  EXPECT_EQ(
      json::canonical_json(*rule_trace_to_value(t).find("identity")),
      R"({"canon_version":1,"content_hash":"c","engine_version":"0.1.0",)"
      R"("inputs":{"W":"1200mm"},"revision":2,"rules_spec_version":1,"schema_version":1,)"
      R"("semantic_canon_version":1,"semantic_hash":"s","system_id":"s1","typology_id":"t",)"
      R"("workshop_policies_used":[{"increment_authored":"2mm",)"
      R"("key":"workshop:glass_dimension","mode":"floor","output_kind":"glass_dimension"}]})");
}

TEST(CalcRecordsJson, RoundingSettingsAndExpectations) {
  json::Array settings;
  rounding_setting_to_value(settings, {OutputKind::cut_length, RoundingMode::half_even, "1mm"});
  // Settings use the key outputKind, unlike the output_kind used elsewhere.
  EXPECT_EQ(json::canonical_json(settings),
            R"([{"increment":"1mm","mode":"half_even","outputKind":"cut_length"}])");

  EXPECT_EQ(expected_list_to_json({}), "[]");
  // The second entry has an empty ends, so it gets no "ends" member, and the first entry's missing
  // position appears as null.
  EXPECT_EQ(expected_list_to_json(
                {{"frame_top", OutputKind::cut_length, std::nullopt, "1194", {{"45", "45"}}},
                 {"glass", OutputKind::glass_dimension, GlassPosition::width, "1174", {}}}),
            R"([{"role":"frame_top","kind":"cut_length","position":null,"value":"1194",)"
            R"("ends":["45","45"]},{"role":"glass","kind":"glass_dimension","position":"width",)"
            R"("value":"1174"}])");
}

} // namespace
} // namespace tobrek::core::calc
