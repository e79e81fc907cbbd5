/*
 * Runs the manual pack step against a fake host's workspace, once with every request passed
 * through and then with one kind of request intercepted per case. Each interceptor built by
 * on_request alters the request or the reply around a call to the real client, or answers on its
 * own, so exactly one thing the step relies on stops holding. The step's detail text is then
 * compared whole or, for the drawing case, by its beginning only.
 */
#include "selftest/manual_step.hpp"

#include <gtest/gtest.h>

#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;
using testing::on_request;
using workspace::WorkspaceResult;

// The full passing detail, compared exactly, so any change in the step's wording fails this test
// as well.
constexpr std::string_view manual_passed = "manual row ready (no results), 1 bar, released, pack "
                                           "names the manual articles, sheet has its 5 lines";

TEST(ManualStep, AConstructionTypedInByHandIsPlannedReleasedAndPrinted) {
  store::TempDir dir;
  testing::FakeHost host;
  ASSERT_TRUE(host.open_run(dir.path()));
  EXPECT_EQ(detail(manual_pack_step(*host.workspace())), manual_passed);
}

// Each case breaks one thing the step relies on, on a workspace of its own.
TEST(ManualStep, WhatDoesNotHoldFailsWithItsText) {
  // Only AddLine edits lose their height; every other edit reaches the real client unchanged, and
  // the row is left with status incomplete.
  const auto without_height = [](workspace::Edit edit,
                                 const WorkspaceClient &real) -> WorkspaceResult {
    if (auto *line = std::get_if<lines::AddLine>(&edit.op))
      line->fields.erase("height");
    return real(std::move(edit));
  };
  // A kerf wide enough that the five pieces no longer fit one bar.
  const auto wide_kerf = [](workspace::SetCuttingSettings set,
                            const WorkspaceClient &real) -> WorkspaceResult {
    // With this kerf the five pieces need two new bars, which the step reports as "2 new bars
    // (expected 1)".
    set.settings.kerf = "50mm";
    return real(std::move(set));
  };
  const auto no_focus = [](workspace::Edit edit, const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(edit));
    // The reply is read only when the call succeeded, since an error holds no Edited value to
    // change.
    if (answer)
      std::get<workspace::reply::Edited>(*answer).value.focus.reset();
    return answer;
  };
  // Answers with a reply of another kind and never calls the real client, so the step finds no
  // item id.
  const auto text_id = [](workspace::ItemsQuickAdd, const WorkspaceClient &) -> WorkspaceResult {
    return workspace::Reply(workspace::reply::Logo{"12"});
  };
  const auto unreleased = [](workspace::CutRelease release,
                             const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(release));
    if (answer)
      std::get<workspace::reply::Cut>(*answer).value.released.reset();
    return answer;
  };
  // Every construction sheet gets an empty drawing; the detail then begins "construction sheet: 5
  // lines (expected 5), {" and its rest is not fixed, so this case is matched by prefix.
  const auto drawn = [](workspace::PackViewRequest request,
                        const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(request));
    if (answer)
      for (auto &sheet : *std::get<workspace::reply::Pack>(*answer).value.constructions)
        sheet.drawing = core::json::Object{};
    return answer;
  };
  struct Case {
    // Wraps the real workspace client of the case's own host.
    std::function<WorkspaceClient(WorkspaceClient)> client;
    std::string detail; // the whole detail, or its beginning when it ends with "{"
  };
  const Case cases[] = {
      {[&](auto ws) { return on_request<workspace::Edit>(ws, without_height); },
       "manual row: 1 rows, status incomplete"},
      {[&](auto ws) { return on_request<workspace::SetCuttingSettings>(ws, wide_kerf); },
       "Current, 2 new bars (expected 1)"},
      {[&](auto ws) { return on_request<workspace::Edit>(ws, no_focus); }, "no manual row"},
      {[&](auto ws) { return on_request<workspace::ItemsQuickAdd>(ws, text_id); }, "no item id"},
      {[&](auto ws) { return on_request<workspace::CutRelease>(ws, unreleased); },
       "release stored no plan"},
      {[&](auto ws) { return on_request<workspace::PackViewRequest>(ws, drawn); },
       "construction sheet: 5 lines (expected 5), {"},
  };
  for (const Case &c : cases) {
    // A fresh directory and host per case keep the workspace one case altered away from the next.
    store::TempDir dir;
    testing::FakeHost host;
    ASSERT_TRUE(host.open_run(dir.path()));
    const std::string failed = detail(manual_pack_step(c.client(*host.workspace())));
    // A trailing "{" marks a detail compared by its beginning only.
    if (c.detail.ends_with("{"))
      EXPECT_TRUE(failed.starts_with(c.detail)) << failed;
    else
      EXPECT_EQ(failed, c.detail);
  }
}

} // namespace
} // namespace tobrek::app::selftest
