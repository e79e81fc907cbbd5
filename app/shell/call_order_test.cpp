// An optimisation and its cancel through the real server, switch and
// workspace thread, numbered as the page numbers its calls: the cancel stops
// the run it was sent after even when it reaches the program first, and
// never a run started after it.
#include "shell/commands.hpp"

#include "opt/optimize.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tobrek::app::shell {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::RunningShell;

class CallOrder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.up());
    // The workspace file is there once the workspace thread has answered.
    ASSERT_EQ(program.call("main", "ws_get_rounding", "{}").status, 200);
    auto conn = store::open_workspace_connection(paths.workspace_file).value();
    ASSERT_TRUE(conn.exec(
        "INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'Client', 'x', 'x');"
        "INSERT INTO projects (id, name, customer_id, created_at, updated_at) VALUES "
        "(1, 'Villa', 1, 'x', 'x');"
        "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
        "system_id, typology_id, inputs) VALUES "
        "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}');"
        "INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
        "('start_trim', '10mm'), ('end_trim', '0mm'), ('min_offcut', '300mm')"));
    // Through its command, which the workspace thread keeps.
    ASSERT_EQ(program
                  .call("main", "ws_set_rounding",
                        R"({"settings":[{"outputKind":"cut_length","mode":"half_even",)"
                        R"("increment":"1mm"},{"outputKind":"gasket_length",)"
                        R"("mode":"half_even","increment":"1mm"}]})")
                  .status,
              200);
    // Before any request: a run that lasts until it is cancelled, or the
    // real optimiser.
    auto ws = program.shell().state().get<WorkspaceHandle>();
    ASSERT_TRUE(ws.has_value());
    (*ws)->registry->optimizer = [this](const opt::Job &job, const core::CancelFlag &flag)
        -> std::expected<opt::Plan, std::vector<opt::OptIssue>> {
      if (!until_cancelled)
        return opt::optimize_job(job, flag);
      const auto give_up = std::chrono::steady_clock::now() + 60s;
      while (!flag->load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
      if (!flag->load())
        return std::unexpected(std::vector<opt::OptIssue>{}); // never cancelled
      return std::unexpected(std::vector{opt::make_issue(opt::OptIssueCode::cancelled)});
    };
  }

  // A call of the main window at its place in the page's order.
  Answer call(const std::string &command, const std::string &body, int place) {
    httplib::Client client(program.origin());
    client.set_read_timeout(120s);
    const httplib::Headers headers{{"Origin", program.origin()},
                                   {"X-Tobrek-Token", program.token("main")},
                                   {"X-Tobrek-Order", "page." + std::to_string(place)}};
    auto res = client.Post("/ipc/" + command, headers, body, "application/json");
    if (!res)
      return {0, "no answer"};
    return {res->status, res->body};
  }
  std::future<Answer> call_async(std::string command, std::string body, int place) {
    return std::async(std::launch::async,
                      [this, command, body, place] { return call(command, body, place); });
  }

  store::TempDir dir;
  Paths paths = resolve_paths((dir.path() / "data").string(), {}, {}).value();
  RunningShell program{build_command_table(),
                       [this](platform::Shell &app) { return setup_app(app, paths, "chromium"); }};
  std::atomic<bool> until_cancelled = true;
};

TEST_F(CallOrder, ACancelStopsTheRunItFollowsAndNoLaterOne) {
  // The cancel leaves first; the program still starts the optimisation
  // before it.
  auto cancel = call_async("ws_cut_cancel", R"({"project":1})", 2);
  auto run = call_async("ws_cut_optimize", R"({"project":1,"useOffcuts":false})", 1);
  const Answer stopped = run.get();
  EXPECT_EQ(stopped.status, 422);
  EXPECT_EQ(stopped.body, R"({"code":"E_CANCELLED","params":{}})");
  EXPECT_EQ(cancel.get().body, "null");

  // Cancelled once more (Esc pressed as the run ended), then optimised
  // again at once: the new run is not touched.
  until_cancelled = false;
  EXPECT_EQ(call("ws_cut_cancel", R"({"project":1})", 3).body, "null");
  const Answer next = call("ws_cut_optimize", R"({"project":1,"useOffcuts":false})", 4);
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_TRUE(next.body.starts_with(R"({"state":"current","draft":{)")) << next.body;
}

} // namespace
} // namespace tobrek::app::shell
