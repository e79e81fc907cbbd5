// The diagnostic report as the running program saves it: the page's logged
// errors, the report of a crash before this start and the program's own
// description, and none of the windows' secrets; its dialog in the page's
// language.
#include "diag/crash.hpp"
#include "diag/testdata/zip_entries.hpp"
#include "shell/testdata/running_shell.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace tobrek::app::shell {
namespace {

using testing::RunningProgram;

// A process of this data folder that died by a fault before this start.
void crash_on(const std::filesystem::path &logs) {
  const pid_t child = ::fork();
  if (child == 0) {
    diag::install_crash_reports(logs, diag::diagnostic_header("0.1.0", "0", "1", "x", 6));
    ::raise(SIGSEGV);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
}

TEST(DiagSaveReport, HoldsTheLoggedErrorsTheEarlierCrashAndTheHeaderButNoToken) {
  RunningProgram program;
  crash_on(program.paths.logs);
  ASSERT_TRUE(program.up());
  // A page error that quotes what the page sees of its call, token aside.
  ASSERT_EQ(program
                .call("log_client_error",
                      R"({"source":"unhandledrejection","text":"Error: refused\n  at invoke"})")
                .body,
            "true");
  // The save dialog speaks the language the page keeps in its prefs.
  ASSERT_EQ(program.call("kv_set", R"({"key":"prefs","value":"{\"lang\":\"ar\"}"})").status, 200);
  const auto target = program.paths.data / "report.zip";
  program.dialogs->queue_file(target);
  ASSERT_EQ(program.call("diag_save_report", "").body, "true");
  EXPECT_EQ(program.dialogs->asked().back(), "save: ar [tobrek-diagnostic-20250301-081530.zip]");

  std::ifstream in(target, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto entries = diag::testing::entries_of(bytes.str());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "versions.txt");
  EXPECT_TRUE(
      std::regex_match(entries[0].bytes, std::regex("Tobrek Cut 0\\.1\\.0\ncommit [0-9a-f]{10}\n"
                                                    "Chromium [^\n]+\nLinux [^\n]+\nschema 6\n")))
      << entries[0].bytes;
  EXPECT_EQ(entries[1].name, "logs/app.log");
  EXPECT_EQ(entries[1].bytes,
            "2025-03-01 08:15:30 client unhandledrejection Error: refused\n    at invoke\n");
  EXPECT_TRUE(entries[2].name.starts_with("logs/crash-")) << entries[2].name;
  EXPECT_EQ(entries[2].bytes, "panic: fatal signal SIGSEGV (invalid memory access)\nat unknown\n" +
                                  diag::diagnostic_header("0.1.0", "0", "1", "x", 6));
  for (const char *label : {"main", "print-1", "printer"}) {
    const std::string &token = program.shell().token(label);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(bytes.str().find(token), std::string::npos) << label;
    for (const auto &entry : entries)
      EXPECT_EQ(entry.bytes.find(token), std::string::npos) << label << " in " << entry.name;
  }
}

} // namespace
} // namespace tobrek::app::shell
