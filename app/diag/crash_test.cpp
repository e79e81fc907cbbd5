// Crash reports from real children: each test forks, the child puts the
// hook in place and then fails as the program can (a fault, a kill from
// outside, an uncaught exception, a contained internal failure), and the
// parent reads what the child left and how it ended.
#include "diag/crash.hpp"

#include "platform/failure.hpp"
#include "platform/tasks.hpp"

#include "store/temp_dir.hpp"
#include "store/time.hpp"
#include "testdata/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tobrek::app::diag {
namespace {

namespace fs = std::filesystem;

const std::string header =
    diagnostic_header("0.1.0", "0123456789", "unknown", "Debian GNU/Linux 12 (bookworm)", 6);

using tobrek::app::testdata::file_bytes;

std::vector<fs::path> files_in(const fs::path &folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    found.push_back(it->path());
  return found;
}

// How a child ended: its wait status.
struct Child {
  pid_t pid = -1;
  int status = 0;
  bool signalled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs `body` in a child after `before` (the hooks that were there first)
// and the crash hook with `logs`. `kill_with`, when set, is sent by the
// parent once the child says it is ready.
Child run_child(
    const fs::path &logs, std::function<void()> body, std::function<void()> before = [] {},
    int kill_with = 0) {
  int ready[2];
  if (::pipe(ready) != 0)
    return {};
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(ready[0]);
    before();
    install_crash_reports(logs, header);
    (void)!::write(ready[1], "r", 1);
    body();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  const bool said = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (said && kill_with != 0)
    ::kill(child.pid, kill_with);
  ::waitpid(child.pid, &child.status, 0);
  return child;
}

void wait_forever() {
  for (;;)
    ::pause();
}

// Recurses until the thread's stack is gone; the frame's buffer keeps the
// compiler from turning it into a loop.
[[gnu::noinline]] int overflow_the_stack(int depth) {
  if (depth <= 0)
    return 0;
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return overflow_the_stack(depth + 1) + frame[0];
}

TEST(DiagnosticHeader, FiveLinesNamingTheBuildAndTheSystem) {
  EXPECT_EQ(diagnostic_header("0.1.0", "abcdef0123", "120.0.6099.224", "unknown", 6),
            "Tobrek Cut 0.1.0\ncommit abcdef0123\nChromium 120.0.6099.224\nLinux unknown\n"
            "schema 6\n");
}

TEST(CrashReportName, MillisecondsWithoutLeadingZeros) {
  EXPECT_EQ(crash_report_name("20250301-081530", 7, 4321), "crash-20250301-081530-7-4321.txt");
  EXPECT_EQ(crash_report_name("20250301-081530", 0, 1), "crash-20250301-081530-0-1.txt");
  EXPECT_EQ(crash_report_name("20250301-081530", 999, 1), "crash-20250301-081530-999-1.txt");
}

// Each way a process can die writes one report with what killed it, and
// the process still ends as it would have.
TEST(CrashReport, EveryFatalEndWritesOneReport) {
  const struct {
    const char *what;
    std::function<void()> body;
    int kill_with;
    int ends_by;
    std::string report_starts;
  } cases[] = {
      {"a fault",
       [] {
         volatile int *nowhere = nullptr;
         *nowhere = 1;
       },
       0, SIGSEGV, "panic: fatal signal SIGSEGV (invalid memory access)\nat unknown\n"},
      {"killed from outside", wait_forever, SIGBUS, SIGBUS,
       "panic: fatal signal SIGBUS (bus error)\nat unknown\n"},
      {"an exception nobody catches, on a thread of its own",
       [] {
         platform::install_terminate_handler();
         std::thread([] { throw std::runtime_error("plan snapshot unreadable: 42"); }).join();
       },
       0, SIGABRT, "panic: plan snapshot unreadable: 42\nat unknown\n"},
      {"an abort", [] { std::abort(); }, 0, SIGABRT,
       "panic: fatal signal SIGABRT (abort)\nat unknown\n"},
      {"a stack overflow on a pool thread",
       [] {
         platform::ThreadPool pool("worker", 1);
         pool.post([] { overflow_the_stack(1); });
         wait_forever();
       },
       0, SIGSEGV, "panic: fatal signal SIGSEGV (invalid memory access)\nat unknown\n"},
      {"a stack overflow on a thread of its own",
       [] {
         std::thread([] {
           platform::begin_thread("deep");
           overflow_the_stack(1);
         }).join();
       },
       0, SIGSEGV, "panic: fatal signal SIGSEGV (invalid memory access)\nat unknown\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    store::TempDir dir;
    const fs::path logs = dir / "data" / "logs";
    const std::string before =
        store::format_local(store::system_clock(), store::system_clock().now(), "%Y%m%d-%H%M%S");
    const Child child = run_child(
        logs, c.body, [] {}, c.kill_with);
    const std::string after =
        store::format_local(store::system_clock(), store::system_clock().now(), "%Y%m%d-%H%M%S");
    EXPECT_TRUE(child.signalled(c.ends_by)) << "status " << child.status;
    const auto reports = files_in(logs);
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(name, m, std::regex(R"(crash-(\d{8}-\d{6})-(0|[1-9]\d{0,2})-(\d+)\.txt)")))
        << name;
    EXPECT_GE(m[1].str(), before);
    EXPECT_LE(m[1].str(), after);
    EXPECT_EQ(m[3].str(), std::to_string(child.pid));
    EXPECT_EQ(file_bytes(reports[0]), c.report_starts + header);
  }
}

TEST(CrashReport, AContainedFailureLeavesAReportWithItsPlace) {
  store::TempDir dir;
  const Child child = run_child(dir / "logs", [] {
    try {
      platform::raise_failure("optimiser state broken: 3 bars");
    } catch (const platform::InternalFailure &) {
      ::_exit(3); // contained: the program goes on
    }
  });
  EXPECT_TRUE(child.exited(3));
  const auto reports = files_in(dir / "logs");
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = file_bytes(reports[0]);
  EXPECT_TRUE(std::regex_match(report, std::regex("panic: optimiser state broken: 3 bars\n"
                                                  "at .*crash_test\\.cpp:\\d+:\\d+\n"
                                                  "Tobrek Cut 0\\.1\\.0\n(.|\n)*")))
      << report;
}

// The hooks that were there before still run after the report: a signal
// handler of the process and the failure hook.
TEST(CrashReport, ChainsToThePreviousHooks) {
  store::TempDir dir;
  static fs::path marker;
  marker = dir / "previous-ran";
  const Child by_signal = run_child(
      dir / "logs", [] { ::raise(SIGSEGV); },
      [] {
        struct sigaction previous {};
        previous.sa_handler = [](int) {
          const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
          ::close(fd);
          ::_exit(7);
        };
        ::sigaction(SIGSEGV, &previous, nullptr);
      });
  EXPECT_TRUE(by_signal.exited(7)) << "status " << by_signal.status;
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(files_in(dir / "logs").size(), 1u);

  store::TempDir other;
  marker = other / "previous-hook-ran";
  const Child by_failure = run_child(
      other / "logs",
      [] {
        platform::install_terminate_handler();
        std::thread([] { throw std::logic_error("escaped"); }).join();
      },
      [] {
        platform::replace_failure_hook(
            [](const platform::Failure &f) { std::ofstream(marker) << f.message; });
      });
  EXPECT_TRUE(by_failure.signalled(SIGABRT));
  EXPECT_EQ(file_bytes(marker), "escaped");
  EXPECT_EQ(files_in(other / "logs").size(), 1u);
}

TEST(CrashReport, AnUnwritableFolderLeavesNoReportAndTheFailureGoesOn) {
  store::TempDir dir;
  std::ofstream(dir / "data") << "a file where the data folder should be";
  const Child child = run_child(dir / "data" / "logs", [] { ::raise(SIGFPE); });
  EXPECT_TRUE(child.signalled(SIGFPE));
  EXPECT_EQ(files_in(dir.path()).size(), 1u);
}

} // namespace
} // namespace tobrek::app::diag
