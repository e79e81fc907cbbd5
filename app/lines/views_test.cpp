/*
 * Checks the construction views against a fresh workspace and the example catalogue system, with
 * no published systems. Most rows go through the real evaluator before views are built; one test
 * hands in an evaluation made by hand. The tests cover the sorted keys of the value form against
 * the declaration order of the text writer, rows whose inputs, typology or system cannot be shown,
 * article label lookup, and the failure of the whole list when an evaluation is missing.
 */
#include "lines/views.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "json/writer.hpp"

namespace tobrek::app::lines {
namespace {

namespace json = core::json;

class Views : public ::testing::Test {
protected:
  testdata::Workspace ws;
  // The example system is dereferenced directly, so the fixture assumes it always loads.
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  // Default policies: the first test expects these evaluations to end with status "errors" and an
  // E_NO_ROUNDING_POLICY issue.
  core::calc::WorkshopPolicies rounding;
  EvalContext ctx{ws.conn, systems, rounding};

  // Evaluates and then builds views; either .value() throws if its step fails, which aborts the
  // test.
  std::vector<ConstructionView> views(const std::vector<Construction> &rows) {
    auto state = evaluate_constructions_cancellable(ctx, rows, nullptr).value();
    return drawings_for_constructions(rows, &state, systems).value();
  }
};

TEST_F(Views, ValueKeysSortAndTheTextKeepsDeclarationOrder) {
  // "1.2m" and "800mm" are expected to display as "1200" and "800", both in the inputs and in the
  // drawing's accessible parameters.
  Construction row = ws.row(4, "casement_1", R"({"H":"1.2m","W":"800mm"})");
  row.handing = "left";
  auto v = views({row}).front();
  json::Value value = write_construction_row_value(v);
  std::vector<std::string> keys;
  for (const auto &[key, member] : *value.as_object())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"colour", "drawing", "glassItemId", "glazing",
                                            "handing", "id", "inputs", "issues", "kind", "notes",
                                            "positionCode", "quantity", "results", "sortKey",
                                            "status", "systemId", "typologyId"}));
  EXPECT_EQ(
      json::write_compact(*value.find("inputs")),
      R"({"H":{"authored":"1.2m","display":"1200"},"W":{"authored":"800mm","display":"800"}})");
  const json::Value &piece = value.find("results")->find("pieces")->as_array()->front();
  // The frame piece takes its label from the example system's first profile.
  EXPECT_EQ(json::write_compact(*piece.find("article")),
            R"({"code":"EX-100","id":"frame","name":")" + example->system.profiles[0].name +
                R"("})");
  EXPECT_EQ(piece.find("ends")->as_array()->size(), 2u);
  EXPECT_EQ(json::write_compact(*value.find("drawing")->find("accessibleParams")),
            R"({"handing":"left","height":"1200","typology":"casement_1","width":"800"})");

  json::TextWriter w;
  write_json(w, v);
  // This row is the first made by the fixture's workspace, so its sortKey is 0. The text form
  // keeps declaration order, starting with "id" rather than the sorted "colour".
  EXPECT_TRUE(w.text().starts_with(R"({"id":4,"sortKey":0,"positionCode":"P4","kind":"catalogue",)"
                                   R"("quantity":1,"systemId":"example_system",)"
                                   R"("typologyId":"casement_1","inputs":{"H":)"))
      << w.text();
  EXPECT_NE(w.text().find(R"("status":"errors","issues":[{"code":"E_NO_ROUNDING_POLICY")"),
            std::string::npos);
}

TEST_F(Views, WhatCannotBeShownIsLeftEmptyNotFailed) {
  // Each row has one defect: array inputs, unparseable inputs with no typology, an unknown system,
  // and valid inputs with no typology.
  Construction array_inputs = ws.row(1, "fixed_window", "[]");
  Construction not_json = ws.row(2, "", "{");
  Construction foreign = ws.row(3, "fixed_window", R"({"H":"1m","W":"1m"})");
  foreign.system_id = "acme";
  Construction count_input = ws.row(5, "", R"({"n":"3","W":"1200mm"})");
  auto all = views({array_inputs, not_json, foreign, count_input});
  for (const auto &v : all) {
    EXPECT_EQ(v.drawing, std::nullopt) << v.id;
    EXPECT_EQ(v.results, std::nullopt) << v.id;
  }
  EXPECT_TRUE(all[0].inputs.empty());
  EXPECT_TRUE(all[1].inputs.empty());
  // Without a typology the inputs are still read; the plain "3" displays as "3".
  EXPECT_EQ(all[3].inputs.at("n"), (InputView{"3", "3"}));
  // Row 2 has sortKey 1 because ws.row increments a counter across calls. Its unreadable inputs
  // surface as an E_STRUCTURE issue rather than as a failure.
  EXPECT_EQ(json::write_compact(write_construction_row_value(all[1])),
            R"({"colour":null,"drawing":null,"glassItemId":null,"glazing":null,"handing":null,)"
            R"("id":2,"inputs":{},"issues":[{"code":"E_STRUCTURE","params":{"reason":"inputs"}}],)"
            R"("kind":"catalogue","notes":null,"positionCode":"P2","quantity":1,"results":null,)"
            R"("sortKey":1,"status":"errors","systemId":"example_system","typologyId":null})");
}

TEST_F(Views, ArticleLabelsComeFromTheCatalogueOrAreLeftOut) {
  // A hand-made evaluation bypasses the evaluator so that unknown ids can be placed in the
  // results.
  EvaluatedConstruction e;
  e.status = RowStatus::ready;
  e.result.emplace();
  e.result->pieces.push_back(core::calc::CutPiece{});
  e.result->pieces.back().profile = "nowhere";
  e.result->pieces.back().output.value = {1000000, 1};
  // The accessory "key" is expected to exist in the example system, so it gets a label, while the
  // profile "nowhere" gets none.
  e.result->accessories.push_back(core::calc::AccessoryCount{"keys", "key", 4});
  Construction row = ws.row(1, "fixed_window", "{}");
  ProjectState state{{1, e}};
  auto v = drawings_for_constructions(std::span(&row, 1), &state, systems).value().front();
  json::Value value = write_construction_row_value(v);
  const json::Value &results = *value.find("results");
  EXPECT_EQ(results.find("pieces")->as_array()->front().find("article"), nullptr);
  EXPECT_EQ(*results.find("pieces")->as_array()->front().find("length")->as_string(), "1");
  EXPECT_NE(results.find("accessories")->as_array()->front().find("article"), nullptr);
  EXPECT_EQ(json::write_compact(*results.find("glass")), "[]");

  // A row whose system is not loaded keeps its results but has no labels.
  row.system_id = "acme";
  v = drawings_for_constructions(std::span(&row, 1), &state, systems).value().front();
  json::TextWriter w;
  write_json(w, v);
  EXPECT_EQ(w.text().find("article"), std::string::npos);
}

// Row 1 has an evaluation and row 2 has none, so the error names id 2. A null state fails too, but
// an empty row list succeeds even with no state, because the loop never runs.
TEST_F(Views, ARowWithoutEvaluationFailsTheList) {
  std::vector<Construction> rows{ws.row(1, "", "{}"), ws.row(2, "", "{}")};
  ProjectState state{{1, EvaluatedConstruction{RowStatus::incomplete, {}, std::nullopt}}};
  auto failed = drawings_for_constructions(rows, &state, systems);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (store::AppError{store::IssueError{"E_INTERNAL", {{"id", "2"}}}}));
  EXPECT_FALSE(drawings_for_constructions(rows, nullptr, systems).has_value());
  EXPECT_TRUE(drawings_for_constructions({}, nullptr, systems).value().empty());
}

} // namespace
} // namespace tobrek::app::lines
