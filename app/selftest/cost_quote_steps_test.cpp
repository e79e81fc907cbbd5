/*
 * Runs the cost and quote steps on an open fake run from the OpenRun fixture. Each step is run
 * once as it stands and then with clients that alter one kind of answer. around routes requests of
 * one kind to a lambda that also receives the real client, so a test can replace or change an
 * answer, or act on the store before passing the request on. Failure details are compared in full,
 * or by regular expression where amounts or numbers vary.
 */
#include "selftest/cost_quote_steps.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

// Gives "read" on success and the formatted error otherwise, so both outcomes compare as text.
std::string read_failure(const std::expected<core::json::Value, AppError> &read) {
  return read ? "read" : store::fmt_app_error(read.error());
}

class CostQuoteSteps : public testing::OpenRun {
protected:
  // The client with the answers to requests of kind K replaced or preceded
  // as `around` says.
  template <class K>
  WorkspaceClient around(std::function<workspace::WorkspaceResult(const WorkspaceClient &, K)> f) {
    // The init-capture copies ws when around is called, and the wrapper keeps sending through that
    // copy.
    return [real = ws, f](workspace::WorkspaceRequest request) {
      if (auto *kind = std::get_if<K>(&request))
        return f(real, std::move(*kind));
      return real(std::move(request));
    };
  }
};

TEST_F(CostQuoteSteps, TheCostEqualsTheHandCalculation) {
  EXPECT_EQ(detail(cost_fixture_step(ws)),
            "consumed 11.91 DH, purchase 13.92 DH, material 3.99 DH: equal to the hand "
            "calculation");
}

// A labour rate adds to the cost, an answer without categories reads as
// nothing: each shows in the failure.
TEST_F(CostQuoteSteps, ACostOtherThanExpectedShowsItsAmounts) {
  // An empty Cost reply reads as zero totals with no categories, so the material amount shows as
  // None.
  const auto empty_cost = around<workspace::CostView>(
      [](const WorkspaceClient &, workspace::CostView) -> workspace::WorkspaceResult {
        return workspace::reply::Cost{};
      });
  EXPECT_EQ(detail(cost_fixture_step(empty_cost)),
            "cost [Some(0), Some(0), None] incomplete false");
  // A reply of another kind is refused by the typed request, and the error names the request.
  const auto not_a_cost = around<workspace::CostView>(
      [](const WorkspaceClient &, workspace::CostView) -> workspace::WorkspaceResult {
        return workspace::reply::Done{};
      });
  EXPECT_EQ(detail(cost_fixture_step(not_a_cost)), "unexpected reply to cost view");

  // Saving a unit labour rate of 10 changes the amounts, so the step fails while still showing all
  // three.
  ASSERT_TRUE(
      ws(workspace::RateSave{{std::nullopt, std::nullopt, "unit", "10", std::nullopt, std::nullopt},
                             store::Lang::en})
          .has_value());
  const std::string failed = detail(cost_fixture_step(ws));
  EXPECT_TRUE(std::regex_match(
      failed, std::regex(R"(cost \[Some\(\d+\), Some\(\d+\), Some\(\d+\)\] incomplete false)")))
      << failed;
  EXPECT_NE(failed, "cost [Some(1191), Some(1392), Some(399)] incomplete false");
}

// The second quote issued on one workspace takes the next number.
TEST_F(CostQuoteSteps, AQuoteIsIssuedAndReadBackAndTheNextTakesTheNextNumber) {
  // A number is D, four digits, a dash and four more. Across two issues the first group and the
  // total stay the same while the second group counts up.
  const std::regex passed(R"(D(\d{4})-(\d{4}) issued, read back in EN and FR through the checksum )"
                          R"(check, total ([0-9,]+\.\d\d) equals the preview)");
  std::smatch first, second;
  const std::string one = detail(devis_roundtrip_step(ws));
  ASSERT_TRUE(std::regex_match(one, first, passed)) << one;
  const std::string two = detail(devis_roundtrip_step(ws));
  ASSERT_TRUE(std::regex_match(two, second, passed)) << two;
  EXPECT_EQ(first[2], "0001");
  EXPECT_EQ(second[2], "0002");
  EXPECT_EQ(first[1], second[1]);
  EXPECT_EQ(first[3], second[3]);
}

TEST_F(CostQuoteSteps, EachQuoteCheckFailsWithItsText) {
  // A price changed between the preview and the issue.
  const auto repriced =
      around<workspace::DevisIssue>([](const WorkspaceClient &real, workspace::DevisIssue issue) {
        // Sets every price to 2.00 before passing the issue on, so the issued total differs from
        // the preview.
        auto items = real(workspace::ItemsList{{}, store::Lang::en});
        for (const auto &item : std::get<workspace::reply::Items>(*items).value)
          (void)real(workspace::PricesSet{item.id, std::nullopt, "2.00", store::Lang::en});
        return real(issue);
      });
  const std::string changed = detail(devis_roundtrip_step(repriced));
  EXPECT_TRUE(
      std::regex_match(changed, std::regex(R"(issued \{"centimes":\d+,"text":"[^"]+"\} vs preview )"
                                           R"(\{"centimes":\d+,"text":"[^"]+"\})")))
      << changed;

  const auto unlisted = around<workspace::DevisList>(
      [](const WorkspaceClient &, workspace::DevisList) -> workspace::WorkspaceResult {
        return workspace::reply::DevisList{};
      });
  EXPECT_EQ(detail(devis_roundtrip_step(unlisted)), "list after issue: []");

  // A stored body changed after the issue is refused by the checksum check.
  const auto tampered = around<workspace::DevisPrintData>(
      [this](const WorkspaceClient &real, workspace::DevisPrintData read) {
        // Drops the devis_no_update trigger and edits every stored body in place; the read's
        // checksum check then refuses the body.
        auto guard = store::lock_db(*host.db());
        EXPECT_TRUE(guard->conn()
                        .exec("DROP TRIGGER IF EXISTS devis_no_update;"
                              "UPDATE devis SET body = replace(body, '\"number\"', '\"number\" ')")
                        .has_value());
        return real(read);
      });
  EXPECT_EQ(detail(devis_roundtrip_step(tampered)), "E_DEVIS_CORRUPT");

  // The French read names another number.
  const auto renumbered = around<workspace::DevisPrintData>(
      [](const WorkspaceClient &real, workspace::DevisPrintData read) {
        // Appends X to the number of French reads only, so the English read still matches.
        auto answer = real(read);
        if (answer && read.lang == store::Lang::fr)
          std::get<workspace::reply::DevisPrint>(*answer).value.number += "X";
        return answer;
      });
  EXPECT_EQ(detail(devis_roundtrip_step(renumbered)), "two reads of the one devis differ");
}

// A negative id is asked for; a fraction never reaches the workspace.
TEST_F(CostQuoteSteps, AQuoteIdIsReadAsASignedInteger) {
  namespace json = core::json;
  // -1 passes the reader and reaches the workspace, which finds no such quote. 1.5 fails in the
  // reader, so its error names the value and carries no E_ code.
  EXPECT_EQ(read_failure(selftest_devis_print_data(ws, json::Value(-1), "en")), "E_NOT_FOUND");
  const std::string fraction =
      read_failure(selftest_devis_print_data(ws, json::Number::from_fraction_text("1.5"), "en"));
  EXPECT_NE(fraction.find("1.5"), std::string::npos) << fraction;
  EXPECT_FALSE(fraction.starts_with("E_")) << fraction;
}

} // namespace
} // namespace tobrek::app::selftest
