// The round trip of one workspace command as the page makes it: an HTTP call
// on the program's loopback server with a keep-alive client, the window
// permissions, the command switch, the bridge, the workspace thread and back.
// BM_BridgeAlone leaves everything before the bridge out.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <future>
#include <string>

#include "backup/backup.hpp"
#include "shell/bridge.hpp"
#include "shell/commands.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

namespace {

using namespace tobrek::app;

void BM_CommandRoundTrip(benchmark::State &state) {
  store::TempDir dir;
  const shell::Paths paths = shell::resolve_paths((dir.path() / "data").string(), {}, {}).value();
  shell::testing::RunningShell program(
      shell::build_command_table(),
      [&paths](tobrek::platform::Shell &app) { return shell::setup_app(app, paths, "chromium"); });
  if (!program.up()) {
    state.SkipWithError("the program did not start");
    return;
  }
  httplib::Client client(program.origin());
  client.set_keep_alive(true);
  // As the browser does: no small write waits for the previous one's ACK.
  client.set_tcp_nodelay(true);
  const httplib::Headers headers{{"Origin", program.origin()},
                                 {"X-Tobrek-Token", program.token("main")}};
  for (auto _ : state) {
    auto res = client.Post("/ipc/ws_get_rounding", headers, "{}", "application/json");
    if (!res || res->status != 200 || res->body != "[]") {
      state.SkipWithError("ws_get_rounding did not answer []");
      break;
    }
  }
  client.stop();
  program.stop();
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BridgeAlone(benchmark::State &state) {
  store::TempDir dir;
  const auto file = dir.path() / "tobrek-workspace.sqlite";
  if (!backup::open_workspace_db(file)) {
    state.SkipWithError("the workspace file could not be made");
    return;
  }
  std::promise<void> ended;
  auto ws = shell::spawn_workspace_thread(
      {file, {}, &store::system_clock(), [&ended] { ended.set_value(); }});
  if (!ws) {
    state.SkipWithError("the workspace thread did not start");
    return;
  }
  for (auto _ : state) {
    auto result =
        shell::wait_workspace_reply(shell::send_workspace_request(*ws, workspace::GetRounding{}));
    if (!result) {
      state.SkipWithError("the workspace thread refused");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  // The thread ends once its last sender goes; its connection closes before
  // the folder does.
  { auto gone = std::move(*ws); }
  ended.get_future().wait();
}
BENCHMARK(BM_BridgeAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
