/*
 * Tests both PDF steps with a FakeHost whose print function is replaced per case, either writing
 * chosen bytes to the asked path or returning an error. The export cases sit on both sides of the
 * 1000-byte bound and add a non-PDF and an empty file. The concurrent cases cover both prints
 * writing, both failing, one failing, one file never written and both files empty.
 */
#include "selftest/pdf_steps.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

namespace fs = std::filesystem;
using testing::FakeHost;

auto writes(std::string bytes) {
  // Writes the same bytes to any path and reports success; binary mode keeps the byte count
  // exactly what the case states.
  return [bytes](const fs::path &out) -> std::expected<void, AppError> {
    std::ofstream(out, std::ios::binary) << bytes;
    return {};
  };
}

// A coded print error carrying a reason; the step's detail shows only the code, "E_PRINT_FAILED".
AppError print_failed() {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason",
                                 "page crashed");
}

TEST(PdfSteps, TheExportIsAPdfOfMoreThanAThousandBytes) {
  store::TempDir dir;
  const std::string pdf = "%PDF-1.7\n";
  struct Case {
    std::string bytes;
    std::string detail;
  };
  const std::string out = (dir / "selftest.pdf").string();
  // "%PDF-1.7\n" is 9 bytes, so the first two cases make 1001 and 1000 bytes, one either side of
  // the strict bound.
  const Case cases[] = {
      {pdf + std::string(992, 'x'), out + " (1001 bytes)"},
      {pdf + std::string(991, 'x'), "not a valid PDF (1000 bytes)"},
      {"<html>" + std::string(2000, 'x'), "not a valid PDF (2006 bytes)"},
      {"", "not a valid PDF (0 bytes)"},
  };
  for (const Case &c : cases) {
    FakeHost host;
    host.print = writes(c.bytes);
    EXPECT_EQ(detail(pdf_export_step(host, dir.path())), c.detail);
  }
  FakeHost failing;
  // A print that fails before writing any file, so the step reports the host's error and not a
  // file check.
  failing.print = [](const fs::path &) {
    return std::expected<void, AppError>(std::unexpected(print_failed()));
  };
  EXPECT_EQ(detail(pdf_export_step(failing, dir.path())), "E_PRINT_FAILED");
}

TEST(PdfSteps, BothConcurrentPrintsMustWriteAPdfOfTheirOwn) {
  const std::string pdf = "%PDF-1.7\n" + std::string(2000, 'x');
  struct Case {
    const char *name;
    std::function<std::expected<void, AppError>(const fs::path &)> print;
    std::string detail;
  };
  const Case cases[] = {
      {"both written", writes(pdf), "both concurrent exports written"},
      {"both fail: the first one's error",
       [](const fs::path &out) -> std::expected<void, AppError> {
         // The error names the file each print was asked for, so the detail shows whose error the
         // step picked: the first, concurrent-a.pdf.
         return std::unexpected(AppError::other(out.filename().string()));
       },
       "concurrent-a.pdf"},
      {"the second fails",
       [](const fs::path &out) -> std::expected<void, AppError> {
         if (out.filename() == "concurrent-b.pdf")
           return std::unexpected(print_failed());
         // The first file is a full PDF, so only the second print's error decides the outcome.
         std::ofstream(out) << "%PDF-1.7\n" << std::string(2000, 'x');
         return {};
       },
       "E_PRINT_FAILED"},
      {"a file left out",
       [pdf](const fs::path &out) -> std::expected<void, AppError> {
         // Both calls return success, but the first file is never written, so only the read-back
         // check can catch it.
         if (out.filename() == "concurrent-b.pdf")
           std::ofstream(out) << pdf;
         return {};
       },
       "a concurrent export file is missing"},
      {"an empty file", writes(""), "a concurrent export file is missing"},
  };
  for (const Case &c : cases) {
    // A fresh directory per case, so files left by an earlier case cannot pass for this one's.
    store::TempDir dir;
    FakeHost host;
    host.print = c.print;
    EXPECT_EQ(detail(pdf_concurrent_step(host, dir.path())), c.detail) << c.name;
  }
}

} // namespace
} // namespace tobrek::app::selftest
