// A writer killed in the middle of its transactions loses nothing it had
// committed, and leaves a file that passes the engine's integrity check.
#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/db.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::store {
namespace {

constexpr int rows_per_transaction = 3;

// Runs in the child: commits transactions one after another and reports each
// number on the pipe only once its COMMIT has returned.
[[noreturn]] void writer(const std::filesystem::path &path, int report_fd) {
  auto conn = open_workspace_connection(path);
  if (!conn)
    _exit(2);
  for (std::int64_t n = 1;; ++n) {
    auto tx = Transaction::begin(*conn);
    if (!tx)
      _exit(3);
    for (int k = 0; k < rows_per_transaction; ++k) {
      auto stmt = conn->cached("INSERT INTO customers (name, notes) VALUES (?1, ?2)");
      if (!stmt)
        _exit(4);
      if (!(*stmt)->bind(1, fmt::format("t{}", n)).bind(2, std::string(512, 'x')).run())
        _exit(5);
    }
    if (!tx->commit())
      _exit(6);
    if (write(report_fd, &n, sizeof n) != sizeof n)
      _exit(7);
  }
}

TEST(CrashSafety, KilledWriterKeepsEveryCommittedRow) {
  const testdata::FreshWorkspace ws;
  const auto &path = ws.file();

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    writer(path, fds[1]);
  }
  close(fds[1]);

  std::int64_t last_committed = 0;
  std::int64_t n = 0;
  while (read(fds[0], &n, sizeof n) == sizeof n) {
    last_committed = n;
    if (n == 300)
      kill(child, SIGKILL); // mid-run: it is already in its next transaction
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own with " << WEXITSTATUS(status);
  ASSERT_GE(last_committed, 300);

  auto conn = open_workspace_connection(path);
  ASSERT_TRUE(conn.has_value()) << fmt_app_error(conn.error());
  auto check = conn->prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check->step().value_or(false));
  EXPECT_EQ(check->column_text(0), "ok");

  // Every reported transaction is there whole; nothing is half-written.
  auto committed =
      conn->prepare("SELECT count(*) FROM customers WHERE CAST(substr(name, 2) AS INTEGER) <= ?1");
  committed->bind(1, last_committed);
  ASSERT_TRUE(committed->step().value_or(false));
  EXPECT_EQ(committed->column_int(0), last_committed * rows_per_transaction);
  auto total = conn->query_int("SELECT count(*) FROM customers");
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(*total % rows_per_transaction, 0);
  EXPECT_LE(*total, (last_committed + 1) * rows_per_transaction);
}

} // namespace
} // namespace tobrek::app::store
