// A fresh workspace for tests of the project-line stores: the workspace
// thread's own connection, one customer and one project, and small writers
// of rows and articles.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lines/rows.hpp"
#include "store/db.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::lines::testdata {

class Workspace {
public:
  Workspace() : conn(fresh.open_as_workspace_thread()) {
    exec("INSERT INTO customers (id, name) VALUES (1, 'Client')");
    exec("INSERT INTO projects (id, name, customer_id, updated_at) VALUES (1, 'Villa', 1, "
         "'2025-01-01T00:00:00.000000Z')");
  }

  void exec(const std::string &sql) {
    auto done = conn.exec(sql);
    ASSERT_TRUE(done.has_value()) << sql << ": " << store::fmt_app_error(done.error());
  }

  std::int64_t query(const std::string &sql) { return conn.query_int(sql).value_or(-1); }

  // A construction row of project 1 with the next sort key.
  Construction row(std::int64_t id, std::string typology, std::string inputs) {
    Construction c;
    c.id = id;
    c.project_id = 1;
    c.sort_key = next_sort_++;
    c.position_code = "P" + std::to_string(id);
    c.system_id = "example_system";
    if (!typology.empty())
      c.typology_id = std::move(typology);
    c.inputs = std::move(inputs);
    c.updated_at = "2025-01-01T00:00:00.000000Z";
    return c;
  }

  void insert(const Construction &c) {
    RowChange change{std::nullopt, RowState(c), c.id, RowKind::construction};
    auto done = save_constructions(conn, std::span(&change, 1), false);
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error());
  }

  void insert(const ManualLine &m) {
    RowChange change{std::nullopt, RowState(m), m.id, RowKind::manual_line};
    auto done = save_constructions(conn, std::span(&change, 1), false);
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error());
  }

  // An article row; bar lengths as their stored JSON text or NULL.
  void item(std::int64_t id, const std::string &kind, const std::string &code,
            const std::optional<std::string> &bar_lengths = std::nullopt,
            const std::string &supplier = "") {
    auto stmt = conn.prepare(
        "INSERT INTO items (id, kind, supplier, code, name, price_unit, bar_lengths, origin, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'piece', ?6, 'quick', 'x', 'x')");
    ASSERT_TRUE(stmt.has_value());
    stmt->bind(1, id).bind(2, kind).bind(3, supplier).bind(4, code).bind(5, "Name " + code);
    stmt->bind(6, bar_lengths);
    ASSERT_TRUE(stmt->run().has_value());
  }

  app::testdata::FreshWorkspace fresh;
  store::Connection conn;

private:
  std::int64_t next_sort_ = 0;
};

} // namespace tobrek::app::lines::testdata
