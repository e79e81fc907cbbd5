/*
 * Tests the project-state operations against a test workspace database, using the example
 * catalogue system and default workshop rounding policies. The fixture wires its caches into one
 * context, adds four rows, and writes plan rows straight into the plans table. This lets each
 * plan-state judgment be driven case by case. The tests cover opening, the caches after cancel and
 * failure, an empty project, plan states and a failed digest.
 */
#include "workspace/project_state.hpp"

#include <gtest/gtest.h>

#include "lines/manual_results.hpp"
#include "lines/testdata/workspace.hpp"

namespace tobrek::app::workspace {
namespace {

class ProjectStateTest : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  core::calc::WorkshopPolicies rounding;
  ProjectCaches caches;
  // Declared after the members it refers to, so they are constructed first; the tests then inspect
  // the same caches the operations write.
  ProjectContext ctx{ws.conn, {example, published}, rounding, caches};

  // Row 1 is a complete fixed window and row 2 lacks H. Row 3 has an empty second argument and an
  // array input, and row 4 is a casement; the open test's summary is taken over these four.
  void add_rows() {
    ws.insert(ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"));
    ws.insert(ws.row(2, "fixed_window", R"({"W":"1200mm"})"));
    ws.insert(ws.row(3, "", "[]"));
    ws.insert(ws.row(4, "casement_1", R"({"H":"1000mm","W":"800mm"})"));
  }

  // A draft plan row with the given parts; the seal is right unless given.
  void store_plan(const std::string &status, const std::string &digest, const std::string &version,
                  const std::string &snapshot, std::optional<std::string> seal = std::nullopt,
                  bool use_offcuts = false) {
    // Always project 1 with created_at 'x' and a plan of '{}', which is why the default seal
    // hashes the snapshot together with '{}'.
    auto stmt = ws.conn.prepare(
        "INSERT INTO plans (project_id, status, use_offcuts, created_at, input_digest, "
        "optimizer_version, snapshot, plan, plan_sha256) VALUES (1, ?1, ?2, 'x', ?3, ?4, ?5, "
        "'{}', ?6)");
    ASSERT_TRUE(stmt.has_value());
    stmt->bind(1, status).bind(2, std::int64_t{use_offcuts}).bind(3, digest).bind(4, version);
    // A given seal replaces the computed one, so a mismatched seal can be stored.
    stmt->bind(5, snapshot).bind(6, seal.value_or(lines::sha256_of_pair(snapshot, "{}")));
    ASSERT_TRUE(stmt->run().has_value());
  }

  // The current input digest of project 1 for the given offcut choice, computed through the same
  // row-digest cache the operations use.
  std::string digest(bool use_offcuts = false) {
    return cutting::current_plan_input_digest(ws.conn, ctx.systems, rounding, caches.row_digests, 1,
                                              use_offcuts)
        .value();
  }
};

TEST_F(ProjectStateTest, OpenAnswersTheProjectWithViewsSummaryAndHistory) {
  add_rows();
  // An undo entry placed straight into the cache, so open must report it and keep it.
  caches.histories[1].undo.push_back(lines::HistoryEntry{"update_fields", {}, std::nullopt});
  auto reply = open_project(ctx, 1, core::make_cancel_flag());
  ASSERT_TRUE(reply.has_value()) << store::fmt_app_error(reply.error());
  EXPECT_EQ(reply->project.name, "Villa");
  EXPECT_EQ(reply->customer.name, "Client");
  ASSERT_EQ(reply->constructions.size(), 4u);
  EXPECT_EQ(reply->constructions[3].id, 4);
  // No workshop rounding: both calculated rows miss a policy for their gaskets.
  EXPECT_EQ(reply->summary, (ProjectSummary{0, 1, 3, 2}));
  EXPECT_TRUE(reply->can_undo);
  EXPECT_FALSE(reply->can_redo);
  EXPECT_EQ(reply->undo_label, "update_fields");
  EXPECT_EQ(reply->redo_label, std::nullopt);
  EXPECT_EQ(reply->plan_state, PlanState::none);
  EXPECT_EQ(caches.project_states.at(1).size(), 4u);

  // Opening again evaluates afresh and keeps the history.
  caches.project_states.at(1).clear();
  ASSERT_TRUE(open_project(ctx, 1, core::make_cancel_flag()).has_value());
  EXPECT_EQ(caches.project_states.at(1).size(), 4u);
  EXPECT_EQ(caches.histories.at(1).undo.size(), 1u);
}

TEST_F(ProjectStateTest, OpenFailuresLeaveTheCacheAsItWas) {
  ws.insert(ws.row(1, "", "{}"));
  ASSERT_TRUE(ensure_project_state(ctx, 1).has_value());
  // A mark that only a kept evaluation still carries.
  const std::vector<lines::IssueView> marker{{"marker", {}}};
  // Overwrites row 1's cached issues, so any re-evaluation would be visible.
  caches.project_states.at(1).at(1).issues = marker;

  auto flag = core::make_cancel_flag();
  // Set before the call, so open fails at its very first check.
  flag->store(true);
  EXPECT_EQ(open_project(ctx, 1, flag).error(),
            (store::AppError{store::IssueError{"E_CANCELLED", {}}}));
  EXPECT_EQ(caches.project_states.at(1).at(1).issues, marker);
  // A cached project is not loaded again by ensure.
  ASSERT_TRUE(ensure_project_state(ctx, 1).has_value());
  EXPECT_EQ(caches.project_states.at(1).at(1).issues, marker);

  // A missing project fails and adds no cache entry; its summary is then all zeros.
  EXPECT_EQ(open_project(ctx, 99, nullptr).error(), store::not_found_error(99));
  EXPECT_FALSE(caches.project_states.contains(99));
  EXPECT_EQ(summarize_project(caches, 99), ProjectSummary{});

  forget_project_state(caches, 1);
  EXPECT_FALSE(caches.project_states.contains(1));
}

TEST_F(ProjectStateTest, AnEmptyProjectOpensEmptyAndIsCached) {
  auto reply = open_project(ctx, 1, nullptr);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->constructions.empty());
  EXPECT_EQ(reply->summary, ProjectSummary{});
  EXPECT_TRUE(caches.project_states.contains(1));
}

TEST_F(ProjectStateTest, PlanStateOfTheLatestPlan) {
  add_rows();
  const std::string snapshot = R"({"b":[1,{"c":null}],"format":1})";
  struct Case {
    std::string status, version, snapshot;
    std::optional<std::string> seal;
    bool current_digest;
    PlanState expected;
  };
  // Each case stores one plan and names the expected state. With the default seal, a matching
  // digest is current and any other digest is out of date, while a seal other than the computed
  // one is corrupt. Snapshot '[1]' still counts as current. A missing, null, non-integer or
  // duplicated format, or text that is not JSON, is corrupt.
  const Case cases[] = {
      {"draft", "0.2.0", snapshot, std::nullopt, true, PlanState::current},
      {"draft", "0.2.0", snapshot, std::nullopt, false, PlanState::out_of_date},
      {"draft", "0.2.0", snapshot, std::string(64, '0'), true, PlanState::corrupt},
      {"draft", "0.1.0", "{\"format\":1}", std::nullopt, true, PlanState::stale_version},
      {"draft", "0.2.0", "{\"format\":2}", std::nullopt, true, PlanState::stale_version},
      {"draft", "0.2.0", "[1]", std::nullopt, true, PlanState::current},
      {"draft", "0.1.0", "{}", std::nullopt, true, PlanState::corrupt},
      {"draft", "0.2.0", "{\"format\":null}", std::nullopt, true, PlanState::corrupt},
      {"draft", "0.2.0", "{\"format\":1.0}", std::nullopt, true, PlanState::corrupt},
      {"draft", "0.2.0", "{\"format\":1,\"format\":1}", std::nullopt, true, PlanState::corrupt},
      {"draft", "0.2.0", "not json", std::nullopt, true, PlanState::corrupt},
      {"released", "0.2.0", snapshot, std::nullopt, true, PlanState::current},
  };
  for (const auto &c : cases) {
    // One plan per case, so the latest plan is the one just stored.
    ws.exec("DELETE FROM plans");
    store_plan(c.status, c.current_digest ? digest() : std::string(64, 'f'), c.version, c.snapshot,
               c.seal);
    EXPECT_EQ(load_latest_plan(ctx, 1).value(), c.expected) << c.snapshot << " " << c.version;
  }

  // The draft decides when both exist; a released plan alone is judged.
  ws.exec("DELETE FROM plans");
  // Alone, this released plan would be current.
  store_plan("released", digest(), "0.2.0", snapshot);
  store_plan("draft", digest(), "0.1.0", snapshot);
  EXPECT_EQ(load_latest_plan(ctx, 1).value(), PlanState::stale_version);

  // The digest is taken with the plan's own offcut choice; a change of any
  // row input makes the plan out of date and undoing it makes it current.
  ws.exec("DELETE FROM plans");
  // The digest is taken with offcuts on, matching the stored plan's use_offcuts.
  store_plan("draft", digest(true), "0.2.0", snapshot, std::nullopt, true);
  EXPECT_EQ(load_latest_plan(ctx, 1).value(), PlanState::current);
  ws.exec("UPDATE cutting_settings SET value = value");
  // A new kerf setting changes the plan's inputs, so the stored digest no longer matches.
  ws.exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm')");
  EXPECT_EQ(load_latest_plan(ctx, 1).value(), PlanState::out_of_date);
  // Emptying the table restores the inputs the plan was stored with.
  ws.exec("DELETE FROM cutting_settings");
  EXPECT_EQ(load_latest_plan(ctx, 1).value(), PlanState::current);
}

TEST_F(ProjectStateTest, AFailedDigestIsAnErrorNotAState) {
  // A system id that names no loaded system makes the digest fail.
  lines::Construction foreign = ws.row(1, "fixed_window", "{}");
  foreign.system_id = "acme";
  ws.insert(foreign);
  store_plan("draft", std::string(64, 'f'), "0.2.0", "{\"format\":1}");
  auto state = load_latest_plan(ctx, 1);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().issue()->code, "E_SYSTEM_UNAVAILABLE");
  // Open fails as well, because it loads the plan state after evaluating.
  EXPECT_FALSE(open_project(ctx, 1, nullptr).has_value());
  // The evaluation made by the open stays cached.
  EXPECT_TRUE(caches.project_states.contains(1));
}

} // namespace
} // namespace tobrek::app::workspace
