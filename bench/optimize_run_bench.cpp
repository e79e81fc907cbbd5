// Optimising a project of 500 constructions end to end through the real
// workspace thread: the cutting job built, the optimiser run on its
// "optimize" thread, the draft stored and the cut view answered as the page
// receives it. The project is evaluated once before the timed runs.
#include <benchmark/benchmark.h>

#include <future>

#include "lines_project.hpp"
#include "shell/bridge.hpp"
#include "workspace/reply.hpp"

namespace {

using namespace tobrek::app;

void optimize_500_constructions(benchmark::State &state) {
  tobrek::bench::Project p;
  (void)p.conn
      .exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
            "('start_trim', '10mm'), ('end_trim', '10mm'), ('min_offcut', '300mm');"
            "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
            "('cut_length', 'half_even', '1mm'), ('glass_dimension', 'half_even', '1mm'), "
            "('gasket_length', 'half_even', '1mm')")
      .value();
  auto ended = std::make_shared<std::promise<void>>();
  auto finished = ended->get_future();
  auto handle = shell::spawn_workspace_thread(
      {p.dir / "tobrek-workspace.sqlite", {}, &store::system_clock(), [ended] {
         ended->set_value();
       }});
  if (!handle) {
    state.SkipWithError("the workspace thread did not start");
    return;
  }
  const auto run = [&]() -> std::expected<std::string, std::string> {
    auto result = shell::wait_workspace_reply(
        shell::send_workspace_request(*handle, workspace::CutOptimize{1, false}));
    if (!result)
      return std::unexpected(store::fmt_app_error(result.error()));
    return workspace::serialize_reply_text(std::move(*result));
  };
  if (!run()) {
    state.SkipWithError("the optimisation failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = run();
    if (!text) {
      state.SkipWithError(text.error().c_str());
      break;
    }
    bytes = text->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  handle = std::unexpected(store::AppError::other("done"));
  finished.wait();
}
BENCHMARK(optimize_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
