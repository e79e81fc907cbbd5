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
    return program.call("main", command, body);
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

  // A connection of the test's own to the program's workspace file.
  store::Connection open() {
    auto conn = store::Connection::open(paths.workspace_file.string(), store::workspace_open_flags);
    EXPECT_TRUE(conn.has_value());
    EXPECT_TRUE(store::configure_connection(*conn, false).has_value());
    return std::move(*conn);
  }
  void exec(const std::string &sql) {
    auto conn = open();
    auto done = conn.exec(sql);
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error()) << "\n" << sql;
  }

  std::vector<backup::BackupFile> safety_copies() {
    auto files = backup::list_backup_files(paths.data / "backups");
    std::vector<backup::BackupFile> out;
    for (auto &f : files.value_or(std::vector<backup::BackupFile>{}))
      if (f.safety)
        out.push_back(std::move(f));
    return out;
  }

  store::TempDir dir;
  Paths paths = resolve_paths((dir.path() / "data").string(), {}, {}).value();
  RunningShell program{build_command_table(),
                       [this](platform::Shell &app) { return setup_app(app, paths, "chromium"); }};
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

TEST_F(RegisterCommands, CustomersAreCreatedListedUpdatedAndDeleted) {
  const auto created =
      ok("ws_create_customer",
         R"({"fields":{"name":"  Atelier Nord ","phone":"  ","notes":"n","x":1}})");
  const std::int64_t id = id_of(created);
  EXPECT_EQ(text_at(created, "name"), "Atelier Nord");
  EXPECT_TRUE(created.find("phone")->is_null());
  EXPECT_EQ(text_at(created, "createdAt"), text_at(created, "updatedAt"));
  EXPECT_TRUE(call("ws_customers", "{}")
                  .body.starts_with(fmt::format(
                      R"([{{"id":{},"name":"Atelier Nord","phone":null,"address":null,"notes":"n",)"
                      R"("updatedAt":"{}","updatedDisplay":")",
                      id, text_at(created, "updatedAt"))));

  // Saving the same values, surrounding blanks aside, writes nothing.
  const Answer same =
      call("ws_update_customer",
           fmt::format(R"({{"id":{},"fields":{{"name":"Atelier Nord  ","notes":" n"}}}})", id));
  EXPECT_EQ(same.status, 200);
  EXPECT_EQ(same.body,
            fmt::format(R"({{"id":{},"name":"Atelier Nord","phone":null,)"
                        R"("address":null,"notes":"n","createdAt":"{}",)"
                        R"("updatedAt":"{}"}})",
                        id, text_at(created, "createdAt"), text_at(created, "updatedAt")));
  const auto changed =
      ok("ws_update_customer", fmt::format(R"({{"id":{},"fields":{{"name":"Atelier Sud"}}}})", id));
  EXPECT_EQ(text_at(changed, "name"), "Atelier Sud");
  EXPECT_TRUE(changed.find("notes")->is_null());
  EXPECT_EQ(text_at(changed, "createdAt"), text_at(created, "createdAt"));
  EXPECT_GT(text_at(changed, "updatedAt"), text_at(created, "updatedAt"));

  // The page's example: a phone of 41 characters is refused, 40 accepted.
  struct Case {
    std::string command, body;
    int status;
    std::string answer; // the error value, or empty for an answer
  };
  const std::string p40(40, '0');
  const Case cases[] = {
      {"ws_update_customer",
       fmt::format(R"({{"id":{},"fields":{{"name":"A","phone":"{}1"}}}})", id, p40), 422,
       R"({"code":"E_TEXT_TOO_LONG","params":{"field":"phone"}})"},
      {"ws_update_customer",
       fmt::format(R"({{"id":{},"fields":{{"name":"A","phone":"{}"}}}})", id, p40), 200, ""},
      {"ws_create_customer", R"({"fields":{"name":" \u00a0\t"}})", 422,
       R"({"code":"E_ENTRY_INVALID","params":{"field":"name"}})"},
      {"ws_create_customer", fmt::format(R"({{"fields":{{"name":"{}"}}}})", std::string(121, 'x')),
       422, R"({"code":"E_TEXT_TOO_LONG","params":{"field":"name"}})"},
      // The missing row is reported before the fields are judged.
      {"ws_update_customer", R"({"id":999,"fields":{"name":""}})", 422,
       R"({"code":"E_NOT_FOUND","params":{"id":"999"}})"},
      {"ws_create_customer", R"({"fields":{"phone":"1"}})", 422,
       R"("invalid args `fields` for command `ws_create_customer`: missing field `name`")"},
      {"ws_update_customer", R"({"fields":{"name":"A"},"id":"1"})", 422,
       R"("invalid args `id` for command `ws_update_customer`: invalid type: string \"1\", expected i64")"},
      {"ws_delete_customer", R"({"id":999})", 422,
       R"({"code":"E_NOT_FOUND","params":{"id":"999"}})"},
  };
  for (const Case &c : cases) {
    const Answer a = call(c.command, c.body);
    EXPECT_EQ(a.status, c.status) << c.body << ": " << a.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(a.body, c.answer) << c.body;
    }
  }
  EXPECT_TRUE(safety_copies().empty()); // the missing customer was not copied

  EXPECT_EQ(call("ws_delete_customer", fmt::format(R"({{"id":{}}})", id)).body, "null");
  EXPECT_EQ(call("ws_customers", "").body, "[]");
  EXPECT_EQ(safety_copies().size(), 1u);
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

TEST_F(RegisterCommands, ProjectsAreCreatedListedUpdatedAndDeleted) {
  const std::int64_t customer = create_customer("Client");
  const auto created =
      ok("ws_create_project",
         fmt::format(R"({{"customer":{},"fields":{{"name":" Villa ","date":" 2024-02-29 ",)"
                     R"("reference":"","notes":null}}}})",
                     customer));
  const std::int64_t id = id_of(created);
  EXPECT_EQ(call("ws_projects", "{}").body.substr(0, 120),
            fmt::format(R"([{{"id":{},"name":"Villa","customerId":{},"customerName":"Client",)"
                        R"("reference":null,"date":"2024-02-29","notes":null,"updatedAt":")",
                        id, customer)
                .substr(0, 120));

  struct Case {
    std::string fields;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"name":"V","date":"2024-2-30"})",
       R"({"code":"E_ENTRY_INVALID","params":{"field":"date"}})"},
      {R"({"name":"V","date":"24-02-03"})",
       R"({"code":"E_ENTRY_INVALID","params":{"field":"date"}})"},
      {R"({"name":"V","date":"2023-02-29"})",
       R"({"code":"E_ENTRY_INVALID","params":{"field":"date"}})"},
      {R"({"name":"V","date":"03/02/2024"})",
       R"({"code":"E_ENTRY_INVALID","params":{"field":"date"}})"},
      {R"({"name":"V","date":"2024-02-03 10:00"})",
       R"({"code":"E_TEXT_TOO_LONG","params":{"field":"date"}})"},
      // The date is judged before the name.
      {R"({"name":" ","date":"2024-2-30"})",
       R"({"code":"E_ENTRY_INVALID","params":{"field":"date"}})"},
      {R"({"name":" "})", R"({"code":"E_ENTRY_INVALID","params":{"field":"name"}})"},
      {R"({"name":"V","reference":")" + std::string(121, 'r') + "\"}",
       R"({"code":"E_TEXT_TOO_LONG","params":{"field":"reference"}})"},
  };
  for (const Case &c : cases) {
    for (const auto &[command, body] :
         {std::pair{"ws_create_project",
                    fmt::format(R"({{"customer":{},"fields":{}}})", customer, c.fields)},
          std::pair{"ws_update_project",
                    fmt::format(R"({{"id":{},"fields":{}}})", id, c.fields)}}) {
      const Answer a = call(command, body);
      EXPECT_EQ(a.status, 422) << body;
      EXPECT_EQ(a.body, c.answer) << body;
    }
  }
  EXPECT_EQ(call("ws_create_project", R"({"customer":999,"fields":{"name":""}})").body,
            R"({"code":"E_NOT_FOUND","params":{"id":"999"}})");
  EXPECT_EQ(ok("ws_projects", "{}").as_array()->size(), 1u);

  // Unchanged fields: the stored header, its time, and nothing to undo.
  const auto same =
      ok("ws_update_project",
         fmt::format(R"({{"id":{},"fields":{{"name":"Villa","date":"2024-02-29 "}}}})", id));
  EXPECT_EQ(text_at(*same.find("project"), "updatedAt"), text_at(created, "updatedAt"));
  EXPECT_EQ(*same.find("canUndo"), core::json::Value(false));
  const auto edited =
      ok("ws_update_project",
         fmt::format(R"({{"id":{},"fields":{{"name":"Villa B","date":"2024-03-01"}}}})", id));
  const auto &header = *edited.find("project");
  EXPECT_EQ(text_at(header, "name"), "Villa B");
  EXPECT_EQ(text_at(header, "date"), "2024-03-01");
  EXPECT_GT(text_at(header, "updatedAt"), text_at(created, "updatedAt"));
  EXPECT_EQ(*edited.find("canUndo"), core::json::Value(true));
  EXPECT_EQ(text_at(edited, "undoLabel"), "update_project");

  EXPECT_EQ(call("ws_delete_project", R"({"id":999})").body,
            R"({"code":"E_NOT_FOUND","params":{"id":"999"}})");
  EXPECT_TRUE(safety_copies().empty());
  EXPECT_EQ(call("ws_delete_project", fmt::format(R"({{"id":{}}})", id)).body, "null");
  EXPECT_EQ(safety_copies().size(), 1u);
  EXPECT_EQ(call("ws_projects", "{}").body, "[]");
  EXPECT_EQ(call("ws_delete_project", fmt::format(R"({{"id":{}}})", id)).body,
            fmt::format(R"({{"code":"E_NOT_FOUND","params":{{"id":"{}"}}}})", id));
  EXPECT_EQ(safety_copies().size(), 1u);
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

// One project whose rows cannot be read shows as failing; the list stands.
TEST_F(RegisterCommands, AProjectThatCannotBeEvaluatedDoesNotHideTheOthers) {
  const std::int64_t customer = create_customer("Client");
  const std::int64_t good = create_project(customer, "Good");
  const std::int64_t bad = create_project(customer, "Bad");
  exec(fmt::format("INSERT INTO constructions (project_id, sort_key, position_code, quantity, "
                   "system_id, typology_id, inputs) VALUES "
                   "({0}, 0, 'A', 1, 'example_system', 'fixed_window', '{{}}'),"
                   "({1}, 0, 'B', 'x', 'example_system', 'fixed_window', '{{}}')",
                   good, bad));
  const auto list = ok("ws_projects", "{}");
  ASSERT_EQ(list.as_array()->size(), 2u);
  const auto &first = list.as_array()->at(0);
  const auto &second = list.as_array()->at(1);
  EXPECT_EQ(id_of(first), bad);
  EXPECT_EQ(
      *first.find("summary"),
      core::json::parse_json(R"({"ready":0,"incomplete":0,"errors":1,"needsRounding":0})").value());
  EXPECT_EQ(id_of(second), good);
  EXPECT_EQ(
      *second.find("summary"),
      core::json::parse_json(R"({"ready":0,"incomplete":1,"errors":0,"needsRounding":0})").value());
  EXPECT_EQ(*second.find("constructionCount"), core::json::Value(1));
}

} // namespace
} // namespace tobrek::app::shell
