/*
 * These tests check the diagnostic report archive. It should hold the header and the selected log
 * files in byte order of their names, each one deflated and dated 1980-01-01. An unreadable log or
 * an unwritable target should fail with the system's io error text. Each test builds its data
 * folder in a TempDir and reads the archive back through entries_of, so each comparison covers
 * name, bytes, method, DOS time and DOS date together.
 */
#include "diag/report.hpp"

#include "diag/crash.hpp"
#include "diag/testdata/zip_entries.hpp"
#include "store/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace tobrek::app::diag {
namespace {

namespace fs = std::filesystem;
using testing::entries_of;
using testing::Entry;

const std::string report_header = diagnostic_header("0.1.0", "0123456789", "120.0", "Debian 12", 6);

// Every entry the report writes must compare equal to this, because Entry's equality also checks
// method, time and date.
Entry deflated(std::string name, std::string bytes) {
  // 1980-01-01 00:00:00: date (0 << 9) | (1 << 5) | 1, time 0.
  return Entry{std::move(name), std::move(bytes), ZIP_CM_DEFLATE, 0, 0x21};
}

TEST(DiagnosticReport, HoldsTheHeaderAndTheLogsOnlyInNameOrder) {
  store::TempDir data;
  const fs::path logs = data / "logs";
  // The folder begins with "crash-" but ends with ".d", not ".txt", so it stays out of the
  // archive.
  fs::create_directories(logs / "crash-folder.txt.d");
  const std::string crash = "crash-20250301-081530-7-99.txt";
  const std::pair<const char *, std::string> files[] = {
      {"app.log.1", "older\n"},
      {"notes.txt", "left out"},
      {"app.log", std::string(70'000, 'x') + "\n"},
      {"crash-20250301-081530-7-99.txt", "panic: x\n"},
      {"crash-report.log", "left out"},
      {"app.log.old", "taken: it begins with app.log"},
      {"crash-20250301-081530-12-99.txt.3.tmp", "a report being written"},
  };
  for (const auto &[name, bytes] : files)
    std::ofstream(logs / name, std::ios::binary) << bytes;
  // What else the data folder holds never goes in.
  fs::create_directories(data / "browser" / "Default");
  std::ofstream(data / "browser" / "Default" / "Cookies") << "secret";
  std::ofstream(data / "tobrek-workspace.sqlite") << "workspace";

  const fs::path target = data / "report.zip";
  ASSERT_TRUE(save_diagnostic_report(target, report_header, logs));
  std::ifstream in(target, std::ios::binary);
  std::stringstream archive;
  archive << in.rdbuf();
  // The expected order is byte order. "app.log" sorts before its longer names, "app.log.1" sorts
  // before "app.log.old" ('1' is 0x31, 'o' is 0x6F), and "app" sorts before "crash".
  EXPECT_EQ(entries_of(archive.str()),
            (std::vector<Entry>{deflated("versions.txt", report_header),
                                deflated("logs/app.log", files[2].second),
                                deflated("logs/app.log.1", "older\n"),
                                deflated("logs/app.log.old", files[5].second),
                                deflated("logs/" + crash, "panic: x\n")}));
  EXPECT_LT(archive.str().size(), 10'000u) << "the log is compressed";
}

// A missing logs folder is not an error: the archive still carries the header entry.
TEST(DiagnosticReport, WithoutALogsFolderHoldsTheHeaderAlone) {
  store::TempDir data;
  auto archive = diagnostic_archive(report_header, data / "logs");
  ASSERT_TRUE(archive);
  EXPECT_EQ(entries_of(*archive), std::vector<Entry>{deflated("versions.txt", report_header)});
}

TEST(DiagnosticReport, FailsWithTheSystemsWordWhenAFileCannotBeReadOrWritten) {
  store::TempDir data;
  // A directory named "app.log.d" matches the "app.log" prefix, so it is selected, and reading it
  // fails.
  fs::create_directories(data / "logs" / "app.log.d");
  auto unreadable = diagnostic_archive(report_header, data / "logs");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(store::fmt_app_error(unreadable.error()), "io error: Is a directory");

  // With the folder gone, the logs are empty, so the second call can fail only at the write,
  // because the "missing" parent does not exist.
  fs::remove(data / "logs" / "app.log.d");
  auto unwritable =
      save_diagnostic_report(data / "missing" / "report.zip", report_header, data / "logs");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(store::fmt_app_error(unwritable.error()), "io error: No such file or directory");
}

} // namespace
} // namespace tobrek::app::diag
