/*
 * Tests the workspace self-test steps against the workspace client `ws` that the OpenRun fixture
 * supplies, checking the detail text each step reports. The round-trip and size-edit steps run
 * once against the real workspace. They then run against clients wrapped by on_request, where a
 * single request kind gets a forged answer, and each case pins the failure text the step must
 * name. The `done` and `edited` helpers build those forged answers. Duration texts and the fixed
 * failure messages are checked on their own, without a workspace.
 */
#include "selftest/workspace_steps.hpp"

#include <gtest/gtest.h>

#include "selftest/storage_steps.hpp"
#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

using namespace std::chrono_literals;

class WorkspaceSteps : public testing::OpenRun {};

TEST_F(WorkspaceSteps, TheOrderSheetIsEnteredUndoneAndRedoneWhole) {
  // The detail fixes the counts for the 20-row order sheet: 40 undo steps bring it to empty and 40
  // redo steps bring it back, so a change to order_sheet_json or to the history steps a row takes
  // changes this text.
  EXPECT_EQ(detail(workspace_roundtrip_step(ws)),
            "20 rows ready; undo 40 steps -> empty; redo 40 steps -> equal");
  // The rows keep what the sheet gave them; a handing never set stays unset.
  auto rows = selftest_open_project(ws, 1);
  // Id 1 is the project the round trip just filled, and its 20 rows are what the redo restored.
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 20u);
  EXPECT_EQ((*rows)[0].quantity, 2);
  EXPECT_EQ((*rows)[0].handing, std::nullopt);
  EXPECT_EQ((*rows)[0].colour, std::optional<std::string>("White"));
  EXPECT_EQ((*rows)[4].typology_id, std::optional<std::string>("casement_1"));
}

TEST_F(WorkspaceSteps, ASheetThatIsNotAsExpectedFailsWithItsCounts) {
  std::string sheet(order_sheet_json);
  // One row without its height.
  const auto at = sheet.find(R"("h": "600", )");
  ASSERT_NE(at, std::string::npos);
  // The 12 erased characters are exactly the searched text (key, colon, space, quoted value,
  // comma, space), so the JSON stays valid and only that row loses its height.
  sheet.erase(at, 12);
  // The step still counts 20 rows, but only 19 come out ready, and it fails naming both counts
  // with the 20 it expected.
  EXPECT_EQ(detail(workspace_roundtrip_step(ws, sheet)), "20 rows, 19 ready (expected 20)");
  // A "rows" that is an object, and a bare array, both count as a sheet without rows.
  EXPECT_EQ(detail(workspace_roundtrip_step(ws, R"({"rows": {}})")), "order sheet has no rows");
  EXPECT_EQ(detail(workspace_roundtrip_step(ws, "[]")), "order sheet has no rows");
  // Truncated JSON fails with the reader's message; only its position suffix is checked, so the
  // reader's wording may change without breaking this.
  EXPECT_TRUE(detail(workspace_roundtrip_step(ws, "{")).find(" at line 1 column ") !=
              std::string::npos);
}

TEST_F(WorkspaceSteps, FiveHundredSizeEditsAllReadyAndOutOfDateOnceAPlanIsStored) {
  // Timings differ between runs, so only the fixed parts of the detail are checked: the p50
  // prefix, the 500-edit and 500-row-open middle, and the 100-edit ending.
  const std::string measured = detail(actor_apply_p95_step(ws));
  EXPECT_TRUE(measured.starts_with("p50 ")) << measured;
  EXPECT_NE(measured.find(" ms over 500 size edits; open of 500 rows "), std::string::npos)
      << measured;
  EXPECT_TRUE(measured.ends_with(" ms over 100 size edits")) << measured;
}

// Answers the workspace would never give, one request kind at a time.
using workspace::WorkspaceResult;
// Answers Done whatever the request, ignoring the real client, so the step meets a reply kind it
// does not expect for that request.
const auto done = [](const auto &, const WorkspaceClient &) -> WorkspaceResult {
  return workspace::Reply(workspace::reply::Done{});
};
// The real answer to an edit, undo or redo, changed by `change`.
template <class R> auto edited(std::function<void(workspace::EditReply &)> change) {
  return [change](R request, const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(request));
    if (answer)
      if (auto *e = std::get_if<workspace::reply::Edited>(&*answer))
        change(e->value);
    return answer;
  };
}

TEST_F(WorkspaceSteps, TheRoundTripNamesTheAnswerThatDidNotHold) {
  using testing::on_request;
  namespace w = workspace;
  // Dropping the focus from an edit's reply makes the step report that an insert returned no
  // focus.
  const auto no_focus = edited<w::Edit>([](w::EditReply &r) { r.focus.reset(); });
  const struct {
    WorkspaceClient client;
    std::string detail;
  } cases[] = {
      {on_request<w::CreateCustomer>(ws, done), "unexpected reply to create customer"},
      {on_request<w::CreateProject>(ws, done), "unexpected reply to create project"},
      {on_request<w::Edit>(ws, done), "unexpected reply to edit"},
      {on_request<w::Edit>(ws, no_focus), "insert returned no focus"},
      {on_request<w::OpenProject>(ws, done), "unexpected reply to open"},
      {on_request<w::Undo>(ws, done), "unexpected reply to undo or redo"},
      // The history claims to end after one step each way.
      {on_request<w::Undo>(ws, edited<w::Undo>([](w::EditReply &r) { r.can_undo = false; })),
       "20 rows left after undoing 1 steps"},
      {on_request<w::Redo>(ws, edited<w::Redo>([](w::EditReply &r) { r.can_redo = false; })),
       "redo did not restore the rows"},
  };
  // Each case swaps the answer to one request kind, and the step must stop there and name that
  // answer in its detail.
  for (const auto &c : cases)
    EXPECT_EQ(detail(workspace_roundtrip_step(c.client)), c.detail);
}

TEST_F(WorkspaceSteps, TheSizeEditsNameTheAnswerThatDidNotHold) {
  using testing::on_request;
  namespace w = workspace;
  // Removes the last construction from an opened project, so the open reports 499 rows where 500
  // were entered.
  const auto one_row_less = [](w::OpenProject request, const WorkspaceClient &real) {
    auto answer = real(std::move(request));
    if (answer)
      if (auto *opened = std::get_if<w::reply::Opened>(&*answer))
        opened->value.constructions.pop_back();
    return answer;
  };
  const struct {
    WorkspaceClient client;
    std::string detail;
  } cases[] = {
      {on_request<w::Edit>(ws, edited<w::Edit>([](w::EditReply &r) { r.focus.reset(); })),
       "insert returned no focus"},
      {on_request<w::OpenProject>(ws, one_row_less), "opened 499 rows, 499 ready (expected 500)"},
      // The stored plan never matches the rows: an edit calling it current
      // would hide that the plan is out of date.
      {on_request<w::Edit>(ws, edited<w::Edit>([](w::EditReply &r) {
                             r.plan_state = cutting::PlanState::current;
                           })),
       "plan state after an edit is Current, expected out_of_date"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detail(actor_apply_p95_step(c.client)), c.detail);
}

TEST(WorkspaceStepTexts, DurationsAndFixedFailures) {
  EXPECT_EQ(duration_ms_text(0ns), "0.00");
  // Nanoseconds are shown as milliseconds with two decimals: 420,000 ns is 0.42 ms, and
  // 1,234,567,890 ns is 1234.567890 ms, shown as 1234.57.
  EXPECT_EQ(duration_ms_text(420'000ns), "0.42");
  EXPECT_EQ(duration_ms_text(1'234'567'890ns), "1234.57");
  // A Done reply, which is not a cutting answer, turns into the fixed cutting-request error.
  EXPECT_EQ(store::fmt_app_error(expect_cut_reply(workspace::reply::Done{}).error()),
            "unexpected reply to a cutting request");
  EXPECT_EQ(store::fmt_app_error(article_without_id_error()), "an article without an id");
  EXPECT_EQ(store::fmt_app_error(no_draft_error()), "optimize stored no draft");
}

} // namespace
} // namespace tobrek::app::selftest
