/*
 * Checks construction evaluation against a test workspace and the example system. The cases cover
 * each status and issue, a stored revision that cannot be read, findings that keep the result,
 * cancellation of a whole project, and traces read from cached states.
 */
#include "lines/evaluation.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"

namespace tobrek::app::lines {
namespace {

namespace calc = core::calc;

// Gasket lengths round to 1mm half-even. With no policy the calculation reports
// E_NO_ROUNDING_POLICY, as the findings test shows, so the ready row depends on this.
calc::WorkshopPolicies gasket_rounding() {
  calc::WorkshopPolicies policies;
  policies.emplace(
      core::catalog::OutputKind::gasket_length,
      calc::WorkshopPolicy{calc::workshop_policy_key(core::catalog::OutputKind::gasket_length),
                           *calc::parse_increment("1mm"), core::numbers::RoundingMode::half_even});
  return policies;
}

class Evaluation : public ::testing::Test {
protected:
  testdata::Workspace ws;
  // Members are built in declaration order, so systems and ctx can refer to the members declared
  // above them.
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  calc::WorkshopPolicies rounding = gasket_rounding();
  EvalContext ctx{ws.conn, systems, rounding};
};

TEST_F(Evaluation, EachStatusAndIssue) {
  Construction unknown_system = ws.row(6, "fixed_window", R"({"H":"1000mm","W":"1000mm"})");
  unknown_system.system_id = "acme";
  Construction manual = ws.row(9, "", "{}");
  manual.kind = lines::ConstructionKind::manual;
  struct Case {
    Construction row;
    std::string status;
    std::vector<IssueView> issues;
    bool result;
  };
  // The cases follow evaluate_catalogue's checks in order: bad structure, no typology, a missing
  // input, a bad entry, an unknown typology, an unpublished system, a value out of range and an
  // undeclared input. They end with a manual row with no lines and a complete row, the only one
  // with a result.
  const Case cases[] = {
      {ws.row(1, "", "[]"), "errors", {{"E_STRUCTURE", {{"reason", "inputs"}}}}, false},
      {ws.row(2, "", "{}"), "incomplete", {}, false},
      {ws.row(3, "fixed_window", R"({"W":"12,5mm"})"), "incomplete", {}, false},
      {ws.row(4, "fixed_window", R"({"H":"1000mm","W":"1200,5mm"})"),
       "errors",
       {{"E_SYNTAX", {{"field", "inputs.W"}}}},
       false},
      {ws.row(5, "no_such", R"({})"),
       "errors",
       {{"E_UNKNOWN_REFERENCE", {{"typology", "no_such"}}}},
       false},
      {unknown_system,
       "errors",
       {{"E_SYSTEM_UNAVAILABLE", {{"reason", "no_published_revision"}, {"system", "acme"}}}},
       false},
      {ws.row(7, "fixed_window", R"({"H":"1000mm","W":"100mm"})"),
       "errors",
       {{"E_OUT_OF_RANGE", {{"max", "3000"}, {"min", "300"}, {"name", "W"}, {"value", "100"}}}},
       false},
      {ws.row(8, "fixed_window", R"({"H":"1000mm","W":"1000mm","X":"5mm"})"),
       "errors",
       {{"E_UNKNOWN_REFERENCE", {{"name", "X"}}}},
       false},
      {manual, "incomplete", {}, false},
      {ws.row(10, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"), "ready", {}, true},
  };
  for (const auto &c : cases) {
    EvaluatedConstruction e = evaluate_construction(ctx, c.row, nullptr);
    EXPECT_EQ(core::enum_name(e.status), c.status) << "row " << c.row.id;
    ASSERT_EQ(e.issues.size(), c.issues.size()) << "row " << c.row.id;
    for (std::size_t i = 0; i < e.issues.size(); ++i) {
      EXPECT_EQ(e.issues[i].code, c.issues[i].code) << "row " << c.row.id;
      // Only the params a case lists are compared, so an issue may carry more than the case names.
      for (const auto &[name, value] : c.issues[i].params)
        EXPECT_EQ(e.issues[i].params[name], value) << "row " << c.row.id << " " << name;
    }
    EXPECT_EQ(e.result.has_value(), c.result) << "row " << c.row.id;
  }
}

// A system whose stored revision the database cannot give back is an
// internal issue of the row carrying the failure's text, and nothing more.
TEST_F(Evaluation, ASystemThatCannotBeReadIsAnInternalIssueWithItsMessage) {
  // The json column holds a blob literal, and reading it fails with a database error that carries
  // no issue, so issue_of_error takes its message.
  ws.exec("INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
          "created_at, updated_at) VALUES ('broken', 1, 'published', x'7b7d', 'h', 'x', 'x')");
  Construction row = ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1000mm"})");
  row.system_id = "broken";
  EvaluatedConstruction e = evaluate_construction(ctx, row, nullptr);
  EXPECT_EQ(e.status, RowStatus::errors);
  ASSERT_EQ(e.issues.size(), 1u);
  EXPECT_EQ(e.issues[0].code, "E_INTERNAL");
  ASSERT_EQ(e.issues[0].params.size(), 1u);
  EXPECT_TRUE(e.issues[0].params["message"].starts_with("database error: "))
      << e.issues[0].params["message"];
}

TEST_F(Evaluation, AResultWithFindingsIsErrorsAndKeepsTheResult) {
  calc::WorkshopPolicies none;
  // An empty policy set lets the calculation finish but report E_NO_ROUNDING_POLICY, so the row is
  // errors yet keeps its result.
  EvalContext bare{ws.conn, systems, none};
  auto e = evaluate_construction(bare, ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"),
                                 nullptr);
  EXPECT_EQ(e.status, RowStatus::errors);
  ASSERT_FALSE(e.issues.empty());
  EXPECT_EQ(e.issues.front().code, "E_NO_ROUNDING_POLICY");
  EXPECT_TRUE(e.result.has_value());
}

TEST_F(Evaluation, ACancelledProjectKeepsNothing) {
  std::vector<Construction> rows;
  for (int i = 1; i <= 40; ++i)
    rows.push_back(ws.row(i, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"));
  // With a fresh flag, all 40 rows are evaluated and kept.
  auto all = evaluate_constructions_cancellable(ctx, rows, core::make_cancel_flag());
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 40u);

  auto flag = core::make_cancel_flag();
  // The flag is read only after each row, so the first row is still evaluated. The outcome is
  // nonetheless E_CANCELLED with no params and no partial state.
  flag->store(true);
  auto cancelled = evaluate_constructions_cancellable(ctx, rows, flag);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), (store::AppError{store::IssueError{"E_CANCELLED", {}}}));
}

TEST_F(Evaluation, TracesComeFromTheCachedResultOnly) {
  std::map<std::int64_t, ProjectState> states;
  // Row 10 is complete and calculated. Row 11 has empty inputs, so it is cached as incomplete
  // without a result.
  states[1][10] = evaluate_construction(
      ctx, ws.row(10, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"), nullptr);
  states[1][11] = evaluate_construction(ctx, ws.row(11, "fixed_window", "{}"), nullptr);
  auto trace = trace_output(states, 10, "frame_top:cut_length");
  ASSERT_TRUE(trace.has_value());
  ASSERT_NE(trace->find("rule_id"), nullptr);
  // No result, an unknown output key and an uncached id each give E_NOT_FOUND naming the
  // construction id.
  for (auto [id, key] : {std::pair<std::int64_t, const char *>{11, "frame_top:cut_length"},
                         {10, "frame_top:nothing"},
                         {12, "frame_top:cut_length"}})
    EXPECT_EQ(trace_output(states, id, key).error(), store::not_found_error(id)) << id << key;
}

} // namespace
} // namespace tobrek::app::lines
