/*
 * Tests the catalogue step against a fake host on a temporary directory. The tests cover one full
 * pass and its refused rerun, a table of wrapped clients that each bend one answer and must stop
 * the step with a given detail, and the three JSON helpers on hand-written documents. on_request
 * routes one request kind to a lambda that receives the real client, while all other requests
 * still reach the real client.
 */
#include "selftest/catalogue_step.hpp"

#include <gtest/gtest.h>

#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"
#include "json/reader.hpp"

namespace tobrek::app::selftest {
namespace {

namespace json = core::json;
using testing::detail;
using testing::on_request;
using workspace::WorkspaceResult;

// The parse result is dereferenced without a check, so each literal below must be valid JSON.
json::Value parsed(std::string_view text) { return *json::parse_json(text); }

TEST(CatalogueStep, TheExampleIsCopiedEditedBenchTestedAndPublishedOnce) {
  store::TempDir dir;
  testing::FakeHost host;
  ASSERT_TRUE(host.open_run(dir.path()));
  const WorkspaceClient ws = *host.workspace();
  // The number of sources depends on the example, so only the text around it is fixed, and " 0
  // sources" is ruled out.
  const std::string passed = detail(catalogue_roundtrip_step(ws));
  EXPECT_TRUE(passed.starts_with("duplicated, edited, undo/redo, formula check, ")) << passed;
  EXPECT_TRUE(passed.ends_with(" sources documented, case fail then pass, published r1, run on r1"))
      << passed;
  EXPECT_FALSE(passed.contains(" 0 sources")) << passed;
  // The copy is there now: the step's first command is refused.
  EXPECT_EQ(detail(catalogue_roundtrip_step(ws)), "E_SYSTEM_EXISTS");
}

TEST(CatalogueStep, AnAnswerThatDoesNotHoldStopsTheStep) {
  // Sets can_undo on the duplicate's answer, which the step must reject at its very first check.
  const auto undo_flag = [](workspace::CatalogueDuplicate request,
                            const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(request));
    if (answer)
      std::get<workspace::reply::Draft>(*answer).value.history.can_undo = true;
    return answer;
  };
  // With no findings at all, the shipped formula passes but the broken one goes unflagged.
  const auto no_findings = [](workspace::CheckFormula, const WorkspaceClient &) -> WorkspaceResult {
    return workspace::Reply(workspace::reply::Formula{});
  };
  // A redo that leaves the draft as the undo left it.
  const auto undoes = [](workspace::DraftRedo request,
                         const WorkspaceClient &real) -> WorkspaceResult {
    // Answers the redo with a plain read of the draft, which still holds the name as the undo left
    // it.
    return real(workspace::DraftGet{request.system});
  };
  // The run answers the case as passed whatever it expects.
  const auto passes = [](workspace::TestRun request,
                         const WorkspaceClient &real) -> WorkspaceResult {
    // Marks every output row as pass, so the first run with "1mm" expected does not fail. The
    // failure text prints the row, whose compact form starts with "computed".
    auto answer = real(std::move(request));
    if (answer)
      for (auto &row : std::get<workspace::reply::Bench>(*answer).value.outputs)
        row.status = catalogue::OutputStatus::pass;
    return answer;
  };
  struct Case {
    std::function<WorkspaceClient(WorkspaceClient)> client;
    std::string detail;
  };
  const Case cases[] = {
      {[&](WorkspaceClient ws) { return on_request<workspace::CatalogueDuplicate>(ws, undo_flag); },
       R"(duplicate: "selftest_sys" false true)"},
      {[&](WorkspaceClient ws) { return on_request<workspace::DraftRedo>(ws, undoes); },
       "undo or redo did not move the name"},
      {[&](WorkspaceClient ws) { return on_request<workspace::CheckFormula>(ws, no_findings); },
       "a bad formula was not flagged"},
  };
  // Each case gets its own directory and host, since the copy left by one case would make the next
  // case's duplicate fail.
  for (const Case &c : cases) {
    store::TempDir dir;
    testing::FakeHost host;
    ASSERT_TRUE(host.open_run(dir.path()));
    EXPECT_EQ(detail(catalogue_roundtrip_step(c.client(*host.workspace()))), c.detail);
  }
  store::TempDir dir;
  testing::FakeHost host;
  ASSERT_TRUE(host.open_run(dir.path()));
  const std::string wrong =
      detail(catalogue_roundtrip_step(on_request<workspace::TestRun>(*host.workspace(), passes)));
  EXPECT_TRUE(wrong.starts_with(R"(a wrong expectation did not fail: {"computed":)")) << wrong;
}

TEST(CatalogueStep, TheDraftIsReadForItsSourcesRuleAndInputs) {
  // "a/b" shows that names are not escaped. Its object has two members, so it is descended and
  // only "more" is recorded, and the pointers come in name order.
  EXPECT_EQ(collect_fictional_sources(parsed(R"({
    "sources": [{"kind": "fictional"}, {"kind": "document", "title": "t"}],
    "typologies": [{"rules": [{"id": "r", "source": {"kind": "fictional"}}]}],
    "a/b": {"kind": "fictional", "more": {"kind": "fictional"}}})")),
            (std::vector<std::string>{"/a/b/more", "/sources/0", "/typologies/0/rules/0/source"}));
  EXPECT_EQ(collect_fictional_sources(parsed(R"([{"kind": "fictional"}])")),
            std::vector<std::string>{"/0"});
  // A trailing space in the kind is enough for no match.
  EXPECT_TRUE(collect_fictional_sources(parsed(R"({"kind": "fictional "})")).empty());

  // The number 3 and the glass_dimension rule are passed over; an object given in place of an
  // array finds nothing.
  const auto rule = find_cut_length_rule(parsed(
      R"([3, {"output_kind": "glass_dimension", "id": "g"}, {"output_kind": "cut_length", "id": "c"}])"));
  ASSERT_TRUE(rule);
  EXPECT_EQ(*rule, parsed(R"({"output_kind": "cut_length", "id": "c"})"));
  EXPECT_FALSE(find_cut_length_rule(parsed(R"({"output_kind": "cut_length"})")));
  EXPECT_FALSE(find_cut_length_rule(parsed(R"([{"output_kind": "piece_count"}])")));

  // An input without a name is keyed "", and one without a min maps to null.
  EXPECT_EQ(min_inputs_of_typology(parsed(
                R"({"inputs": [{"name": "W", "min": "300mm"}, {"name": "H"}, {"min": 2}]})")),
            parsed(R"({"": 2, "H": null, "W": "300mm"})"));
  EXPECT_EQ(min_inputs_of_typology(parsed(R"({"inputs": {}})")), parsed("{}"));
}

} // namespace
} // namespace tobrek::app::selftest
