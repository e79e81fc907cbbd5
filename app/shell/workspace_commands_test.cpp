// The workspace commands end to end, as the page calls them: the real
// program's command table and start-up on a temporary data folder, the
// loopback server, the bridge and the workspace thread.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>

namespace tobrek::app::shell {
namespace {

using testing::Answer;
using testing::RunningShell;

// One scripted call: the command, the request body sent exactly as written (it may be empty or
// malformed), and the status and body expected back. The body is compared as one whole string, so
// key order and every byte of the JSON must match.
struct Case {
  const char *command;
  std::string body;
  int status;
  std::string answer;
};

// A data folder whose workspace holds one customer, one project with a
// calculated and an incomplete construction, before the program starts.
class WorkspaceCommands : public ::testing::Test {
protected:
  // The file is created and brought to the current schema first, and the rows are inserted through
  // a second connection. Only after that does the program start, so it opens a workspace that
  // already holds them. Any failed ASSERT here ends the test before a command is called.
  void SetUp() override {
    std::filesystem::create_directories(paths.data);
    // open_workspace_connection below refuses any file that is not exactly at the current version,
    // so the new file must be made and migrated here first. The Db this returns is dropped at
    // once.
    ASSERT_TRUE(backup::open_workspace_db(paths.workspace_file).has_value());
    auto conn = store::open_workspace_connection(paths.workspace_file);
    ASSERT_TRUE(conn.has_value());
    // Construction 1 has both H and W; construction 2 has only W and is the incomplete row that
    // the trace cases expect to find without a trace. The draft 'mine' revision is what the system
    // list reports last, as hasDraft true and published false.
    auto done = conn->exec(
        "INSERT INTO customers (id, name) VALUES (1, 'Client');"
        "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Villa', 1);"
        "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
        "system_id, typology_id, inputs) VALUES "
        "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}'),"
        "(2, 1, 1, 'B', 2, 'example_system', 'casement_1', '{\"W\":\"800mm\"}');"
        "INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
        "created_at, updated_at) VALUES ('mine', 1, 'draft', "
        "'{\"name\":\"Mine\",\"supplier_name\":\"Alu\"}', 'h', 'x', 'x')");
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error());
    // The lambda captures this, so setup_app gets the fixture's own paths on the temporary folder.
    program = std::make_unique<RunningShell>(build_command_table(), [this](platform::Shell &app) {
      return setup_app(app, paths, "chromium");
    });
    // Every call below depends on up() having succeeded.
    ASSERT_TRUE(program->up());
  }

  // Every call is made as the window named "main".
  Answer call(const char *command, const std::string &body) {
    return program->call("main", command, body);
  }

  // Each call in turn, from the main window.
  void expect_answers(std::span<const Case> cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Each failure is
    // tagged with its command and body so the row can be found in the table.
    for (const auto &c : cases) {
      const Answer a = call(c.command, c.body);
      EXPECT_EQ(a.status, c.status) << c.command << " " << c.body;
      EXPECT_EQ(a.body, c.answer) << c.command << " " << c.body;
    }
  }

  // dir is declared before paths because members initialise in declaration order and paths reads
  // dir.path(). Destruction runs in reverse, so program goes first and dir last.
  store::TempDir dir;
  Paths paths = resolve_paths((dir.path() / "data").string(), {}, {}).value();
  std::unique_ptr<RunningShell> program;
};

// The rows run in order, and each row sees the rounding state the earlier rows left.
TEST_F(WorkspaceCommands, RoundingAsTheSettingsPageReadsAndReplacesIt) {
  // The three settings in kind order. A set returns them unchanged and a later get reads them back
  // the same way.
  const std::string all_three =
      R"([{"outputKind":"cut_length","mode":"half_even","increment":"1mm"},)"
      R"({"outputKind":"glass_dimension","mode":"floor","increment":"0.5mm"},)"
      R"({"outputKind":"gasket_length","mode":"ceil","increment":"5mm"}])";
  const std::string bad_args = "invalid args `settings` for command `ws_set_rounding`: ";
  // An empty body and "{}" both read as no arguments for the get. After all five refusals the get
  // still returns all_three, so no refused set changes anything stored. The last set sends gasket
  // before cut, plus an extra "note" field: the answer comes back sorted by kind, without "note",
  // and without the glass row. An empty list then clears every row.
  const Case cases[] = {
      {"ws_get_rounding", "{}", 200, "[]"},
      {"ws_get_rounding", "", 200, "[]"},
      {"ws_set_rounding", R"({"settings":)" + all_three + "}", 200, all_three},
      {"ws_get_rounding", "{}", 200, all_three},
      // Refused by the argument reader: nothing reaches the workspace.
      {"ws_set_rounding", "{}", 422,
       "\"" + bad_args + "command ws_set_rounding missing required key settings\""},
      {"ws_set_rounding",
       R"({"settings":[{"outputKind":"cut_length","mode":"HALF_EVEN",)"
       R"("increment":"1mm"}]})",
       422,
       "\"" + bad_args +
           "unknown variant `HALF_EVEN`, expected one of `half_even`, `half_away_from_zero`, "
           "`floor`, `ceil`\""},
      {"ws_set_rounding", R"({"settings":{"outputKind":"cut_length"}})", 422,
       "\"" + bad_args + "invalid type: map, expected a sequence\""},
      // Refused by the workspace with a coded error.
      {"ws_set_rounding",
       R"({"settings":[{"outputKind":"piece_count","mode":"floor","increment":"1mm"}]})", 422,
       R"({"code":"E_ROUNDING_KIND_NOT_SETTABLE","params":{"output_kind":"piece_count"}})"},
      {"ws_set_rounding",
       R"({"settings":[{"outputKind":"cut_length","mode":"floor","increment":"1mm"},)"
       R"({"outputKind":"cut_length","mode":"ceil","increment":"2mm"}]})",
       422, R"({"code":"E_ROUNDING_DUPLICATE_KIND","params":{"output_kind":"cut_length"}})"},
      {"ws_set_rounding",
       R"({"settings":[{"outputKind":"cut_length","mode":"floor","increment":"1mm"},)"
       R"({"outputKind":"cut_length","mode":"floor","increment":"0mm"}]})",
       422, R"({"code":"E_INVALID_INCREMENT","params":{}})"},
      {"ws_get_rounding", "{}", 200, all_three},
      // Out of order in, kind order out; a kind left out loses its row.
      {"ws_set_rounding",
       R"({"settings":[{"outputKind":"gasket_length","mode":"floor","increment":"0.01m"},)"
       R"({"outputKind":"cut_length","mode":"ceil","increment":"2mm","note":"x"}]})",
       200,
       R"([{"outputKind":"cut_length","mode":"ceil","increment":"2mm"},)"
       R"({"outputKind":"gasket_length","mode":"floor","increment":"0.01m"}])"},
      {"ws_set_rounding", R"({"settings":[]})", 200, "[]"},
      {"ws_get_rounding", "{}", 200, "[]"},
  };
  expect_answers(cases);
}

TEST_F(WorkspaceCommands, ProjectOpeningTracesAndCatalogueAsTheWorkspaceScreenCallsThem) {
  // Only the start and the end of the answer are checked, so the fields between them can change
  // without breaking this test.
  const Answer opened = call("ws_open_project", R"({"id":1})");
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_TRUE(opened.body.starts_with(R"({"project":{"id":1,"name":"Villa","customerId":1,)"))
      << opened.body;
  EXPECT_TRUE(opened.body.ends_with(R"("canUndo":false,"canRedo":false,"undoLabel":null,)"
                                    R"("redoLabel":null,"planState":"none"})"))
      << opened.body;

  // Only the presence of a "rule_id" key is checked, not its value.
  const Answer traced = call("ws_trace", R"({"construction":1,"output":"frame_top:cut_length"})");
  ASSERT_EQ(traced.status, 200) << traced.body;
  EXPECT_NE(traced.body.find("\"rule_id\""), std::string::npos) << traced.body;

  // The answer with no system named becomes the expected body for both a null system and an
  // explicit "example_system".
  const Answer example = call("ws_catalogue", "{}");
  ASSERT_EQ(example.status, 200) << example.body;
  EXPECT_NE(example.body.find("\"example_system\""), std::string::npos);
  // Wrong types and missing keys are refused by the argument reader with its own text. An unknown
  // system or an unknown project id gets a coded error whose id param is a string ("9").
  const Case cases[] = {
      {"ws_catalogue", R"({"system":null})", 200, example.body},
      {"ws_catalogue", R"({"system":"example_system"})", 200, example.body},
      {"ws_catalogue", R"({"system":"nowhere"})", 422,
       R"({"code":"E_SYSTEM_NOT_PUBLISHED","params":{"system":"nowhere"}})"},
      {"ws_catalogue", R"({"system":5})", 422,
       R"("invalid args `system` for command `ws_catalogue`: invalid type: integer `5`, )"
       R"(expected a string")"},
      {"ws_open_project", R"({"id":9})", 422, R"({"code":"E_NOT_FOUND","params":{"id":"9"}})"},
      {"ws_open_project", R"({"id":"1"})", 422,
       R"("invalid args `id` for command `ws_open_project`: invalid type: string \"1\", )"
       R"(expected i64")"},
      {"ws_open_project", "{}", 422,
       R"("invalid args `id` for command `ws_open_project`: command ws_open_project missing )"
       R"(required key id")"},
      // An incomplete row has no trace, nor has an unknown output.
      {"ws_trace", R"({"construction":2,"output":"frame_top:cut_length"})", 422,
       R"({"code":"E_NOT_FOUND","params":{"id":"2"}})"},
      {"ws_trace", R"({"construction":1,"output":"nothing"})", 422,
       R"({"code":"E_NOT_FOUND","params":{"id":"1"}})"},
      {"ws_trace", R"({"construction":1})", 422,
       R"("invalid args `output` for command `ws_trace`: command ws_trace missing required key )"
       R"(output")"},
  };
  expect_answers(cases);

  // A rounding change reaches the project already open: its gasket, which
  // takes the workshop's rounding, is traced with it without opening again.
  ASSERT_EQ(call("ws_set_rounding", R"({"settings":[{"outputKind":"gasket_length",)"
                                    R"("mode":"ceil","increment":"5mm"}]})")
                .status,
            200);
  // The gasket is traced on the project opened earlier, not reopened, so the workshop_key shows
  // the new rounding reached it.
  const Answer gasket =
      call("ws_trace", R"({"construction":1,"output":"frame_gasket:gasket_length"})");
  EXPECT_NE(gasket.body.find(R"("workshop_key":"workshop:gasket_length")"), std::string::npos)
      << gasket.body;
}

TEST_F(WorkspaceCommands, TheSystemListStartsWithTheBuiltInExample) {
  // The example's name is not fixed, so the list is checked at its start, by a fragment in the
  // middle, and at its end.
  const Answer systems = call("catalogue_systems", "{}");
  ASSERT_EQ(systems.status, 200) << systems.body;
  EXPECT_TRUE(systems.body.starts_with(R"([{"id":"example_system","name":")")) << systems.body;
  EXPECT_NE(systems.body.find(R"(","bundled":true,"latestRevision":2,"hasDraft":false,)"
                              R"("published":true},)"),
            std::string::npos)
      << systems.body;
  // 'mine' comes from the draft revision inserted in SetUp. It is last, and with no published
  // revision it shows latestRevision 1 and published false.
  EXPECT_TRUE(systems.body.ends_with(
      R"(},{"id":"mine","name":"Mine","supplier":"Alu","bundled":false,"latestRevision":1,)"
      R"("hasDraft":true,"published":false}])"))
      << systems.body;
}

} // namespace
} // namespace tobrek::app::shell
