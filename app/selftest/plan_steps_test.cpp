/*
 * Tests the plan steps on a workspace opened by the OpenRun fixture, with a FakeHost whose print
 * writes a made-up PDF of chosen page count. The first test runs the chain in the order it needs,
 * plan then PDF pack then CSV, and reruns the PDF and CSV steps with a wrong page count, a
 * register already holding exports, an incomplete PDF, and an export removed mid-step. Later tests
 * break one request of the plan step at a time, check the path without a database, and feed the
 * page counter and CSV checker hand-made bytes.
 */
#include "selftest/plan_steps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "documents/exports.hpp"
#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

namespace fs = std::filesystem;
using testing::detail;
using testing::on_request;
using workspace::WorkspaceResult;
using Reply = workspace::Reply;

// A printed file of `pages` pages, its page tree counted apart.
std::string pdf_of(std::size_t pages) {
  // The page tree object carries "/Type /Pages" and must not be counted; the trailing "%%EOF\n\n"
  // checks that white space after it is trimmed.
  std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Pages /Count 0 >> endobj\n";
  for (std::size_t i = 0; i < pages; ++i)
    bytes += "<< /Type /Page /Parent 1 0 R >>\n";
  return bytes + "%%EOF\n\n";
}

// Prints each language's pack with the pages of `pages`, read from the
// language in the file's name.
auto prints_pages(std::map<std::string, std::size_t> pages) {
  // The language is read from between en dashes in the file's name; a file naming no listed
  // language is left unwritten.
  return [pages](const fs::path &out) -> std::expected<void, AppError> {
    const std::string name = out.filename().string();
    for (const auto &[language, count] : pages)
      if (name.find(" \u2013 " + language + " \u2013 ") != std::string::npos)
        std::ofstream(out, std::ios::binary) << pdf_of(count);
    return {};
  };
}

// The fixture supplies the opened host, its workspace client ws and the directory dir.
class PlanSteps : public testing::OpenRun {};

TEST_F(PlanSteps, TheOrderSheetIsPlannedReleasedPrintedAndExported) {
  // The order sheet enters 20 rows, which the passing text reports.
  const auto plan = plan_roundtrip_step(ws);
  ASSERT_EQ(detail(plan.outcome), "20 rows optimized (current, complete), stored and read back "
                                  "identical, released; pack built twice, identical");
  ASSERT_TRUE(plan.project);

  host.print = prints_pages({{"fr", 44}, {"ar", 48}, {"en", 44}});
  const std::string printed = detail(pdf_pack_step(host, ws, dir.path(), *plan.project));
  // Size and time are matched loosely, each size only by its leading 1 and later digits.
  EXPECT_TRUE(std::regex_match(printed, std::regex("fr 44 pages 1\\d+ bytes \\d+ ms; ar 48 pages "
                                                   "1\\d+ bytes \\d+ ms; en 44 pages 1\\d+ bytes "
                                                   "\\d+ ms")))
      << printed;
  // Four CSV lists are written for each of the three languages.
  EXPECT_EQ(detail(csv_export_step(host, ws, dir.path(), *plan.project)),
            "fr 4 files; ar 4 files; en 4 files");

  // One language off: all three are still exported, only that one is named.
  host.print = prints_pages({{"fr", 44}, {"ar", 47}, {"en", 44}});
  // fr and en still print with the right count; only ar is named in the failure.
  EXPECT_EQ(detail(pdf_pack_step(host, ws, dir.path(), *plan.project)),
            "ar: 47 pages, expected 48");
  // The register holds the earlier exports too, the CSV files among them.
  host.print = prints_pages({{"fr", 44}, {"ar", 48}, {"en", 44}});
  // The register holds 3 from the first print, 12 CSV files, 3 from the failing run and 3 now,
  // making 21 against the 3 expected.
  EXPECT_EQ(detail(pdf_pack_step(host, ws, dir.path(), *plan.project)),
            "21 exports listed, expected 3");
  host.print = [](const fs::path &out) -> std::expected<void, AppError> {
    // No "%%EOF", so the file is not a complete PDF and the step fails with the print error code.
    std::ofstream(out, std::ios::binary) << "%PDF-1.4\n/Type /Page\n";
    return {};
  };
  EXPECT_EQ(detail(pdf_pack_step(host, ws, dir.path(), *plan.project)), "E_PRINT_FAILED");

  // An export removed while the lists are written (from the documents
  // screen, say) leaves the register short of the files the step wrote.
  const auto db = host.db();
  // Runs on every order list request, once per language, each time removing the first listed
  // export, so 12 files are written but only 9 more are counted.
  const auto removes_one = [db](workspace::OrderPrintData request,
                                const WorkspaceClient &real) -> WorkspaceResult {
    const auto project = request.project;
    auto answer = real(std::move(request));
    auto listed = documents::list_exports(*db, project);
    EXPECT_TRUE(listed && !listed->empty());
    if (listed && !listed->empty()) {
      EXPECT_TRUE(documents::remove_export(*db, listed->front().id));
    }
    return answer;
  };
  EXPECT_EQ(detail(csv_export_step(host, on_request<workspace::OrderPrintData>(ws, removes_one),
                                   dir.path(), *plan.project)),
            "9 CSV exports listed, expected 12");
  // The count check on its own: equal counts pass, and otherwise the text names both counts.
  EXPECT_TRUE(check_csv_file_count(4, 4));
  EXPECT_EQ(store::fmt_app_error(check_csv_file_count(3, 4).error()), "3 files for 4 lists");
}

// A plan draft with id 1 and the given completeness.
cutting::PlanMeta plan_meta(std::optional<bool> complete) {
  cutting::PlanMeta meta;
  meta.id = 1;
  meta.complete = complete;
  return meta;
}

TEST_F(PlanSteps, APlanThatDoesNotHoldFailsItsStep) {
  using cutting::CutView;
  // Replies with a fixed cutting view whatever was asked, without calling the real client.
  const auto answers = [](CutView view) {
    return [view](const auto &, const WorkspaceClient &) -> WorkspaceResult {
      return Reply(workspace::reply::Cut{view});
    };
  };
  const auto refused = [](const auto &, const WorkspaceClient &) -> WorkspaceResult {
    return std::unexpected(store::coded_error(store::ErrorCode::E_ENTRY_INVALID));
  };
  const auto done = [](const auto &, const WorkspaceClient &) -> WorkspaceResult {
    return Reply(workspace::reply::Done{});
  };
  // An out-of-date view whose draft has no completeness, giving "plan state OutOfDate, complete
  // None".
  const CutView stale{cutting::PlanState::out_of_date, plan_meta(std::nullopt), {}, {}, {}};
  // The second build of the pack names another project.
  auto builds = std::make_shared<int>(0);
  // The counter is shared so all copies of the client see the build count; only the second build's
  // header is changed.
  const auto second_differs = [builds](workspace::PackViewRequest request,
                                       const WorkspaceClient &real) -> WorkspaceResult {
    auto answer = real(std::move(request));
    if (answer && ++*builds == 2)
      std::get<workspace::reply::Pack>(*answer).value.header.project += " again";
    return answer;
  };
  struct Case {
    WorkspaceClient client;
    std::string detail;
  };
  // A Done reply where a cutting view is wanted fails as an unexpected reply; an empty CutView has
  // no draft, and on read back it differs from the optimised one.
  const Case cases[] = {
      {on_request<workspace::SetCuttingSettings>(ws, refused), "E_ENTRY_INVALID"},
      {on_request<workspace::CutOptimize>(ws, done), "unexpected reply to a cutting request"},
      {on_request<workspace::CutOptimize>(ws, answers(CutView{})), "optimize stored no draft"},
      {on_request<workspace::CutOptimize>(ws, answers(stale)),
       "plan state OutOfDate, complete None"},
      {on_request<workspace::CutViewRequest>(ws, answers(CutView{})),
       "the stored plan did not read back identical"},
      {on_request<workspace::CutRelease>(ws, answers(CutView{})),
       "release stored no released plan"},
      {on_request<workspace::PackViewRequest>(ws, done), "unexpected reply to a pack request"},
      {on_request<workspace::PackViewRequest>(ws, second_differs),
       "two builds of the same plan differ"},
  };
  for (const Case &c : cases) {
    const auto plan = plan_roundtrip_step(c.client);
    EXPECT_EQ(detail(plan.outcome), c.detail);
    // A failed plan step never returns a project.
    EXPECT_FALSE(plan.project);
  }
}

TEST(PlanStepChecks, WithoutADatabaseNothingIsExported) {
  store::TempDir dir;
  testing::FakeHost host;
  // A client that fails every request; the database check comes before any request, so its text
  // never appears.
  const WorkspaceClient none = [](workspace::WorkspaceRequest) -> WorkspaceResult {
    return std::unexpected(AppError::other("no workspace"));
  };
  EXPECT_EQ(detail(pdf_pack_step(host, none, dir.path(), 1)), "no database for the pack export");
  EXPECT_EQ(detail(csv_export_step(host, none, dir.path(), 1)), "no database for the CSV export");
}

TEST(PlanStepChecks, ACompletePdfAndItsPages) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> pages; // none: not a complete PDF
  };
  // Trailing white space after "%%EOF" is allowed; "%PDF" is too short, "%PDF %%EOF" lacks the
  // "-", and a file without "%%EOF" is incomplete.
  const Case cases[] = {
      {pdf_of(44), 44},
      {"%PDF-1.7\n%%EOF \t\r\n\f", 0},
      {"%PDF", std::nullopt},
      {"%PDF %%EOF", std::nullopt},
      {"%PDF-1.7\n/Type /Page\n", std::nullopt},
      {"%PDF-/Type /Page %%EOF", 1},
  };
  for (const Case &c : cases) {
    const auto pages = complete_pdf_pages(c.bytes);
    if (c.pages) {
      EXPECT_EQ(pages, *c.pages) << c.bytes;
    } else {
      ASSERT_FALSE(pages) << c.bytes;
      EXPECT_EQ(store::fmt_app_error(pages.error()), "E_PRINT_FAILED");
      // The whole error is compared, its reason included, not only the code shown in the text.
      EXPECT_EQ(pages.error(),
                store::error_with_param(store::coded_error(store::ErrorCode::E_PRINT_FAILED),
                                        "reason", "the file is not a complete PDF"));
    }
  }
}

TEST(PlanStepChecks, ACsvFileHasItsMarkCrLfLinesAndACutListItsRows) {
  store::TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string list;
    std::string bytes;
    std::string failure; // empty: passes
  };
  // "{}" in a failure stands for the file's path; an empty failure means the file passes.
  const Case cases[] = {
      {"cut_list", bom + "a;b\r\n1;2\r\n", ""},
      {"glass", bom + "a;b\r\n", ""},
      {"cut_list", bom + "a;b\r\n", "{} has no data rows"},
      {"glass", bom + "a;b\n1;2\n", "{} is not BOM + CRLF"},
      {"glass", bom + "a;b\r\n1;2\n", "{} is not BOM + CRLF"},
      {"glass", "a;b\r\n1;2\r\n", "{} is not BOM + CRLF"},
      {"glass", bom + "a;b", "{} is not BOM + CRLF"},
      {"glass", bom + "\xFF;b\r\n", "io error: {} is not UTF-8"},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Numbered names give each case a file of its own.
    const fs::path path = dir / (std::to_string(++n) + ".csv");
    std::ofstream(path, std::ios::binary) << c.bytes;
    documents::ExportRow row;
    row.path = path.string();
    row.documents = {c.list};
    const auto checked = check_csv_export(row);
    if (c.failure.empty()) {
      EXPECT_TRUE(checked) << c.bytes;
      continue;
    }
    ASSERT_FALSE(checked) << c.bytes;
    EXPECT_EQ(store::fmt_app_error(checked.error()),
              fmt::format(fmt::runtime(c.failure), row.path));
  }
  documents::ExportRow gone;
  gone.path = (dir / "gone.csv").string();
  gone.documents = {"glass"};
  // A missing file fails with an io error; rfind at position 0 checks the text begins with it.
  EXPECT_EQ(store::fmt_app_error(check_csv_export(gone).error()).rfind("io error: ", 0), 0u);
}

} // namespace
} // namespace tobrek::app::selftest
