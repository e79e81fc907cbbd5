// The switch behind the real loopback server: names, permissions, tokens,
// arguments, state, and one answer per call on every path.
#include "shell/switch.hpp"

#include "shell/commands.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tobrek::app::shell {
namespace {

using testing::Answer;
using testing::RunningShell;

// Each test starts the real program on an empty folder; SetUp fails when the main window's token
// never arrived.
class ProgramCommands : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(program.up()); }

  // Start-up makes the workspace file here.
  testing::RunningProgram program{testdata::Start::empty_folder};
  const Paths &paths = program.paths;
};

// A token the server does not know, or another window's, is refused before
// the command (the refusals by name and permission are a transcript).
TEST_F(ProgramCommands, ACallCarriesItsOwnWindowsToken) {
  // A hexadecimal string the server never handed out is refused with 401 before any command is
  // looked up.
  const std::string wrong(64, 'a');
  EXPECT_EQ(program.call("main", "kv_get", R"({"key":"x"})", wrong).status, 401);
  // Another window's token makes the call that window's, and print-1 is not permitted kv_get.
  EXPECT_EQ(program.call("main", "kv_get", R"({"key":"x"})", program.shell().token("print-1")).body,
            R"("Command kv_get not allowed by ACL")");
}

TEST_F(ProgramCommands, StartUpRegistersWhatTheCommandsNeed) {
  // Answered only once the setup step has returned.
  ASSERT_EQ(program.call("main", "diag_info", "").status, 200);
  const auto &state = program.shell().shell().state();
  EXPECT_TRUE(state.has<ExportsDir>());
  EXPECT_TRUE(state.has<RestoreIssue>());
  EXPECT_TRUE(state.has<DataDir>());
  EXPECT_TRUE(state.has<store::Db>());
  EXPECT_TRUE(state.has<Info>());
  EXPECT_TRUE(state.has<Diag>());
  EXPECT_TRUE(state.has<WorkspaceHandle>());
  EXPECT_TRUE(std::filesystem::exists(paths.workspace_file));
  // Start-up creates the workspace file but neither the exports nor the logs folder.
  EXPECT_FALSE(std::filesystem::exists(paths.exports)); // made when first needed
  EXPECT_FALSE(std::filesystem::exists(paths.logs));
}

TEST_F(ProgramCommands, DiagnosticRecord) {
  const Answer a = program.call("main", "diag_info", "");
  ASSERT_EQ(a.status, 200) << a.body;
  auto v = core::json::parse_json(a.body);
  ASSERT_TRUE(v.has_value());
  // The record leads with program_version, not product_version; matching the prefix also pins the
  // key order.
  EXPECT_TRUE(a.body.starts_with(R"({"version":"0.1.0","commit":")")) << a.body;
  EXPECT_EQ(v->find("commit")->as_string()->size(), 10u);
  EXPECT_EQ(*v->find("schema")->as_number(), core::json::Number::from_unsigned(6));
  EXPECT_EQ(*v->find("dataFolder")->as_string(), paths.data.string());
  // Pins schema written as the integer 6 and directly followed by dataFolder.
  EXPECT_TRUE(a.body.find(R"("schema":6,"dataFolder":)") != std::string::npos) << a.body;
}

// Every way a command can end settles its call once.
TEST(Switch, SettlesEveryCallOnce) {
  // Counts bodies entered: nine rows, but restore_status stops at its missing state and kv_set has
  // no row, so eight run.
  std::atomic<int> runs = 0;
  CommandTable table;
  table.add({"ws_customers", Runs::task, {}, [&](CommandContext &) -> CommandResult {
               ++runs;
               throw std::runtime_error("boom");
             }});
  table.add({"ws_get_rounding", Runs::task, {}, [&](CommandContext &ctx) -> CommandResult {
               ++runs;
               // A task row runs on a worker, so this answers "task"; diag_info, posted to the
               // main loop, answers "main".
               return ctx.app.loop().on_main_thread() ? "\"main\"" : "\"task\"";
             }});
  table.add({"diag_info", Runs::main_thread, {}, [&](CommandContext &ctx) -> CommandResult {
               ++runs;
               return ctx.app.loop().on_main_thread() ? "\"main\"" : "\"task\"";
             }});
  table.add({"restore_status",
             Runs::main_thread,
             {Need::restore_issue},
             [&](CommandContext &) -> CommandResult {
               ++runs;
               return "null";
             }});
  table.add({"kv_get", Runs::main_thread, {}, [&](CommandContext &) -> CommandResult {
               ++runs;
               // A returned error value reaches the window unchanged, with status 422.
               return std::unexpected(std::string(R"({"code":"E_NOT_FOUND","params":{"id":"4"}})"));
             }});
  // Bodies that answer later: from another thread, after an exception,
  // twice, or never.
  table.add({"ws_projects", Runs::task, {}, {}, [&](CommandContext &, Settle settle) {
               ++runs;
               // The detached thread holds its own copy of settle, so the answer arrives after the
               // body has returned.
               std::thread([settle] { settle(std::string("\"later\"")); }).detach();
             }});
  table.add({"ws_create_project", Runs::task, {}, {}, [&](CommandContext &, Settle) {
               ++runs;
               // The exception comes before any settle, so run_row settles at once with the
               // failure text.
               throw std::runtime_error("late boom");
             }});
  table.add({"ws_update_project", Runs::task, {}, {}, [&](CommandContext &, Settle settle) {
               ++runs;
               settle(std::string("1"));
               // The responder keeps the first settling, so the answer is "1".
               settle(std::string("2"));
             }});
  // Never settles: the call still ends, with "the command ended without an answer".
  table.add({"ws_delete_project", Runs::task, {}, {}, [&](CommandContext &, Settle) { ++runs; }});
  // This setup registers nothing, so any row naming a state is refused.
  RunningShell program(std::move(table),
                       [](platform::Shell &) { return std::expected<void, std::string>{}; });
  ASSERT_TRUE(program.up());
  struct Case {
    const char *command;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {"ws_customers", 422, R"("command ws_customers failed: boom")"},
      {"ws_get_rounding", 200, R"("task")"},
      {"diag_info", 200, R"("main")"},
      {"restore_status", 422, R"("state not managed for command restore_status: RestoreIssue")"},
      {"kv_get", 422, R"({"code":"E_NOT_FOUND","params":{"id":"4"}})"},
      {"kv_set", 422, R"("Command kv_set not found")"},
      {"ws_projects", 200, R"("later")"},
      {"ws_create_project", 422, R"("command ws_create_project failed: late boom")"},
      {"ws_update_project", 200, "1"},
      {"ws_delete_project", 422, R"("the command ended without an answer")"},
  };
  for (const auto &c : cases) {
    const Answer a = program.call("main", c.command, "{}");
    EXPECT_EQ(a.status, c.status) << c.command;
    EXPECT_EQ(a.body, c.answer) << c.command;
  }
  EXPECT_EQ(runs, 8); // the missing state ran no body
  // Closing the harness end ends the shell with exit code 0.
  EXPECT_EQ(program.stop(), 0);
}

} // namespace
} // namespace tobrek::app::shell
