// The one way the program talks to SQLite: an owning connection, owning
// prepared statements with bound parameters, and a small cache of statements
// that the connection reuses. SQL text is always fixed by the program; values
// from outside travel only as bound parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tobrek::app::store {

class Connection;
class CachedStatement;

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
public:
  Statement() = default;
  Statement(Statement &&other) noexcept;
  Statement &operator=(Statement &&other) noexcept;
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  ~Statement();

  Statement &bind(int index, std::int64_t value);
  Statement &bind(int index, std::string_view value);
  Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
  Statement &bind(int index, const std::string &value) {
    return bind(index, std::string_view(value));
  }
  Statement &bind_null(int index);
  // An enumeration by its declared name.
  template <core::NamedEnum E> Statement &bind(int index, E value) {
    return bind(index, core::enum_name(value));
  }
  template <typename T> Statement &bind(int index, const std::optional<T> &value) {
    if (value)
      return bind(index, *value);
    return bind_null(index);
  }

  // true: a row is ready; false: the statement is done.
  std::expected<bool, AppError> step();
  // Steps to the end, for statements that return no rows.
  std::expected<void, AppError> run();
  void reset();

  bool column_is_null(int column) const;
  std::int64_t column_int(int column) const;
  std::optional<std::int64_t> column_opt_int(int column) const;
  std::string column_text(int column) const;
  std::optional<std::string> column_opt_text(int column) const;

  // Checked reads for row readers that must refuse a stored value of the
  // wrong type (or NULL where the column holds a value) with a database error
  // instead of converting it.
  std::expected<std::int64_t, AppError> read_int(int column) const;
  std::expected<std::optional<std::int64_t>, AppError> read_opt_int(int column) const;
  std::expected<std::string, AppError> read_text(int column) const;
  std::expected<std::optional<std::string>, AppError> read_opt_text(int column) const;

  // Binding errors are kept until the next step, so a chain of binds needs no
  // check of its own.
private:
  friend class Connection;
  friend class CachedStatement;
  Statement(sqlite3_stmt *stmt, sqlite3 *db) : stmt_(stmt), db_(db) {}
  void note_bind(int rc);

  sqlite3_stmt *stmt_ = nullptr;
  sqlite3 *db_ = nullptr;
  int bind_rc_ = 0;
};

// The open flags of the workspace file: read-write, create, URI names and no
// engine mutex (every use is serialised by the program).
inline constexpr int workspace_open_flags = 0x8046;

class Connection {
public:
  static constexpr std::size_t cache_capacity = 16;

  // Every connection has foreign keys and recursive triggers on.
  static std::expected<Connection, AppError> open(const std::string &path, int flags);

  Connection();
  Connection(Connection &&) noexcept;
  Connection &operator=(Connection &&) noexcept;
  ~Connection();

  bool is_open() const { return impl_ != nullptr; }

  std::expected<Statement, AppError> prepare(std::string_view sql);
  // A statement from the connection's cache of 16, prepared on first use.
  std::expected<CachedStatement, AppError> cached(std::string_view sql);
  // Runs a fixed batch of statements without parameters (schema scripts,
  // pragmas, transaction control).
  std::expected<void, AppError> exec(std::string_view sql);
  // Runs a query that answers one integer (pragmas such as user_version).
  std::expected<std::int64_t, AppError> query_int(std::string_view sql);

  std::expected<void, AppError> set_busy_timeout(int milliseconds);
  bool in_transaction() const;
  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;

  // The engine's error of the last failed call on this connection.
  AppError last_error() const;
  sqlite3 *handle() const;

private:
  struct Impl;
  friend class CachedStatement;
  std::unique_ptr<Impl> impl_;
};

// A statement borrowed from the connection's cache; given back (reset, with its
// bindings cleared) when it goes out of scope. It must not outlive its
// connection.
class CachedStatement {
public:
  CachedStatement(CachedStatement &&other) noexcept;
  CachedStatement &operator=(CachedStatement &&) = delete;
  ~CachedStatement();
  Statement *operator->() { return &stmt_; }
  Statement &operator*() { return stmt_; }

private:
  friend class Connection;
  CachedStatement(Statement stmt, std::string sql, Connection::Impl *owner)
      : stmt_(std::move(stmt)), sql_(std::move(sql)), owner_(owner) {}
  Statement stmt_;
  std::string sql_;
  Connection::Impl *owner_ = nullptr;
};

// Rolls back on scope exit unless committed; for every write of several
// statements.
class Transaction {
public:
  // `begin_sql` is "BEGIN IMMEDIATE" for handlers, "BEGIN DEFERRED" for schema steps.
  static std::expected<Transaction, AppError> begin(Connection &conn,
                                                    std::string_view begin_sql = "BEGIN IMMEDIATE");
  Transaction(Transaction &&other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Transaction &operator=(Transaction &&) = delete;
  ~Transaction();
  std::expected<void, AppError> commit();

private:
  explicit Transaction(Connection *conn) : conn_(conn) {}
  Connection *conn_;
};

} // namespace tobrek::app::store
