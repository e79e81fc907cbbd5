// The workshop pack of a project of 500 constructions, through the real
// workspace thread once its plan is made and released: the whole pack as the
// page receives it, and the pack's lists written as the CSV files' bytes.
#include <benchmark/benchmark.h>

#include "documents/csv.hpp"
#include "released_project.hpp"

namespace {

using namespace tobrek::app;
using tobrek::bench::Released;

// The pack of the documents, or none once the benchmark is told why.
std::optional<documents::PackView> pack_of(Released &r, benchmark::State &state,
                                           std::vector<std::string> documents) {
  auto reply =
      r.call(workspace::PackViewRequest{documents::PackRequest{1, std::move(documents), "fr"}});
  if (!reply) {
    state.SkipWithError(store::fmt_app_error(reply.error()).c_str());
    return std::nullopt;
  }
  return std::move(std::get<workspace::reply::Pack>(*reply).value);
}

void pack_view_500_constructions(benchmark::State &state) {
  Released r;
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pack = pack_of(r, state, {"cut_list", "bars", "glass", "accessories", "constructions"});
    if (!pack)
      break;
    auto text = workspace::serialize_reply_text(workspace::reply::Pack{std::move(*pack)});
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(pack_view_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the CSV export computes before writing: the pack of its three lists
// and the bytes of the three files.
void csv_lists_500_constructions(benchmark::State &state) {
  Released r;
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pack = pack_of(r, state, {"cut_list", "glass", "accessories"});
    if (!pack)
      break;
    bytes = 0;
    for (const std::string_view list : {"cut_list", "glass", "accessories"})
      bytes +=
          documents::write_csv_file(documents::csv_pack_list_rows(*pack, list, store::Lang::fr))
              .size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["csv_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(csv_lists_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
