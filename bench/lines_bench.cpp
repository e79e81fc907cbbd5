// A project of 500 mixed constructions of the built-in example catalogue
// (every typology at several sizes and handings, rows still missing a size,
// rows with unreadable entries, and manual constructions with typed-in
// lines): re-evaluating every row, as a change of workshop rounding does,
// and opening the project with its answer written, as the workspace screen
// asks on every visit.
#include <benchmark/benchmark.h>

#include "lines_project.hpp"
#include "json/writer.hpp"

namespace {

using namespace tobrek::app;
using tobrek::bench::Project;

Project &project() {
  static Project p;
  return p;
}

void reevaluate_project(benchmark::State &state) {
  Project &p = project();
  auto rows = lines::load_project_constructions(p.conn, 1).value();
  auto ctx = p.context();
  lines::EvalContext eval = ctx.eval();
  auto cancel = tobrek::core::make_cancel_flag();
  for (auto _ : state) {
    auto evaluated = lines::evaluate_constructions_cancellable(eval, rows, cancel);
    benchmark::DoNotOptimize(evaluated);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(reevaluate_project)->Unit(benchmark::kMillisecond);

void open_project_answer(benchmark::State &state) {
  Project &p = project();
  auto ctx = p.context();
  auto cancel = tobrek::core::make_cancel_flag();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = workspace::open_project(ctx, 1, cancel);
    tobrek::core::json::TextWriter w;
    workspace::write_json(w, reply.value());
    bytes = w.text().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(open_project_answer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
