// The restore's files and decisions that a whole run does not show: the
// progress record, a notice that cannot be written, an unreadable current
// file kept whole with its journal, when a failed restore is given up or
// left for the next start, and the language of the message.
#include "backup/restore.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "store/kv.hpp"
#include "store/temp_dir.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::backup {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RestoreFiles, ProgressRecordReadsBackAndRefusesOthers) {
  RestoreState state{4, {{{"customers", 12}, {"plans", -1}}, {{"devis:seq:2025", 9}}}};
  const std::string text = write_restore_state(state);
  EXPECT_EQ(
      text,
      R"({"step":4,"counters":{"seq":{"customers":12,"plans":-1},"kv":{"devis:seq:2025":9}}})");
  EXPECT_EQ(read_restore_state(text).value(), state);
  for (const char *bad : {"", "{", R"({"step":4})", R"({"step":7,"counters":{"seq":{},"kv":{}}})",
                          R"({"step":1.5,"counters":{"seq":{},"kv":{}}})",
                          R"({"step":1,"step":2,"counters":{"seq":{},"kv":{}}})",
                          R"({"step":1,"counters":{"seq":{},"kv":{}}} x)"})
    EXPECT_FALSE(read_restore_state(bad).has_value()) << bad;
  EXPECT_EQ(read_marker(R"({"sha256":"ab","source":"/b","other":1})").value(),
            (Marker{"/b", "ab"}));
  EXPECT_FALSE(read_marker(R"({"source":"/b"})").has_value());
}

// A backup of the fresh workspace, its database closed again.
fs::path backup_of(const testdata::FreshWorkspace &ws) {
  auto db = open_workspace_db(ws.file(), ws.clock);
  EXPECT_TRUE(db.has_value());
  auto backup = db ? write_backup(*db, routine_prefix, "20250101-000000")
                   : std::unexpected(AppError::other("no database"));
  EXPECT_TRUE(backup.has_value());
  return backup.value_or(fs::path());
}

// A restore the user is told has failed never runs at the next start.
TEST(RestoreSchedule, ANoticeThatCannotBeWrittenLeavesNoMarker) {
  testdata::FreshWorkspace ws;
  const auto backup = backup_of(ws);
  const auto paths = restore_paths(ws.data());
  fs::create_directory(paths.notice); // a folder where the notice would go
  auto scheduled = schedule_restore_task(ws.data(), backup, backup.filename().string());
  ASSERT_FALSE(scheduled.has_value());
  EXPECT_EQ(scheduled.error().kind(), store::AppErrorKind::Io);
  EXPECT_FALSE(fs::exists(paths.pending));
  EXPECT_EQ(apply_pending_restore(ws.data(), ws.clock).value(), false);
}

// A current file the engine cannot read is copied byte for byte, with the
// journal beside it, before it is replaced.
TEST(RestoreRun, AnUnreadableWorkspaceIsKeptWholeWithItsJournal) {
  testdata::FreshWorkspace ws;
  const auto backup = backup_of(ws);
  std::ofstream(ws.file(), std::ios::binary | std::ios::trunc) << "not a database any more";
  std::ofstream(ws.file().string() + "-wal", std::ios::binary) << "journal pages";
  ASSERT_TRUE(schedule_restore(ws.data(), backup).has_value());
  ASSERT_EQ(apply_pending_restore(ws.data(), ws.clock).value(), true);

  auto files = list_backup_files(ws.data() / "backups");
  ASSERT_TRUE(files.has_value());
  const auto safety = std::ranges::find_if(*files, [](const auto &f) { return f.safety; });
  ASSERT_NE(safety, files->end());
  EXPECT_EQ(read(safety->path), "not a database any more");
  EXPECT_EQ(read(safety->path.string() + "-wal"), "journal pages");
  EXPECT_TRUE(store::open_workspace_connection(ws.file()).has_value());
}

TEST(RestoreOutcome, GivenUpOnlyWhileTheWorkspaceCannotHaveBeenReplaced) {
  struct Case {
    const char *state; // null: no progress file
    bool copy_there;
    bool unfinished;
  };
  const Case cases[] = {
      {nullptr, false, false},
      {"not json", false, false},
      {R"({"step":3,"counters":{"seq":{},"kv":{}}})", true, false},
      {R"({"step":4,"counters":{"seq":{},"kv":{}}})", true, false},
      {R"({"step":4,"counters":{"seq":{},"kv":{}}})", false, true},
      {R"({"step":5,"counters":{"seq":{},"kv":{}}})", true, true},
      {R"({"step":6,"counters":{"seq":{},"kv":{}}})", false, true},
  };
  for (const auto &c : cases) {
    store::TempDir dir;
    const auto paths = restore_paths(dir.path());
    std::ofstream(paths.pending) << "{}";
    if (c.state)
      std::ofstream(paths.state) << c.state;
    if (c.copy_there)
      std::ofstream(paths.restore_copy) << "copy";
    EXPECT_EQ(restore_unfinished(paths), c.unfinished)
        << (c.state ? c.state : "none") << c.copy_there;
    if (c.unfinished)
      continue;
    give_up_restore(paths, stderr);
    for (const auto &file : {paths.pending, paths.state, paths.restore_copy})
      EXPECT_FALSE(fs::exists(file)) << file;
  }
}

TEST(RestoreOutcome, MessageInTheWorkspacesLanguage) {
  struct Case {
    const char *prefs; // null: no row
    store::Lang lang;
  };
  const Case cases[] = {{R"({"lang":"ar"})", store::Lang::ar},
                        {R"({"lang":"en"})", store::Lang::en},
                        {R"({"lang":"AR"})", store::Lang::fr},
                        {R"({"lang":"fr"})", store::Lang::fr},
                        {"not json", store::Lang::fr},
                        {R"({"lang":1})", store::Lang::fr},
                        {nullptr, store::Lang::fr}};
  for (const auto &c : cases) {
    testdata::FreshWorkspace ws;
    if (c.prefs) {
      auto conn = ws.open();
      ASSERT_TRUE(store::kv_put(conn, "prefs", c.prefs, "2025-01-01T00:00:00+00:00"));
    }
    EXPECT_EQ(workspace_language(ws.file()), c.lang) << (c.prefs ? c.prefs : "none");
  }
  EXPECT_EQ(workspace_language("/nowhere/tobrek-workspace.sqlite"), store::Lang::fr);
  EXPECT_EQ(unfinished_restore_message(store::Lang::en),
            "The restore is not finished. Close Tobrek Cut and open it again: it will continue "
            "where it stopped.");
}

} // namespace
} // namespace tobrek::app::backup
