/*
 * Schedules a workspace restore and carries it out at the next start as a resumable procedure.
 * schedule_restore checks the backup and writes restore-pending.json with the file's path and
 * SHA-256. apply_pending_restore then runs Restore's steps: verify, safety copy, save counters,
 * copy, swap, migrate and raise counters, clean up. After each of steps 1 to 6 it writes the step
 * number to restore-state.json, so an interrupted run resumes after the last recorded step. JSON
 * files are replaced atomically through a temporary file, fsync and rename. restore_unfinished and
 * give_up_restore let the caller decide what to do when a run stops partway.
 */
#include "backup/restore.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>

#include "backup/backup.hpp"
#include "base/utf8.hpp"
#include "store/kv.hpp"
#include "store/schema.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::app::backup {

namespace fs = std::filesystem;
using store::Connection;

namespace {

// The default argument is evaluated at each call, so errno is read at the moment of failure unless
// a saved value is passed in.
AppError errno_error(int error = errno) { return AppError::io(error, std::strerror(error)); }

bool present(const fs::path &path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// The engine's primary code says the file is not a database or is damaged.
bool unreadable_file(const AppError &error) {
  const auto *db = error.db_error();
  if (!db)
    return false;
  // SQLite extended result codes keep the primary code in their low 8 bits. Masking makes extended
  // forms of CORRUPT and NOTADB match too.
  const int primary = db->code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A decimal 64-bit integer with an optional sign, nothing else.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  // from_chars does not accept a leading '+', so it is removed first. "+42" gives 42. "", "+", "4
  // 2" and out-of-range values give nullopt because of the error or the leftover text.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Feeds the file to `take` in 8192-byte chunks, retrying interrupted reads.
template <class F> std::expected<void, AppError> read_chunks(const fs::path &path, F &&take) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(errno_error());
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // errno is copied before close() so that closing cannot replace the read error being reported.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_error(error));
    }
    if (n == 0)
      break;
    // The view points into the stack buffer and is only valid during this call, so take must copy
    // what it keeps.
    take(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return {};
}

std::expected<std::string, AppError> read_whole(const fs::path &path) {
  std::string text;
  TOBREK_TRY(read_chunks(path, [&](std::string_view chunk) { text.append(chunk); }));
  return text;
}

// Fsyncing the directory makes a preceding rename or create durable. Failures are ignored because
// callers have already finished the data write.
void sync_folder(const fs::path &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

// Runs the query over every row when the table exists.
template <class F>
std::expected<void, AppError> each_row_if_table(Connection &conn, std::string_view table,
                                                std::string_view sql, F &&take) {
  auto exists = table_exists(conn, table);
  TOBREK_TRY(exists);
  // A missing table counts as no rows, so databases from older schema versions are read without
  // error.
  if (!*exists)
    return {};
  auto stmt = conn.prepare(sql);
  TOBREK_TRY(stmt);
  for (;;) {
    auto row = stmt->step();
    TOBREK_TRY(row);
    if (!*row)
      return {};
    take(*stmt);
  }
}

constexpr int existing_file_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// Without SQLITE_OPEN_CREATE, a missing workspace fails to open instead of being created empty.
// The busy timeout lets it wait for another connection's lock.
std::expected<Connection, AppError> open_existing(const fs::path &path) {
  auto conn = Connection::open(path.string(), existing_file_flags);
  TOBREK_TRY(conn);
  TOBREK_TRY(conn->set_busy_timeout(store::busy_timeout_ms));
  return conn;
}

} // namespace

// Every path lies in the data folder. The restore copy sits beside the workspace file, so the
// swap's rename stays within one filesystem.
RestorePaths restore_paths(const fs::path &data) {
  const std::string workspace(store::workspace_file_name);
  return {data,
          data / "restore-pending.json",
          data / "restore-state.json",
          data / "restore-notice.txt",
          data / workspace,
          data / (workspace + ".restore-tmp"),
          data / "backups"};
}

std::expected<std::string, AppError> write_marker(const Marker &marker) {
  // Refused when check_utf8 reports a problem, since the path has to be stored as a JSON string.
  if (core::check_utf8(marker.source))
    return std::unexpected(AppError::other("the backup's path is not valid UTF-8 text"));
  core::json::TextWriter out;
  out.begin_object()
      .key("source")
      .string(marker.source)
      .key("sha256")
      .string(marker.sha256)
      .end_object();
  return out.take();
}

// An unparsable document, or a missing or non-string "source" or "sha256", gives E_BACKUP_INVALID.
std::expected<Marker, AppError> read_marker(std::string_view text) {
  auto doc = core::json::parse_json(text);
  const auto *source = doc ? doc->find("source") : nullptr;
  const auto *sha = doc ? doc->find("sha256") : nullptr;
  if (!source || !sha || !source->as_string() || !sha->as_string())
    return std::unexpected(backup_invalid_error());
  return Marker{*source->as_string(), *sha->as_string()};
}

// The output has the shape {"step":n,"counters":{"seq":{table:n...},"kv":{key:n...}}}, with map
// entries in key order.
std::string write_restore_state(const RestoreState &state) {
  core::json::TextWriter out;
  const auto map = [&](const std::map<std::string, std::int64_t> &values) {
    out.begin_object();
    for (const auto &[name, value] : values)
      out.key(name).number(core::json::Number::from_signed(value));
    out.end_object();
  };
  out.begin_object().key("step").number(std::uint64_t{state.step}).key("counters").begin_object();
  out.key("seq");
  map(state.counters.seq);
  out.key("kv");
  map(state.counters.kv);
  out.end_object().end_object();
  return out.take();
}

// Any member other than step and counters is ignored. Every counter value must fit a signed 64-bit
// integer, or the whole record is refused.
std::expected<RestoreState, AppError> read_restore_state(std::string_view text) {
  const auto invalid = [] { return std::unexpected(backup_invalid_error()); };
  auto doc = core::json::parse_json(text);
  if (!doc || !doc->as_object())
    return invalid();
  const auto *step = doc->find("step");
  const auto *counters = doc->find("counters");
  const auto step_value = step && step->as_number() ? step->as_number()->as_u64() : std::nullopt;
  // The procedure writes steps 1 to 6 only; anything else is not its file.
  if (!step_value || *step_value > 6 || !counters || !counters->as_object())
    return invalid();
  RestoreState state;
  // The check above keeps step_value at 6 or less, so the narrowing cast keeps the value.
  state.step = static_cast<std::uint8_t>(*step_value);
  for (auto [name, out] :
       {std::pair{"seq", &state.counters.seq}, std::pair{"kv", &state.counters.kv}}) {
    const auto *map = counters->find(name);
    if (!map || !map->as_object())
      return invalid();
    for (const auto &[key, value] : *map->as_object()) {
      const auto n = value.as_number() ? value.as_number()->as_i64() : std::nullopt;
      if (!n)
        return invalid();
      (*out)[key] = *n;
    }
  }
  return state;
}

std::expected<std::string, AppError> file_sha256(const fs::path &path) {
  core::json::Sha256 digest;
  TOBREK_TRY(read_chunks(path, [&](std::string_view chunk) { digest.update(chunk); }));
  return digest.hex();
}

namespace {

// Loops over partial writes and retries when interrupted. A write of 0 bytes is reported as EIO so
// the loop cannot spin.
std::expected<void, AppError> write_all(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return std::unexpected(errno_error(n < 0 ? errno : EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

} // namespace

// The temporary sits beside the target with its extension replaced, for example
// restore-pending.json becomes restore-pending.tmp. Because the data is fsynced before the rename,
// readers see either the old file or the complete new one. A close error is only reported when
// nothing failed earlier.
std::expected<void, AppError> write_json_atomic(const fs::path &target, std::string_view bytes) {
  fs::path temporary = target;
  temporary.replace_extension("tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return std::unexpected(errno_error());
  auto written = write_all(fd, bytes.data(), bytes.size());
  if (written && ::fsync(fd) != 0)
    written = std::unexpected(errno_error());
  if (::close(fd) != 0 && written)
    written = std::unexpected(errno_error());
  TOBREK_TRY(written);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return std::unexpected(errno_error());
  sync_folder(target.parent_path());
  return {};
}

// Copies through a 1 MiB buffer and returns the number of bytes copied. The target is truncated or
// created, and it is fsynced before it counts as written.
std::expected<std::uint64_t, AppError> copy_file(const fs::path &from, const fs::path &to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return std::unexpected(errno_error());
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return std::unexpected(errno_error(error));
  }
  std::uint64_t total = 0;
  std::expected<void, AppError> done;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      done = std::unexpected(errno_error());
      break;
    }
    if (n == 0)
      break;
    done = write_all(out, buffer.data(), static_cast<std::size_t>(n));
    if (!done)
      break;
    total += static_cast<std::uint64_t>(n);
  }
  if (done && ::fsync(out) != 0)
    done = std::unexpected(errno_error());
  ::close(in);
  if (::close(out) != 0 && done)
    done = std::unexpected(errno_error());
  TOBREK_TRY(done);
  return total;
}

// The backup is checked and hashed before anything is written. Old progress is removed so that the
// new marker starts at step 1 instead of resuming an earlier restore. The marker is written last,
// so a failure anywhere leaves nothing pending.
std::expected<BackupCheck, AppError> schedule_restore(const fs::path &data,
                                                      const fs::path &backup) {
  const RestorePaths paths = restore_paths(data);
  auto check = check_backup_file(backup);
  TOBREK_TRY(check);
  auto digest = file_sha256(backup);
  TOBREK_TRY(digest);
  std::error_code ignored;
  fs::remove(paths.state, ignored);
  auto marker = write_marker({backup.string(), *digest});
  TOBREK_TRY(marker);
  TOBREK_TRY(write_json_atomic(paths.pending, *marker));
  return check;
}

std::expected<BackupCheck, AppError>
schedule_restore_task(const fs::path &data, const fs::path &backup, std::string_view notice) {
  auto check = schedule_restore(data, backup);
  TOBREK_TRY(check);
  const RestorePaths paths = restore_paths(data);
  const int fd = ::open(paths.notice.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto written =
      fd < 0 ? std::unexpected(errno_error()) : write_all(fd, notice.data(), notice.size());
  if (fd >= 0 && ::close(fd) != 0 && written)
    written = std::unexpected(errno_error());
  if (!written) {
    // The user is told the restore failed: it must not run at the next start.
    std::error_code ignored;
    fs::remove(paths.pending, ignored);
    return std::unexpected(std::move(written.error()));
  }
  return check;
}

// The notice is given out once. It is deleted only after a read that succeeds and passes
// check_utf8. If unreadable or refused, it returns nullopt and the file stays.
std::optional<std::string> take_restore_notice(const fs::path &data) {
  const RestorePaths paths = restore_paths(data);
  auto text = read_whole(paths.notice);
  if (!text || core::check_utf8(*text))
    return std::nullopt;
  std::error_code ignored;
  fs::remove(paths.notice, ignored);
  return std::move(*text);
}

namespace {

// Holds one restore's paths, marker, progress and clock. Each private method is one step, and each
// can be run again after a crash that happened before its step was recorded.
class Restore {
public:
  Restore(RestorePaths paths, Marker marker, RestoreState state, const store::Clock &clock)
      : p_(std::move(paths)), marker_(std::move(marker)), state_(std::move(state)), clock_(clock) {}

  // Steps 1 to 6 have their own work. Any other number, including the 7 that apply_pending_restore
  // passes, cleans up.
  std::expected<void, AppError> run(int step) {
    switch (step) {
    case 1:
      return verify();
    case 2:
      return safety_copy();
    case 3:
      return save_counters();
    case 4:
      return copy();
    case 5:
      return swap();
    case 6:
      return migrate_and_raise();
    default:
      return clean_up();
    }
  }

  // Runs only after the step's work succeeded. A crash therefore repeats at most the step whose
  // number was not yet written.
  std::expected<void, AppError> record(int step) {
    state_.step = static_cast<std::uint8_t>(step);
    return write_json_atomic(p_.state, write_restore_state(state_));
  }

private:
  // The hash must match the one taken at scheduling, so a file changed since then is refused. The
  // full check then runs again on the same file.
  std::expected<void, AppError> verify() {
    auto digest = file_sha256(marker_.source);
    TOBREK_TRY(digest);
    if (*digest != marker_.sha256)
      return std::unexpected(backup_invalid_error());
    auto check = check_backup_file(marker_.source);
    TOBREK_TRY(check);
    return {};
  }

  // Before the swap, the current workspace is saved as a new safety backup. With no workspace file
  // there is nothing to save.
  std::expected<void, AppError> safety_copy() {
    if (!present(p_.workspace))
      return {};
    auto copy =
        write_new_backup_file(p_.backups, safety_prefix, local_stamp(clock_),
                              [this](const fs::path &temporary) -> std::expected<void, AppError> {
                                // The journal is taken aside before the engine opens the file: a
                                // file it cannot read may still have committed pages there, and
                                // opening it may rewrite the journal.
                                const fs::path wal = p_.workspace.string() + "-wal";
                                const fs::path aside = temporary.string() + ".journal";
                                if (present(wal))
                                  TOBREK_TRY(backup::copy_file(wal, aside));
                                auto copied = [&]() -> std::expected<void, AppError> {
                                  auto conn = open_existing(p_.workspace);
                                  TOBREK_TRY(conn);
                                  // VACUUM INTO writes a consistent copy of the database,
                                  // including committed pages from the journal, into the temporary
                                  // path.
                                  auto stmt = conn->prepare("VACUUM INTO ?1");
                                  TOBREK_TRY(stmt);
                                  return stmt->bind(1, temporary.string()).run();
                                }();
                                std::error_code ignored;
                                // On success, or on an error other than CORRUPT or NOTADB, the
                                // journal copy is not needed. The result then decides the step.
                                if (copied || !unreadable_file(copied.error())) {
                                  fs::remove(aside, ignored);
                                  return copied;
                                }
                                // A file the engine cannot read is kept as it is, with its journal.
                                auto bytes = backup::copy_file(p_.workspace, temporary);
                                TOBREK_TRY(bytes);
                                if (present(aside))
                                  fs::rename(aside, temporary.string() + "-wal", ignored);
                                return {};
                              });
    TOBREK_TRY(copy);
    return {};
  }

  std::expected<void, AppError> save_counters() {
    // The counters are cleared first, so a rerun after a crash never keeps counters from a
    // different read of the workspace.
    state_.counters = {};
    if (!present(p_.workspace))
      return {};
    Counters counters;
    auto read = [&]() -> std::expected<void, AppError> {
      auto conn = open_existing(p_.workspace);
      TOBREK_TRY(conn);
      TOBREK_TRY(each_row_if_table(
          *conn, "sqlite_sequence", "SELECT name, seq FROM sqlite_sequence",
          [&](store::Statement &row) { counters.seq[row.column_text(0)] = row.column_int(1); }));
      TOBREK_TRY(each_row_if_table(*conn, "kv",
                                   "SELECT key, value FROM kv WHERE key LIKE 'devis:seq:%'",
                                   [&](store::Statement &row) {
                                     // A value that is not a whole number counts for nothing.
                                     if (auto value = parse_i64(row.column_text(1)))
                                       counters.kv[row.column_text(0)] = *value;
                                   }));
      return {};
    }();
    if (!read) {
      // An unreadable workspace has no counters to keep, so the restore continues with empty ones.
      // Other errors stop this step.
      if (unreadable_file(read.error()))
        return {};
      return read;
    }
    state_.counters = std::move(counters);
    return {};
  }

  std::expected<void, AppError> copy() {
    auto bytes = backup::copy_file(marker_.source, p_.restore_copy);
    TOBREK_TRY(bytes);
    auto digest = file_sha256(p_.restore_copy);
    TOBREK_TRY(digest);
    // The copy is hashed again, so a short or altered copy is deleted and never reaches the swap.
    if (*digest != marker_.sha256) {
      std::error_code ignored;
      fs::remove(p_.restore_copy, ignored);
      return std::unexpected(backup_invalid_error());
    }
    sync_folder(p_.data);
    return {};
  }

  // Tries `attempt` up to 51 times, 100 ms apart; the last failure decides.
  template <class F> static std::expected<void, AppError> retried(F &&attempt) {
    for (int tries = 0;; ++tries) {
      const int error = attempt();
      if (error == 0)
        return {};
      if (tries == 50)
        return std::unexpected(errno_error(error));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::expected<void, AppError> swap() {
    // A missing restore copy with a workspace already matching the marker's hash means an earlier
    // run renamed it before recording step 5, so the step is complete.
    if (!present(p_.restore_copy)) {
      if (!present(p_.workspace))
        return std::unexpected(AppError::other("restore copy is missing"));
      auto digest = file_sha256(p_.workspace);
      TOBREK_TRY(digest);
      if (*digest != marker_.sha256)
        return std::unexpected(AppError::other("restore copy is missing"));
      return {};
    }
    // Committed pages still in the journal go into the file first, so that
    // deleting the side files loses nothing of a workspace that stays when
    // the swap then fails and the restore is given up.
    if (present(p_.workspace)) {
      // The checkpoint is best effort. Open or checkpoint failures are ignored and the swap goes
      // on.
      if (auto conn = open_existing(p_.workspace))
        (void)conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Side files belonging to the old workspace must not be paired with the restored file. A file
    // that is already gone counts as deleted.
    for (const char *side : {"-wal", "-shm", "-journal"}) {
      const std::string path = p_.workspace.string() + side;
      TOBREK_TRY(
          retried([&] { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }));
    }
    // The rename replaces the workspace in one step, retried while another process may still hold
    // it.
    TOBREK_TRY(retried(
        [&] { return ::rename(p_.restore_copy.c_str(), p_.workspace.c_str()) == 0 ? 0 : errno; }));
    sync_folder(p_.data);
    return {};
  }

  // Migrates the restored file to the current schema. It then raises the saved autoincrement and
  // devis:seq counters so that numbers already used by the replaced workspace are not handed out
  // again.
  std::expected<void, AppError> migrate_and_raise() {
    auto conn = Connection::open(p_.workspace.string(),
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    TOBREK_TRY(conn);
    TOBREK_TRY(conn->set_busy_timeout(store::busy_timeout_ms));
    TOBREK_TRY(store::migrate_schema(*conn));
    auto tx = store::Transaction::begin(*conn, "BEGIN DEFERRED");
    TOBREK_TRY(tx);
    // Example: restored seq 10 and saved 25 becomes 25, while saved 5 leaves 10. When no row was
    // changed the table has no sequence row yet, so one is inserted with the saved value.
    for (const auto &[name, seq] : state_.counters.seq) {
      auto raise = conn->prepare("UPDATE sqlite_sequence SET seq = MAX(seq, ?2) WHERE name = ?1");
      TOBREK_TRY(raise);
      TOBREK_TRY(raise->bind(1, name).bind(2, seq).run());
      if (conn->changes() == 0) {
        auto insert = conn->prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)");
        TOBREK_TRY(insert);
        TOBREK_TRY(insert->bind(1, name).bind(2, seq).run());
      }
    }
    const std::string time = store::rfc3339_minimal_offset(clock_.now());
    for (const auto &[key, saved] : state_.counters.kv) {
      std::int64_t restored = 0;
      if (auto value = store::kv_get(*conn, key); value && *value)
        restored = parse_i64(**value).value_or(0);
      TOBREK_TRY(store::kv_put(*conn, key, std::to_string(std::max(saved, restored)), time));
    }
    return tx->commit();
  }

  std::expected<void, AppError> clean_up() {
    // Removing the marker must succeed, or the next start would run the restore again. The
    // progress file is removed without checking, since a stray one is also removed when no marker
    // exists.
    if (::unlink(p_.pending.c_str()) != 0)
      return std::unexpected(errno_error());
    std::error_code ignored;
    fs::remove(p_.state, ignored);
    sync_folder(p_.data);
    return {};
  }

  RestorePaths p_;
  Marker marker_;
  RestoreState state_;
  const store::Clock &clock_;
};

// The last finished step of the progress file: its error when the file is
// read but is not a progress record, step 0 when it cannot be read.
std::expected<RestoreState, AppError> progress(const RestorePaths &paths) {
  // A missing or unreadable progress file means no step is done yet, so the restore starts at step
  // 1.
  auto text = read_whole(paths.state);
  if (!text)
    return RestoreState{};
  return read_restore_state(*text);
}

} // namespace

// Returns false when nothing is pending, after removing stray progress. Otherwise it resumes at
// the step after the recorded one; for example, recorded step 4 runs 5, 6 and 7. Any step's error
// is returned with progress left at the last recorded step. probe sees each step before and after
// it runs.
std::expected<bool, AppError> apply_pending_restore(const fs::path &data, const store::Clock &clock,
                                                    const RestoreProbe &probe) {
  const RestorePaths paths = restore_paths(data);
  if (!present(paths.pending)) {
    std::error_code ignored;
    fs::remove(paths.state, ignored);
    return false;
  }
  auto text = read_whole(paths.pending);
  TOBREK_TRY(text);
  auto marker = read_marker(*text);
  TOBREK_TRY(marker);
  auto state = progress(paths);
  TOBREK_TRY(state);
  const int first = state->step + 1;
  Restore restore(paths, std::move(*marker), std::move(*state), clock);
  for (int step = first; step <= 7; ++step) {
    if (probe)
      probe(step, false);
    TOBREK_TRY(restore.run(step));
    if (probe)
      probe(step, true);
    // Step 7 is not recorded because it removes both the marker and the progress file.
    if (step < 7)
      TOBREK_TRY(restore.record(step));
  }
  return true;
}

// True once the swap has been recorded, meaning the workspace may already be the restored file.
// Also true at step 4 when the restore copy is gone, since the swap's rename may have moved it. An
// unreadable progress file counts as step 0.
bool restore_unfinished(const RestorePaths &paths) {
  auto state = progress(paths);
  const int step = state ? state->step : 0;
  if (step >= 5)
    return true;
  return step == 4 && !present(paths.restore_copy);
}

void give_up_restore(const RestorePaths &paths, std::FILE *errors) {
  // Each file is tried even after a failure. An already-missing file is not reported, and any
  // other deletion error goes to errors.
  for (const fs::path &file : {paths.pending, paths.state, paths.restore_copy}) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      std::fprintf(errors, "restore cancel: cannot delete %s: %s\n", file.filename().c_str(),
                   std::strerror(errno));
  }
}

store::Lang workspace_language(const fs::path &workspace_file) {
  auto conn = Connection::open(workspace_file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  // A file that cannot be opened, or a busy timeout that cannot be set, falls back to French.
  if (!conn || !conn->set_busy_timeout(store::busy_timeout_ms))
    return store::Lang::fr;
  auto prefs = store::kv_get(*conn, "prefs");
  // A failed or empty prefs lookup passes nullopt, leaving prefs_language to choose the default.
  return store::prefs_language(prefs ? *prefs : std::nullopt);
}

std::string_view unfinished_restore_message(store::Lang lang) {
  switch (lang) {
  case store::Lang::en:
    return "The restore is not finished. Close Tobrek Cut and open it again: it will continue "
           "where it stopped.";
  case store::Lang::ar:
    return "لم تكتمل الاستعادة. أغلق Tobrek Cut ثم افتحه من جديد وستتابع من حيث توقفت.";
  // French falls through to the default message after the switch.
  case store::Lang::fr:
    break;
  }
  return "La restauration n'est pas terminée. Fermez Tobrek Cut et rouvrez-le : elle reprendra là "
         "où elle s'est arrêtée.";
}

} // namespace tobrek::app::backup
