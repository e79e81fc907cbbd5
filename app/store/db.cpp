#include "store/db.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include "store/schema.hpp"
#include "store/try.hpp"
#include "store/write_turn.hpp"

namespace tobrek::app::store {

struct Db::State {
  std::filesystem::path file;
  std::filesystem::path backups;
  const Clock *clock = nullptr;
  Connection conn;
  std::mutex mutex;
  // When the write now waiting for its turn first found the file locked;
  // only the holder of the lock writes.
  std::chrono::steady_clock::time_point write_waits_since;
  bool poisoned = false; // guarded by mutex; never cleared
};

Db::Db(std::unique_ptr<State> state) : state_(std::move(state)) {}
Db::Db(Db &&) noexcept = default;
Db &Db::operator=(Db &&) noexcept = default;
Db::~Db() = default;

const std::filesystem::path &Db::workspace_file() const { return state_->file; }
const std::filesystem::path &Db::backups_folder() const { return state_->backups; }
const Clock &Db::clock() const { return *state_->clock; }

DbGuard::DbGuard(Db::State *state)
    : state_(state), exceptions_at_start_(std::uncaught_exceptions()) {}

DbGuard::DbGuard(DbGuard &&other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      exceptions_at_start_(other.exceptions_at_start_) {}

DbGuard::~DbGuard() {
  if (state_ == nullptr)
    return;
  if (std::uncaught_exceptions() > exceptions_at_start_)
    state_->poisoned = true;
  state_->mutex.unlock();
}

Connection &DbGuard::conn() { return state_->conn; }

void DbGuard::poison() { state_->poisoned = true; }

std::expected<DbGuard, AppError> lock_db(Db &db) {
  Db::State *state = db.state_.get();
  state->mutex.lock();
  if (state->poisoned) {
    state->mutex.unlock();
    return std::unexpected(AppError::other(std::string(lock_poisoned_message)));
  }
  return DbGuard(state);
}

namespace {

// The engine counts the tries of each statement from 0.
int wait_for_turn(void *since, int attempt) {
  auto &first_try = *static_cast<std::chrono::steady_clock::time_point *>(since);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0)
    first_try = now;
  if (!shared_write_waits(first_try, now))
    return 0;
  std::this_thread::sleep_for(shared_write_retry);
  return 1;
}

} // namespace

std::expected<void, AppError> configure_connection(Connection &conn, bool synchronous_full) {
  TOBREK_TRY(conn.set_busy_timeout(busy_timeout_ms));
  // The journal mode is set before any transaction can be open.
  TOBREK_TRY(conn.exec("PRAGMA journal_mode = WAL"));
  if (synchronous_full) {
    TOBREK_TRY(conn.exec("PRAGMA synchronous = FULL"));
  }
  TOBREK_TRY(conn.exec("PRAGMA foreign_keys = ON"));
  return conn.exec("PRAGMA recursive_triggers = ON");
}

std::expected<Db, AppError> open_db(const std::filesystem::path &given, const Clock &clock,
                                    const CopyBeforeUpgrade &copy_before_upgrade) {
  if (given.parent_path().empty())
    return std::unexpected(AppError::other("invalid db path"));
  std::error_code ec;
  // Names go to the engine absolute, so one that begins with "file:" is never
  // taken for a URI; the backups folder, and so VACUUM INTO, inherit this.
  std::filesystem::path path = std::filesystem::absolute(given, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  std::filesystem::path folder = path.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));

  // A workspace that cannot be written is said so now, not at the first
  // edit the user tries to save.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return std::unexpected(
        AppError::io(errno, fmt::format("cannot write in the workspace folder {}: {}",
                                        folder.string(), std::strerror(errno))));
  auto conn = Connection::open(path.string(), workspace_open_flags);
  TOBREK_TRY(conn);
  if (sqlite3_db_readonly(conn->handle(), "main") == 1)
    return std::unexpected(
        AppError::io(EACCES, fmt::format("cannot write the workspace file {}", path.string())));
  TOBREK_TRY(conn->set_busy_timeout(busy_timeout_ms));
  // The version is read before anything is set: a file of a newer version or
  // of another program is refused exactly as it was found (the journal mode
  // alone rewrites the header and adds side files).
  auto version = conn->query_int("PRAGMA user_version");
  TOBREK_TRY(version);
  if (*version > current_schema_version)
    return std::unexpected(AppError::other(
        fmt::format("workspace database is version {}, newer than this app supports ({})", *version,
                    current_schema_version)));
  if (*version == 0) {
    auto objects = conn->query_int("SELECT count(*) FROM sqlite_schema");
    TOBREK_TRY(objects);
    if (*objects > 0)
      return std::unexpected(AppError::other(std::string(foreign_file_message)));
  }
  // The shared connection keeps the engine's default for synchronous, and
  // its writes (the page's) wait for their turn between the workspace
  // thread's transactions.
  TOBREK_TRY(configure_connection(*conn, false));

  auto state = std::make_unique<Db::State>();
  state->file = path;
  state->backups = folder / "backups";
  state->clock = &clock;
  state->conn = std::move(*conn);
  if (const int rc =
          sqlite3_busy_handler(state->conn.handle(), wait_for_turn, &state->write_waits_since);
      rc != SQLITE_OK)
    return std::unexpected(AppError::db(rc, sqlite3_errstr(rc)));
  Db db(std::move(state));

  if (*version >= 1 && *version < current_schema_version) {
    // Never upgrade without the copy.
    if (!copy_before_upgrade)
      return std::unexpected(AppError::other("no copy before upgrade"));
    TOBREK_TRY(copy_before_upgrade(db));
  }
  {
    auto guard = lock_db(db);
    TOBREK_TRY(guard);
    TOBREK_TRY(migrate_schema(guard->conn()));
  }
  return db;
}

std::expected<Connection, AppError> open_workspace_connection(const std::filesystem::path &given) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(given, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  auto conn = Connection::open(path.string(), workspace_open_flags);
  TOBREK_TRY(conn);
  TOBREK_TRY(configure_connection(*conn, true));
  auto version = conn->query_int("PRAGMA user_version");
  TOBREK_TRY(version);
  if (*version != current_schema_version) {
    return std::unexpected(
        AppError::other(fmt::format("workspace database is version {}, this build needs {}",
                                    *version, current_schema_version)));
  }
  return conn;
}

} // namespace tobrek::app::store
