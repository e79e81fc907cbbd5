/*
 * Tests the size check's boundary and error parameters, then runs the PDF export against a fresh
 * workspace database. Stub printers stand in for real printing. One stub records the page and
 * script it receives, checks that its file was reserved and writes a minimal PDF. The others fail
 * or only note that they ran. This lets the tests show that a failed print and an oversized
 * payload both leave the exports folder empty and the register without rows.
 */
#include "documents/pdf_export.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::documents {
namespace {

namespace fs = std::filesystem;

TEST(CheckPayloadSize, PassesTheLimitAndNamesTheSizesAbove) {
  // 16,777,216 is exactly the limit, so it passes; one byte more is refused, and both sizes round
  // up to 16.8.
  EXPECT_TRUE(check_payload_size(16'777'216, print_payload_limit));
  const auto over = check_payload_size(16'777'217, print_payload_limit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().issue()->code, "E_PACK_TOO_LARGE");
  EXPECT_EQ(
      over.error().issue()->params,
      (std::map<std::string, std::string>{
          {"bytes", "16777217"}, {"limit", "16777216"}, {"mb", "16.8"}, {"limitMb", "16.8"}}));
  // 20,000,000 bytes is a whole 200 tenths, so nothing is rounded up and the text is "20.0".
  EXPECT_EQ(check_payload_size(20'000'000, 1).error().issue()->params.at("mb"), "20.0");
}

class PdfExport : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = backup::open_workspace_db(ws.file(), ws.clock);
    ASSERT_TRUE(opened) << store::fmt_app_error(opened.error());
    db.emplace(std::move(*opened));
  }
  PdfTarget target(PrintToPdf print) { return PdfTarget{*db, exports, ws.clock, std::move(print)}; }
  // The payload {"language":"fr"} is 17 bytes; the oversize case passes a limit one byte smaller,
  // 16.
  const PdfDocument document{"pack", "__TOBREK_PACK__", R"({"language":"fr"})",
                             ExportMeta{"C", "P", {"glass"}, "fr", 7}, 1};

  app::testdata::FreshWorkspace ws;
  std::optional<store::Db> db;
  const fs::path exports = ws.data() / "exports";
};

TEST_F(PdfExport, PrintsTheDocumentIntoItsReservedFileAndRegistersIt) {
  std::string page, script;
  auto row =
      export_document_pdf(target([&](const std::string &p, const fs::path &path,
                                     const std::string &s) -> std::expected<void, store::AppError> {
                            page = p;
                            script = s;
                            // When printing starts, the file must already exist on disk.
                            EXPECT_TRUE(fs::exists(path)); // reserved before printing
                            std::ofstream(path) << "%PDF-1.7";
                            return {};
                          }),
                          document);
  ASSERT_TRUE(row) << store::fmt_app_error(row.error());
  EXPECT_EQ(page, "index.html#/print/pack");
  EXPECT_EQ(script, R"(window.__TOBREK_PACK__ = {"language":"fr"};)");
  // The expected name comes from the fixture meta {"C", "P", {"glass"}, "fr", 7} followed by the
  // workspace clock's file stamp.
  EXPECT_EQ(
      row->path,
      (exports / "C \u2013 P \u2013 plan 7 \u2013 glass \u2013 fr \u2013 20250301-081530-000.pdf")
          .string());
  // The register keeps the clock's time to the minute, unlike the file stamp, which goes down to
  // milliseconds.
  EXPECT_EQ(row->created_at, "2025-03-01 08:15");
  EXPECT_FALSE(row->missing);
}

TEST_F(PdfExport, AFailedPrintOrAnOversizedDocumentLeavesNothing) {
  const auto failing = [](const std::string &, const fs::path &,
                          const std::string &) -> std::expected<void, store::AppError> {
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason", "pack missing"));
  };
  auto row = export_document_pdf(target(failing), document);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().issue()->code, "E_PRINT_FAILED");
  // is_empty throws on a missing path, so this also shows that the exports folder itself remains
  // after the reserved file is removed.
  EXPECT_TRUE(fs::is_empty(exports));

  bool printed = false;
  row =
      export_document_pdf(target([&](const std::string &, const fs::path &,
                                     const std::string &) -> std::expected<void, store::AppError> {
                            printed = true;
                            return {};
                          }),
                          document, document.payload.size() - 1);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().issue()->code, "E_PACK_TOO_LARGE");
  // The size check refuses before the printer is ever called.
  EXPECT_FALSE(printed);
  EXPECT_TRUE(fs::is_empty(exports));
  // After both failures the register holds no rows.
  EXPECT_TRUE(list_exports(*db, std::nullopt).value().empty());
}

} // namespace
} // namespace tobrek::app::documents
