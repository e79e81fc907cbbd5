// The quote of a project of 500 constructions whose plan is made and
// released, through the real workspace thread: the preview as the page
// receives it, and the issue, which prices the quote in the three languages,
// numbers it, freezes its body and reads that body back before committing.
// Drawings and components are printed, so the body carries every member.
#include <benchmark/benchmark.h>

#include "released_project.hpp"

namespace {

using namespace tobrek::app;
using tobrek::bench::Released;

// Every article priced on the unit its kind needs (so nothing stops the
// issue), a labour rate, and the settings that put drawings and components
// in the body. The constructions keep their rows, so the plan stays current.
constexpr const char *priced_workshop =
    "UPDATE items SET price_unit = CASE kind WHEN 'profile' THEN 'm' WHEN 'glass' THEN 'm2' "
    "WHEN 'accessory' THEN CASE WHEN measure = 'length' THEN 'm' ELSE 'piece' END "
    "ELSE 'piece' END;"
    "INSERT INTO prices (item_id, finish_id, amount_centimes, updated_at) "
    "SELECT id, NULL, 1000 + (id * 37) % 5000, 't' FROM items;"
    "INSERT INTO typology_rates (system_id, typology_id, labour_basis, labour_centimes) "
    "VALUES (NULL, NULL, 'unit', 4500);"
    "INSERT INTO kv (key, value, updated_at) VALUES ('devis:settings', "
    "'{\"method\":{\"kind\":\"markup\",\"value\":3500},\"showDrawing\":true,"
    "\"showComponents\":true}', 't')";

void run(benchmark::State &state, const workspace::WorkspaceRequest &request) {
  Released r(priced_workshop);
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = r.call(request);
    if (!reply) {
      state.SkipWithError(store::fmt_app_error(reply.error()).c_str());
      break;
    }
    auto text = workspace::serialize_reply_text(std::move(*reply));
    if (!text) {
      state.SkipWithError("the answer could not be written");
      break;
    }
    bytes = text->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void devis_preview_500_constructions(benchmark::State &state) {
  run(state, workspace::DevisPreview{1, store::Lang::fr});
}
BENCHMARK(devis_preview_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration issues one more quote of the project.
void devis_issue_500_constructions(benchmark::State &state) {
  run(state, workspace::DevisIssue{1, store::Lang::fr});
}
BENCHMARK(devis_issue_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
