// A restore killed at every step, and at random points from its copy on,
// then started again: it either finishes or, while the workspace file is
// still the old one, is given up; either way the workspace passes the
// integrity check, nothing committed is lost, and no counter goes back.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "store/kv.hpp"
#include "store/temp_dir.hpp"
#include "testdata/faults.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int backup_rows = 1000;  // customers in the backup
constexpr int current_rows = 1080; // customers of the current workspace
constexpr int wal_rows = 40;       // of them, committed but still in its journal only

std::int64_t query(store::Connection &conn, const std::string &sql) {
  auto value = conn.query_int(sql);
  EXPECT_TRUE(value.has_value()) << sql;
  return value.value_or(-1);
}

void fill(store::Connection &conn, int from, int to) {
  ASSERT_TRUE(conn.exec(fmt::format("WITH RECURSIVE c(i) AS (SELECT {} UNION ALL SELECT i + 1 FROM "
                                    "c WHERE i < {}) INSERT INTO customers (id, name, notes) "
                                    "SELECT i, 'c' || i, hex(randomblob(800)) FROM c",
                                    from, to))
                  .has_value());
}

void put(store::Connection &conn, const std::string &key, const std::string &value) {
  ASSERT_TRUE(store::kv_put(conn, key, value, "2025-01-01T00:00:00+00:00").has_value());
}

// A data folder at the start of a restore: a workspace left by a program
// that was killed (its last rows still in the journal), and a backup taken
// before those rows, with counters of its own.
class Scene {
public:
  void make() {
    testdata::FreshWorkspace ws;
    {
      auto conn = ws.open();
      fill(conn, 1, backup_rows);
      put(conn, "devis:seq:2024", "12");
      put(conn, "devis:seq:2025", "5");
    }
    {
      auto db = open_workspace_db(ws.file(), ws.clock);
      ASSERT_TRUE(db.has_value());
      auto path = write_backup(*db, routine_prefix, "20250101-000000");
      ASSERT_TRUE(path.has_value());
      backup_name_ = path->filename().string();
    }
    {
      auto conn = ws.open();
      fill(conn, backup_rows + 1, current_rows - wal_rows);
      put(conn, "devis:seq:2024", "3");
      put(conn, "devis:seq:2025", "9");
      ASSERT_TRUE(conn.exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('plans', 77)"));
    }
    // The last rows are committed by a program killed before it closed.
    const auto end = testdata::killed_after(microseconds(0), [&](const auto &started) {
      auto conn = ws.open();
      conn.exec("PRAGMA wal_autocheckpoint = 0");
      fill(conn, current_rows - wal_rows + 1, current_rows);
      started();
      ::pause();
      return 0;
    });
    ASSERT_TRUE(end.killed());
    ASSERT_TRUE(fs::exists(ws.file().string() + "-wal"));
    fs::copy(ws.data(), template_ / "data", fs::copy_options::recursive);
  }

  // A fresh copy of the scene with the restore scheduled.
  fs::path fresh(const fs::path &where) const {
    fs::copy(template_ / "data", where, fs::copy_options::recursive);
    EXPECT_TRUE(schedule_restore(where, where / "backups" / backup_name_).has_value());
    return where;
  }
  const std::string &backup_name() const { return backup_name_; }

private:
  store::TempDir template_;
  std::string backup_name_;
};

const store::FixedClock clock_at(sys_days(year(2025) / 3 / 1) + hours(9), 0);

enum class Outcome { restored, given_up, unfinished };

// The next start, as start-up settles it.
Outcome start_again(const fs::path &data) {
  auto applied = apply_pending_restore(data, clock_at);
  if (applied)
    return Outcome::restored;
  const auto paths = restore_paths(data);
  if (restore_unfinished(paths))
    return Outcome::unfinished;
  give_up_restore(paths, stderr);
  return Outcome::given_up;
}

::testing::AssertionResult sound(const fs::path &file) {
  auto conn = store::Connection::open(file.string(), SQLITE_OPEN_READONLY);
  if (!conn)
    return ::testing::AssertionFailure() << file << " does not open";
  auto check = conn->prepare("PRAGMA integrity_check");
  if (!check || !check->step().value_or(false) || check->column_text(0) != "ok")
    return ::testing::AssertionFailure() << file << " fails the integrity check";
  return ::testing::AssertionSuccess();
}

// What every outcome must leave: a sound workspace holding either the
// backup's rows or every committed row of the old one, counters at least
// the old ones, no restore file, and only sound listed backups, one of them
// a safety copy of the old workspace whenever it was replaced.
void expect_settled(const fs::path &data, Outcome outcome, const std::string &where) {
  SCOPED_TRACE(where);
  const auto paths = restore_paths(data);
  ASSERT_NE(outcome, Outcome::unfinished);
  for (const auto &file : {paths.pending, paths.state, paths.restore_copy})
    EXPECT_FALSE(fs::exists(file)) << file;
  ASSERT_TRUE(sound(paths.workspace));
  auto conn = store::open_workspace_connection(paths.workspace);
  ASSERT_TRUE(conn.has_value());
  const auto rows = query(*conn, "SELECT count(*) FROM customers");
  EXPECT_EQ(rows, outcome == Outcome::restored ? backup_rows : current_rows);
  EXPECT_GE(query(*conn, "SELECT seq FROM sqlite_sequence WHERE name = 'customers'"), current_rows);
  EXPECT_EQ(query(*conn, "SELECT seq FROM sqlite_sequence WHERE name = 'plans'"), 77);
  EXPECT_EQ(query(*conn, "SELECT value FROM kv WHERE key = 'devis:seq:2025'"), 9);
  EXPECT_EQ(query(*conn, "SELECT value FROM kv WHERE key = 'devis:seq:2024'"),
            outcome == Outcome::restored ? 12 : 3);
  auto files = list_backup_files(data / "backups");
  ASSERT_TRUE(files.has_value());
  bool kept = false;
  for (const auto &file : *files) {
    ASSERT_TRUE(sound(file.path)) << file.name;
    if (!file.safety)
      continue;
    auto copy = store::Connection::open(file.path.string(), SQLITE_OPEN_READONLY);
    kept = kept || (copy && query(*copy, "SELECT count(*) FROM customers") == current_rows);
  }
  if (outcome == Outcome::restored) {
    EXPECT_TRUE(kept) << "no safety copy holds every row of the replaced workspace";
  }
}

class RestoreCrash : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scene_ = new Scene();
    scene_->make();
  }
  static void TearDownTestSuite() {
    delete scene_;
    scene_ = nullptr;
  }
  static Scene *scene_;
};
Scene *RestoreCrash::scene_ = nullptr;

// Runs the restore in a child killed where `kill_at` says, then starts again
// with the backup still there, or gone (only its first and copy steps need
// it: before the copy is made the restore must be given up).
TEST_F(RestoreCrash, KilledAtEveryStepFinishesOrGivesUp) {
  struct Point {
    int step;
    bool done; // killed once the step's work is done, before its record
  };
  std::vector<Point> points;
  for (int step = 1; step <= 7; ++step)
    for (bool done : {false, true})
      points.push_back({step, done});
  for (const auto &point : points) {
    for (bool backup_gone : {false, true}) {
      store::TempDir dir;
      const fs::path data = scene_->fresh(dir / "data");
      const auto end = testdata::killed_after(microseconds(0), [&](const auto &) {
        (void)apply_pending_restore(data, clock_at, [&](int step, bool done) {
          if (step == point.step && done == point.done)
            ::raise(SIGKILL);
        });
        return 0;
      });
      const auto where =
          fmt::format("killed {} step {}, backup {}", point.done ? "after" : "before", point.step,
                      backup_gone ? "gone" : "there");
      ASSERT_TRUE(end.killed()) << where;
      if (backup_gone)
        fs::remove(data / "backups" / scene_->backup_name());
      const int recorded = [&] {
        auto text = std::ifstream(restore_paths(data).state);
        std::string s((std::istreambuf_iterator<char>(text)), {});
        auto state = read_restore_state(s);
        return state ? int(state->step) : 0;
      }();
      const Outcome outcome = start_again(data);
      // Without its source a restore can only be finished past the copy.
      const bool can_finish = !backup_gone || recorded >= 4 || point.step == 7;
      EXPECT_EQ(outcome, can_finish ? Outcome::restored : Outcome::given_up) << where;
      expect_settled(data, outcome, where);
    }
  }
}

TEST_F(RestoreCrash, KilledAtRandomPointsFromTheCopyOnFinishes) {
  // How long the steps from the copy on take, once.
  microseconds span{0};
  {
    store::TempDir dir;
    const fs::path data = scene_->fresh(dir / "data");
    steady_clock::time_point began;
    ASSERT_TRUE(apply_pending_restore(data, clock_at, [&](int step, bool done) {
      if (step == 4 && !done)
        began = steady_clock::now();
    }));
    span = duration_cast<microseconds>(steady_clock::now() - began);
  }
  // Kills spread from the copy to the end, until twenty have landed: the
  // window narrows after a restore that finished first and widens after a
  // kill, so a machine slower or faster than the first run still sees most
  // rounds killed.
  std::mt19937 random(47);
  int killed = 0;
  auto window = span * 6 / 5;
  for (int round = 0; killed < 20 && round < 100; ++round) {
    store::TempDir dir;
    const fs::path data = scene_->fresh(dir / "data");
    const auto delay =
        microseconds(std::uniform_int_distribution<std::int64_t>(0, window.count())(random));
    const auto end = testdata::killed_after(delay, [&](const auto &started) {
      (void)apply_pending_restore(data, clock_at, [&](int step, bool done) {
        if (step == 4 && !done)
          started();
      });
      return 0;
    });
    ASSERT_TRUE(end.killed() || end.exited(0)) << "round " << round;
    killed += end.killed();
    window = end.killed() ? window * 21 / 20 : std::max(window * 4 / 5, microseconds(50));
    expect_settled(data, start_again(data), fmt::format("round {}, {} µs", round, delay.count()));
  }
  EXPECT_GE(killed, 20);
}

} // namespace
} // namespace tobrek::app::backup
