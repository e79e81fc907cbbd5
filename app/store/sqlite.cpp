/*
 * Wraps the SQLite C API in move-only owners that report failures as AppError through
 * std::expected. Connection owns the database handle inside Impl, together with a
 * most-recently-used cache of prepared statements. Statement owns one prepared statement and
 * finalizes it when destroyed, and CachedStatement lends a cached one that goes back to Impl on
 * destruction. Transaction rolls back in its destructor unless commit succeeded. Every
 * CachedStatement and Transaction keeps a raw pointer to its Connection or Impl, so it must be
 * destroyed before that Connection.
 */
#include "store/sqlite.hpp"

#include <list>
#include <string>
#include <utility>

#include <sqlite3.h>

#include "store/try.hpp"

namespace tobrek::app::store {

namespace {

// With a handle, the extended code and message come from the connection and rc is ignored. Without
// one, for example after a failed open, only SQLite's generic text for rc is available.
AppError error_of(sqlite3 *db, int rc) {
  if (db != nullptr) {
    return AppError::db(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  return AppError::db(rc, sqlite3_errstr(rc));
}

} // namespace

// ---- Statement

Statement::Statement(Statement &&other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), bind_rc_(other.bind_rc_) {}

// Finalizes the statement it holds before taking the other's. The self-check stops a statement
// from finalizing itself and then adopting the dead pointer.
Statement &Statement::operator=(Statement &&other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
    bind_rc_ = other.bind_rc_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Keeps only the first failed bind code. Later binds are still tried, and step() reports the first
// failure instead of running with missing values.
void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK)
    bind_rc_ = rc;
}

Statement &Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement &Statement::bind(int index, std::string_view value) {
  // An empty view may have no storage; SQLite needs a non-null pointer for ''.
  const char *data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to live until this call
  // returns.
  note_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement &Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

// Returns true for a row, false once the statement is done, and an error for anything else,
// including an earlier failed bind.
std::expected<bool, AppError> Statement::step() {
  if (bind_rc_ != SQLITE_OK) {
    return std::unexpected(AppError::db(bind_rc_, sqlite3_errstr(bind_rc_)));
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  return std::unexpected(error_of(db_, rc));
}

std::expected<void, AppError> Statement::run() {
  while (true) {
    auto row = step();
    TOBREK_TRY(row);
    if (!*row)
      return {};
  }
}

// Resetting also clears the sticky bind failure, so the statement can be bound and stepped again
// from scratch.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_rc_ = SQLITE_OK;
}

bool Statement::column_is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::column_opt_int(int column) const {
  if (column_is_null(column))
    return std::nullopt;
  return column_int(column);
}

// The text is fetched before the byte count, the order SQLite requires for a reliable size. A NULL
// column comes back as an empty string, which only column_opt_text tells apart.
std::string Statement::column_text(int column) const {
  const auto *text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr)
    return {};
  return std::string(reinterpret_cast<const char *>(text), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::column_opt_text(int column) const {
  if (column_is_null(column))
    return std::nullopt;
  return column_text(column);
}

namespace {

const char *type_name(int type) {
  switch (type) {
  case SQLITE_INTEGER:
    return "Integer";
  case SQLITE_FLOAT:
    return "Real";
  case SQLITE_TEXT:
    return "Text";
  case SQLITE_BLOB:
    return "Blob";
  default:
    return "Null";
  }
}

AppError column_type_error(sqlite3_stmt *stmt, int column, int type) {
  const char *name = sqlite3_column_name(stmt, column);
  return AppError::db(SQLITE_MISMATCH, std::string("Invalid column type ") + type_name(type) +
                                           " at index: " + std::to_string(column) +
                                           ", name: " + (name != nullptr ? name : ""));
}

} // namespace

// The check is strict, with no conversion: a TEXT "5" or a REAL 5.0 fails with SQLITE_MISMATCH and
// the column's index and name.
std::expected<std::int64_t, AppError> Statement::read_int(int column) const {
  int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_INTEGER)
    return std::unexpected(column_type_error(stmt_, column, type));
  return column_int(column);
}

std::expected<std::optional<std::int64_t>, AppError> Statement::read_opt_int(int column) const {
  if (column_is_null(column))
    return std::nullopt;
  return read_int(column);
}

std::expected<std::string, AppError> Statement::read_text(int column) const {
  int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT)
    return std::unexpected(column_type_error(stmt_, column, type));
  return column_text(column);
}

std::expected<std::optional<std::string>, AppError> Statement::read_opt_text(int column) const {
  if (column_is_null(column))
    return std::nullopt;
  return read_text(column);
}

// ---- Connection

struct Connection::Impl {
  // Null until open() succeeds. It is closed, not finalized, in the destructor below.
  sqlite3 *db = nullptr;
  // Most recently used first; statements lent out are not in the list.
  std::list<std::pair<std::string, sqlite3_stmt *>> cache;

  // Finalizes the cached statements first. sqlite3_close_v2 then closes the handle, or leaves
  // closing to SQLite until any statements still lent out are finalized.
  ~Impl() {
    for (auto &entry : cache)
      sqlite3_finalize(entry.second);
    sqlite3_close_v2(db);
  }

  // Clears the old position and values before the statement goes back to the front. Beyond
  // cache_capacity, the least recently returned entries at the back are finalized.
  void give_back(std::string sql, sqlite3_stmt *stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    cache.emplace_front(std::move(sql), stmt);
    while (cache.size() > cache_capacity) {
      sqlite3_finalize(cache.back().second);
      cache.pop_back();
    }
  }
};

Connection::Connection() = default;
Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;
Connection::~Connection() = default;

// SQLite may allocate a handle even when opening fails, so the error is read from that handle
// before it is closed.
std::expected<Connection, AppError> Connection::open(const std::string &path, int flags) {
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    AppError error = error_of(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  // Extended codes are turned on before any statement, so every later error_of reports the
  // detailed code.
  sqlite3_extended_result_codes(db, 1);
  Connection conn;
  conn.impl_ = std::make_unique<Impl>();
  conn.impl_->db = db;
  // The engine may be built with either default; the program relies on both.
  TOBREK_TRY(conn.exec("PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = ON"));
  return conn;
}

sqlite3 *Connection::handle() const { return impl_ ? impl_->db : nullptr; }

AppError Connection::last_error() const { return error_of(handle(), SQLITE_ERROR); }

std::expected<Statement, AppError> Connection::prepare(std::string_view sql) {
  sqlite3_stmt *stmt = nullptr;
  // Only the first statement in sql is compiled and any text after it is ignored. Text with no
  // statement, such as only white space, yields a null statement and is reported as misuse.
  int rc = sqlite3_prepare_v2(impl_->db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK)
    return std::unexpected(error_of(impl_->db, rc));
  if (stmt == nullptr)
    return std::unexpected(AppError::db(SQLITE_MISUSE, "empty statement"));
  return Statement(stmt, impl_->db);
}

// Searches by exact SQL text. A hit is taken out of the list while it is lent, so two borrowers
// never share a statement. Asking for the same text while it is still out prepares a second copy,
// and both are cached on return.
std::expected<CachedStatement, AppError> Connection::cached(std::string_view sql) {
  auto &cache = impl_->cache;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->first == sql) {
      auto entry = std::move(*it);
      cache.erase(it);
      return CachedStatement(Statement(entry.second, impl_->db), std::move(entry.first),
                             impl_.get());
    }
  }
  auto stmt = prepare(sql);
  TOBREK_TRY(stmt);
  return CachedStatement(std::move(*stmt), std::string(sql), impl_.get());
}

std::expected<void, AppError> Connection::exec(std::string_view sql) {
  const char *cursor = sql.data();
  const char *end = sql.data() + sql.size();
  while (cursor < end) {
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    // Each pass compiles one statement and moves cursor to the tail. It stops at the first error,
    // and statements that already ran keep their effects unless a transaction surrounds them.
    int rc = sqlite3_prepare_v2(impl_->db, cursor, static_cast<int>(end - cursor), &raw, &tail);
    if (rc != SQLITE_OK)
      return std::unexpected(error_of(impl_->db, rc));
    cursor = tail;
    if (raw == nullptr)
      continue; // white space or a comment
    Statement stmt(raw, impl_->db);
    TOBREK_TRY(stmt.run());
  }
  return {};
}

// Reads the first column of the first row and ignores any further rows. A NULL value reads as 0,
// and no row at all is an error.
std::expected<std::int64_t, AppError> Connection::query_int(std::string_view sql) {
  auto stmt = prepare(sql);
  TOBREK_TRY(stmt);
  auto row = stmt->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(AppError::db(SQLITE_ERROR, "query answered no row"));
  return stmt->column_int(0);
}

std::expected<void, AppError> Connection::set_busy_timeout(int milliseconds) {
  int rc = sqlite3_busy_timeout(impl_->db, milliseconds);
  if (rc != SQLITE_OK)
    return std::unexpected(error_of(impl_->db, rc));
  return {};
}

// SQLite is out of autocommit mode exactly while a transaction is open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(impl_->db) == 0; }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(impl_->db); }

std::int64_t Connection::changes() const { return sqlite3_changes64(impl_->db); }

// ---- CachedStatement

CachedStatement::CachedStatement(CachedStatement &&other) noexcept
    : stmt_(std::move(other.stmt_)), sql_(std::move(other.sql_)),
      owner_(std::exchange(other.owner_, nullptr)) {}

// A moved-from object has owner_ null, and the statement pointer is taken out first, so the
// Statement member's own destructor finalizes nothing.
CachedStatement::~CachedStatement() {
  if (owner_ != nullptr && stmt_.stmt_ != nullptr) {
    owner_->give_back(std::move(sql_), std::exchange(stmt_.stmt_, nullptr));
  }
}

// ---- Transaction

std::expected<Transaction, AppError> Transaction::begin(Connection &conn,
                                                        std::string_view begin_sql) {
  TOBREK_TRY(conn.exec(begin_sql));
  return Transaction(&conn);
}

// Rolls back only while conn_ is set and a transaction is still open. A successful commit clears
// conn_ and skips this.
Transaction::~Transaction() {
  if (conn_ != nullptr && conn_->in_transaction())
    (void)conn_->exec("ROLLBACK");
}

// conn_ is cleared only after COMMIT succeeds. If COMMIT fails, for example because the database
// is busy, the destructor still rolls back.
std::expected<void, AppError> Transaction::commit() {
  TOBREK_TRY(conn_->exec("COMMIT"));
  conn_ = nullptr;
  return {};
}

} // namespace tobrek::app::store
