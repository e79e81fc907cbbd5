// The customer and project commands as the page calls them: through the
// loopback server of the real program on a temporary data folder, down to
// the workspace thread and the workspace file.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <set>

namespace tobrek::app::shell {
namespace {

using testing::Answer;
using testing::RunningShell;

class RegisterCommands : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(program.up()); }

  Answer call(const std::string &command, const std::string &body) {
    return program.call(command, body);
  }

  // The answer of a call that must succeed.
  core::json::Value ok(const std::string &command, const std::string &body) {
    const Answer a = call(command, body);
    EXPECT_EQ(a.status, 200) << command << " " << body << ": " << a.body;
    auto value = core::json::parse_json(a.body);
    EXPECT_TRUE(value.has_value()) << a.body;
    return value.value_or(core::json::Value{});
  }

  std::int64_t create_customer(const std::string &name) {
    return id_of(ok("ws_create_customer", fmt::format(R"({{"fields":{{"name":"{}"}}}})", name)));
  }
  std::int64_t create_project(std::int64_t customer, const std::string &name) {
    return id_of(ok("ws_create_project",
                    fmt::format(R"({{"customer":{},"fields":{{"name":"{}"}}}})", customer, name)));
  }

  static std::int64_t id_of(const core::json::Value &v) {
    const auto *id = v.find("id");
    return id && id->as_number() ? id->as_number()->as_i64().value_or(-1) : -1;
  }
  static std::string text_at(const core::json::Value &v, std::string_view key) {
    const auto *member = v.find(key);
    return member && member->as_string() ? *member->as_string() : "(none)";
  }

  store::Connection open() { return program.ws.open(); }
  void exec(const std::string &sql) { program.ws.exec(sql); }

  std::vector<backup::BackupFile> safety_copies() {
    auto files = backup::list_backup_files(paths.data / "backups");
    std::vector<backup::BackupFile> out;
    for (auto &f : files.value_or(std::vector<backup::BackupFile>{}))
      if (f.safety)
        out.push_back(std::move(f));
    return out;
  }

  testing::RunningProgram program;
  const Paths &paths = program.paths;
};

// Every table of a workspace file, row by row, as text.
std::string dump(store::Connection &conn) {
  std::string out;
  auto tables = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_TRUE(tables.has_value());
  while (tables->step().value_or(false)) {
    const std::string table = tables->column_text(0);
    auto columns = conn.prepare(
        fmt::format("SELECT group_concat('quote(\"' || name || '\")', \" || '|' || \") FROM "
                    "pragma_table_info('{}')",
                    table));
    EXPECT_TRUE(columns.has_value() && columns->step().value_or(false));
    auto rows = conn.prepare(
        fmt::format("SELECT {} FROM \"{}\" ORDER BY 1", columns->column_text(0), table));
    EXPECT_TRUE(rows.has_value()) << table;
    out += table + ":\n";
    while (rows->step().value_or(false))
      out += "  " + rows->column_text(0) + "\n";
  }
  return out;
}

// A deletion copies the file first; one refused copies nothing. (The
// answers of the customer and project commands are transcripts.)
TEST_F(RegisterCommands, OnlyADeletionThatDeletesIsCopiedFirst) {
  EXPECT_EQ(call("ws_delete_customer", R"({"id":999})").status, 422);
  EXPECT_TRUE(safety_copies().empty()); // the missing customer was not copied
  const std::int64_t customer = create_customer("Client");
  EXPECT_EQ(call("ws_delete_customer", fmt::format(R"({{"id":{}}})", customer)).body, "null");
  EXPECT_EQ(safety_copies().size(), 1u);

  const std::int64_t project = create_project(create_customer("Client"), "Villa");
  EXPECT_EQ(call("ws_delete_project", R"({"id":999})").status, 422);
  EXPECT_EQ(safety_copies().size(), 1u);
  EXPECT_EQ(call("ws_delete_project", fmt::format(R"({{"id":{}}})", project)).body, "null");
  EXPECT_EQ(safety_copies().size(), 2u);
  EXPECT_EQ(call("ws_delete_project", fmt::format(R"({{"id":{}}})", project)).status, 422);
  EXPECT_EQ(safety_copies().size(), 2u);
}

TEST_F(RegisterCommands, ACustomerDeletionTakesItsProjectsAndNothingElse) {
  const std::int64_t keep = create_customer("Keep");
  const std::int64_t gone = create_customer("Gone");
  const std::int64_t kept_project = create_project(keep, "Kept");
  const std::int64_t p1 = create_project(gone, "P1");
  const std::int64_t p2 = create_project(gone, "P2");
  exec(fmt::format("INSERT INTO constructions (project_id, sort_key, position_code, quantity, "
                   "system_id, inputs) VALUES ({0}, 1, 'A', 1, 'example_system', '{{}}'), "
                   "({1}, 1, 'B', 1, 'example_system', '{{}}'), "
                   "({2}, 1, 'C', 1, 'example_system', '{{}}');"
                   "INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES "
                   "({1}, 'D-1', 'x', '{{}}', 'x'), ({0}, 'D-2', 'x', '{{}}', 'x')",
                   kept_project, p1, p2));
  // The customer page lists the customer's projects, which loads them.
  EXPECT_EQ(ok("ws_projects", fmt::format(R"({{"customer":{}}})", gone)).as_array()->size(), 2u);

  EXPECT_EQ(call("ws_delete_customer", fmt::format(R"({{"id":{}}})", gone)).body, "null");

  const auto copies = safety_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].name.starts_with("tobrek-safety-")) << copies[0].name;
  auto live = open();
  for (const char *sql : {"SELECT COUNT(*) FROM projects WHERE customer_id = {0}",
                          "SELECT COUNT(*) FROM constructions WHERE project_id IN ({1}, {2})",
                          "SELECT COUNT(*) FROM devis WHERE project_id IN ({1}, {2})",
                          "SELECT COUNT(*) FROM customers WHERE id = {0}"})
    EXPECT_EQ(live.query_int(fmt::format(fmt::runtime(sql), gone, p1, p2)).value_or(-1), 0) << sql;
  // The copy is the file as it was: deleting the customer there by hand
  // leaves exactly what the program left.
  auto copy = store::Connection::open(copies[0].path.string(), store::workspace_open_flags);
  ASSERT_TRUE(copy.has_value());
  ASSERT_TRUE(store::configure_connection(*copy, false).has_value());
  EXPECT_EQ(
      copy->query_int(fmt::format("SELECT COUNT(*) FROM projects WHERE customer_id = {}", gone)),
      2);
  ASSERT_TRUE(copy->exec(fmt::format("DELETE FROM projects WHERE customer_id = {0};"
                                     "DELETE FROM customers WHERE id = {0}",
                                     gone)));
  const std::string left = dump(live);
  EXPECT_NE(left.find("'D-2'"), std::string::npos) << left; // the other customer's quote
  EXPECT_EQ(dump(*copy), left);

  // The deleted projects are forgotten; the others still list and open.
  EXPECT_EQ(call("ws_projects", fmt::format(R"({{"customer":{}}})", gone)).body,
            fmt::format(R"({{"code":"E_NOT_FOUND","params":{{"id":"{}"}}}})", gone));
  const auto all = ok("ws_projects", R"({"customer":null})");
  ASSERT_EQ(all.as_array()->size(), 1u);
  EXPECT_EQ(id_of(all.as_array()->front()), kept_project);
}

// Two deletions of one project sent at once: the thread checks, copies and
// deletes for one, and finds nothing for the other.
TEST_F(RegisterCommands, TwoDeletionsOfOneProjectAtOnceCopyAndDeleteOnce) {
  const std::int64_t project = create_project(create_customer("Client"), "Villa");
  const std::string body = fmt::format(R"({{"id":{}}})", project);
  auto first = std::async(std::launch::async, [&] { return call("ws_delete_project", body); });
  auto second = std::async(std::launch::async, [&] { return call("ws_delete_project", body); });
  std::multiset<std::string> answers{first.get().body, second.get().body};
  EXPECT_EQ(answers, (std::multiset<std::string>{
                         "null", fmt::format(R"({{"code":"E_NOT_FOUND","params":{{"id":"{}"}}}})",
                                             project)}));
  EXPECT_EQ(safety_copies().size(), 1u);
}

} // namespace
} // namespace tobrek::app::shell
