// The job cost and the supplier order list of a project of 500 constructions
// whose plan is made and released, through the real workspace thread and
// written as the page receives them. Every article is priced on the unit its
// kind needs, the windows take a glass article and a workshop labour rate
// applies, so every part of the costing runs.
#include <benchmark/benchmark.h>

#include "released_project.hpp"

namespace {

using namespace tobrek::app;
using tobrek::bench::Released;

constexpr const char *priced_workshop =
    "INSERT INTO items (id, kind, supplier, code, name, price_unit, origin, created_at, "
    "updated_at) VALUES (900, 'glass', 'Verre', 'G4', 'Float 4/16/4', 'm2', 'quick', 't', 't');"
    "UPDATE items SET price_unit = CASE kind WHEN 'profile' THEN 'm' WHEN 'glass' THEN 'm2' "
    "WHEN 'accessory' THEN CASE WHEN measure = 'length' THEN 'm' ELSE 'piece' END "
    "ELSE 'piece' END;"
    "INSERT INTO prices (item_id, finish_id, amount_centimes, updated_at) "
    "SELECT id, NULL, 1000 + (id * 37) % 5000, 't' FROM items;"
    "UPDATE constructions SET glass_item_id = 900 WHERE typology_id IS NOT NULL;"
    "INSERT INTO typology_rates (system_id, typology_id, labour_basis, labour_centimes) "
    "VALUES (NULL, NULL, 'unit', 4500)";

// The answer's JSON text for the request, or none once the benchmark is
// told why.
std::optional<std::string> answer_of(Released &r, benchmark::State &state,
                                     workspace::WorkspaceRequest request) {
  auto reply = r.call(std::move(request));
  if (!reply) {
    state.SkipWithError(store::fmt_app_error(reply.error()).c_str());
    return std::nullopt;
  }
  auto text = workspace::serialize_reply_text(std::move(*reply));
  if (!text) {
    state.SkipWithError("the answer could not be written");
    return std::nullopt;
  }
  return std::move(*text);
}

void run(benchmark::State &state, const workspace::WorkspaceRequest &request) {
  Released r(priced_workshop);
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = answer_of(r, state, request);
    if (!text)
      break;
    bytes = text->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void cost_view_500_constructions(benchmark::State &state) {
  run(state, workspace::CostView{1, store::Lang::fr});
}
BENCHMARK(cost_view_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

void order_list_500_constructions(benchmark::State &state) {
  run(state, workspace::OrderListData{1, store::Lang::fr, true});
}
BENCHMARK(order_list_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
