// The shared workspace database state: the workspace file's connection behind
// one lock, the backups folder beside the file, and the clock its users read.
// Also the opening of the workspace thread's own connection.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::store {

inline constexpr std::string_view workspace_file_name = "tobrek-workspace.sqlite";
inline constexpr std::string_view lock_poisoned_message = "database lock poisoned";
inline constexpr int busy_timeout_ms = 5000;
// A file with tables but no schema version was not made by this program.
inline constexpr std::string_view foreign_file_message =
    "the workspace file holds another program's database";

class DbGuard;
class Db;

// The copy open_db has taken of a workspace file of an older schema before it
// upgrades it: the backup writer's safety copy, passed in by its caller so
// that the store stays below the backup folder.
using CopyBeforeUpgrade = std::function<std::expected<void, AppError>(Db &db)>;

class Db {
public:
  Db(Db &&) noexcept;
  Db &operator=(Db &&) noexcept;
  ~Db();

  // Both absolute.
  const std::filesystem::path &workspace_file() const;
  const std::filesystem::path &backups_folder() const;
  const Clock &clock() const;

private:
  struct State;
  explicit Db(std::unique_ptr<State> state);
  friend class DbGuard;
  friend std::expected<DbGuard, AppError> lock_db(Db &db);
  friend std::expected<Db, AppError> open_db(const std::filesystem::path &, const Clock &,
                                             const CopyBeforeUpgrade &);
  std::unique_ptr<State> state_;
};

// The locked shared connection. A holder that leaves by an exception, or that
// calls poison(), marks the lock poisoned: every later lock_db fails with
// "database lock poisoned" until the program restarts, because what the holder
// left half-done cannot be trusted.
class DbGuard {
public:
  DbGuard(DbGuard &&other) noexcept;
  DbGuard &operator=(DbGuard &&) = delete;
  ~DbGuard();
  Connection &conn();
  Connection *operator->() { return &conn(); }
  void poison();

private:
  friend std::expected<DbGuard, AppError> lock_db(Db &db);
  explicit DbGuard(Db::State *state);
  Db::State *state_;
  int exceptions_at_start_;
};

std::expected<DbGuard, AppError> lock_db(Db &db);

// Opens (creating when missing) the workspace file and upgrades it to the
// current schema, calling `copy_before_upgrade` first when the file is of
// version 1 to 5; a failed copy stops the opening. The program opens its
// workspace through backup::open_workspace_db, which passes the safety copy.
// A folder or file that cannot be written, a file of a newer version and one
// of another program are refused before anything in them is changed.
std::expected<Db, AppError> open_db(const std::filesystem::path &path, const Clock &clock,
                                    const CopyBeforeUpgrade &copy_before_upgrade);

// The pragmas every workspace connection sets: WAL journal, foreign keys and
// recursive triggers on (set explicitly: the engine's build may differ), and
// synchronous FULL where asked.
std::expected<void, AppError> configure_connection(Connection &conn, bool synchronous_full);

// The workspace thread's own connection: synchronous FULL, and the file must
// be exactly at the current version (it never upgrades).
std::expected<Connection, AppError> open_workspace_connection(const std::filesystem::path &path);

} // namespace tobrek::app::store
