// One size edit on a project of 500 constructions, as the workspace screen
// sends it while the user types: the edit's transaction, the re-evaluation of
// the changed row, the history step and the answer written as the page
// receives it. Reports the 95th percentile beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "lines_project.hpp"
#include "store/clock.hpp"
#include "workspace/edit.hpp"
#include "workspace/reply.hpp"

namespace {

using namespace tobrek::app;

void size_edit_answer(benchmark::State &state) {
  tobrek::bench::Project p;
  auto ctx = p.context();
  store::FixedClock clock(std::chrono::system_clock::now(), 0);
  (void)workspace::ensure_project_state(ctx, 1).value();
  auto rows = lines::load_project_constructions(p.conn, 1).value();
  std::vector<std::int64_t> sized;
  for (const auto &row : rows)
    if (row.kind == lines::ConstructionKind::catalogue)
      sized.push_back(row.id);
  std::vector<double> times;
  std::size_t bytes = 0;
  std::size_t k = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    clock.advance(std::chrono::milliseconds(1));
    const std::int64_t id = sized[k % sized.size()];
    const int width =
        800 + static_cast<int>((k / sized.size()) % 2) * 100 + static_cast<int>(k % 7);
    ++k;
    auto reply = workspace::apply_project_edit(ctx, clock, 1,
                                               lines::SetSize{id, std::to_string(width) + "x1400"});
    auto text = workspace::serialize_reply_text(workspace::reply::Edited{std::move(reply.value())});
    bytes = text.value().size();
    benchmark::DoNotOptimize(bytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1000);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty())
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(size_edit_answer)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
