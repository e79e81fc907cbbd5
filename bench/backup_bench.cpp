// An automatic backup and a restore of a workspace of about 200 MB: the
// backup's copy through the engine and its retention, and the restore's
// seven steps at start (digests, check, safety copy, copy, swap, upgrade
// and counters). Each runs a few times on the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "backup/auto_backup.hpp"
#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

namespace {

using namespace tobrek::app;
namespace fs = std::filesystem;

constexpr int rows = 50'000; // each with 4,000 bytes of notes: about 200 MB

// A data folder whose workspace holds about 200 MB.
struct Workspace {
  store::TempDir dir;
  fs::path data = dir / "data";
  store::FixedClock clock{std::chrono::sys_days(std::chrono::year(2025) / 1 / 1), 0};
  std::optional<store::Db> db;

  Workspace() {
    auto opened = backup::open_workspace_db(data / std::string(store::workspace_file_name), clock);
    auto guard = store::lock_db(opened.value());
    (void)guard->conn()
        .exec(fmt::format("BEGIN; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < {}) INSERT INTO customers (name, notes) SELECT 'c' || i, "
                          "hex(randomblob(2000)) FROM c; COMMIT",
                          rows))
        .value();
    db.emplace(std::move(*opened));
  }
  std::uint64_t bytes() const {
    return fs::file_size(data / std::string(store::workspace_file_name));
  }
};

void automatic_backup(benchmark::State &state) {
  Workspace ws;
  for (auto _ : state) {
    // A day later each time, so a backup is due.
    ws.clock.advance(std::chrono::hours(25));
    auto cycle = backup::auto_backup_cycle(*ws.db, ws.clock);
    if (!cycle.attempted || cycle.error)
      state.SkipWithError(cycle.error.value_or("no backup was due").c_str());
  }
  state.counters["workspace_MB"] = static_cast<double>(ws.bytes()) / 1e6;
}
BENCHMARK(automatic_backup)->Iterations(3)->Unit(benchmark::kSecond);

void restore_at_start(benchmark::State &state) {
  Workspace ws;
  const auto backup = backup::write_backup(*ws.db, backup::routine_prefix, "20250101-000000");
  ws.db.reset(); // the restore runs before the program opens its database
  for (auto _ : state) {
    state.PauseTiming();
    if (!backup::schedule_restore(ws.data, backup.value()))
      state.SkipWithError("the restore could not be scheduled");
    state.ResumeTiming();
    auto applied = backup::apply_pending_restore(ws.data, ws.clock);
    if (!applied || !*applied)
      state.SkipWithError("the restore was not applied");
    state.PauseTiming();
    // The safety copies of earlier rounds would only fill the disk.
    const auto files = backup::list_backup_files(ws.data / "backups").value();
    for (const auto &file : files)
      if (file.safety)
        backup::remove_backup_file(file.path);
    ws.clock.advance(std::chrono::seconds(1));
    state.ResumeTiming();
  }
  state.counters["workspace_MB"] = static_cast<double>(ws.bytes()) / 1e6;
}
BENCHMARK(restore_at_start)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
