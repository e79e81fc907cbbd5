/*
 * Tests the open, trace and catalogue requests through a started workspace thread, over a project
 * seeded with two rows. Row A has both H and W, while row B has only W and stays incomplete. The
 * tests check the opened reply and its serialized text, traces for calculated and incomplete rows,
 * the default catalogue and one chosen by id, the not-found and not-published errors, and that a
 * second open waiting in the queue cancels the first.
 */
#include <gtest/gtest.h>

#include "workspace/reply.hpp"
#include "workspace/testdata/running_workspace.hpp"
#include "json/writer.hpp"

namespace tobrek::app::workspace {
namespace {

using testing::issue_of;
using testing::RunningWorkspace;

class OpenProjectThread : public ::testing::Test {
protected:
  // The rows are inserted before `start()` so the thread's first open finds them.
  void SetUp() override {
    ws.exec("INSERT INTO customers (id, name) VALUES (1, 'Client');"
            "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Villa', 1);"
            "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
            "system_id, typology_id, inputs) VALUES "
            "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}'),"
            "(2, 1, 1, 'B', 2, 'example_system', 'casement_1', '{\"W\":\"800mm\"}')");
  }
  RunningWorkspace ws;
};

TEST_F(OpenProjectThread, OpensTracesAndDescribesThroughTheThread) {
  ws.start();
  auto opened = ws.call(OpenProject{1});
  ASSERT_TRUE(opened.has_value()) << testing::error_text(opened);
  const auto &reply = std::get<reply::Opened>(*opened).value;
  ASSERT_EQ(reply.constructions.size(), 2u);
  EXPECT_EQ(reply.summary, (ProjectSummary{0, 1, 1, 1}));
  EXPECT_EQ(reply.plan_state, PlanState::none);
  // The reply is serialized as JSON text; only its start and end are checked here.
  std::string text = serialize_reply_text(*opened).value();
  EXPECT_TRUE(text.starts_with(R"({"project":{"id":1,"name":"Villa","customerId":1,)")) << text;
  EXPECT_TRUE(text.ends_with(R"("canUndo":false,"canRedo":false,"undoLabel":null,)"
                             R"("redoLabel":null,"planState":"none"})"))
      << text;

  // A calculated row keeps its traces; an incomplete one has none.
  auto trace = ws.call(Trace{1, "frame_top:cut_length"});
  ASSERT_TRUE(trace.has_value()) << testing::error_text(trace);
  EXPECT_NE(std::get<reply::Trace>(*trace).value.find("rule_id"), nullptr);
  // Row B has no traces, so its trace is not found, and the error names row 2.
  EXPECT_EQ(issue_of(ws.call(Trace{2, "frame_top:cut_length"})),
            (store::IssueError{"E_NOT_FOUND", {{"id", "2"}}}));
  // An unknown trace key on a calculated row is also not found, and the error names the row.
  EXPECT_EQ(issue_of(ws.call(Trace{1, "nothing"})),
            (store::IssueError{"E_NOT_FOUND", {{"id", "1"}}}));

  auto example = ws.call(Catalogue{});
  ASSERT_TRUE(example.has_value());
  EXPECT_EQ(std::get<reply::Catalogue>(*example).value.system.id, "example_system");
  // Asking for "example_system" by id gives the same catalogue as asking for none.
  EXPECT_EQ(std::get<reply::Catalogue>(ws.call(Catalogue{"example_system"}).value()).value,
            std::get<reply::Catalogue>(*example).value);
  EXPECT_EQ(issue_of(ws.call(Catalogue{"nowhere"})),
            (store::IssueError{"E_SYSTEM_NOT_PUBLISHED", {{"system", "nowhere"}}}));

  EXPECT_EQ(issue_of(ws.call(OpenProject{9})), (store::IssueError{"E_NOT_FOUND", {{"id", "9"}}}));
}

TEST_F(OpenProjectThread, ANewerOpenCancelsTheOneStillWaiting) {
  // Both opens are queued before the thread starts, so it first meets two opens of the same
  // project and answers the older one E_CANCELLED.
  auto first = shell::send_workspace_request(ws.handle(), OpenProject{1});
  auto second = shell::send_workspace_request(ws.handle(), OpenProject{1});
  ws.start();
  EXPECT_EQ(issue_of(shell::wait_workspace_reply(std::move(first))),
            (store::IssueError{"E_CANCELLED", {}}));
  auto opened = shell::wait_workspace_reply(std::move(second));
  ASSERT_TRUE(opened.has_value()) << testing::error_text(opened);
  EXPECT_EQ(std::get<reply::Opened>(*opened).value.constructions.size(), 2u);
}

} // namespace
} // namespace tobrek::app::workspace
