// Validation of a whole catalogue, as the workspace does for the built-in
// example at every start and the catalogue screens do for a draft. Reports
// the time per run and, as counters, the peak of live heap bytes during one
// run (C++ heap and GMP's allocator) and the heap allocations per run.

#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "heap_counter.hpp"

#include "calc/testdata/fixture.hpp"
#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "validate/validate_system.hpp"

namespace {

using namespace tobrek::core;

catalog::System read_catalogue(const std::string &relative) {
  std::ifstream in(std::string(TOBREK_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return catalog::system_from_json(text.str()).value();
}

void run(benchmark::State &state, const catalog::System &system) {
  const CancelFlag cancel = make_cancel_flag();
  std::size_t peak = 0;
  const std::size_t before = tobrek::bench::heap_allocations.load();
  for (auto _ : state) {
    catalog::System copy = system;
    const std::size_t base = tobrek::bench::reset_peak();
    auto validated = validate::validate_system(std::move(copy), cancel);
    const auto &findings =
        validated ? validated->findings.diagnostics : validated.error().diagnostics;
    if (!findings.empty()) {
      static std::string first;
      first = "the catalogue did not validate cleanly: " + tobrek::core::to_debug_text(findings[0]);
      state.SkipWithError(first.c_str());
      break;
    }
    benchmark::DoNotOptimize(validated);
    peak = std::max(peak, tobrek::bench::peak_bytes.load() - base);
  }
  state.counters["peak_heap_kib"] = benchmark::Counter(static_cast<double>(peak) / 1024.0);
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(tobrek::bench::heap_allocations.load() - before) /
                         static_cast<double>(state.iterations()));
}

// The built-in example: six typologies, validated at every start.
void validate_example(benchmark::State &state) { run(state, catalog::example_system().value()); }
BENCHMARK(validate_example)->Unit(benchmark::kMillisecond);

// A heavy typology: 58 switching cut lengths (29 on the width, 29 on the
// height) with their counts, 174 rules, sampled on a grid of 63 x 63 = 3969
// points: close to the largest grid one typology can get.
catalog::System heavy_system() {
  using catalog::OutputKind;
  catalog::System s = testfix::window_system();
  catalog::Typology &t = s.typologies[0];
  for (int k = 0; k < 58; ++k) {
    const std::string role = "bar" + std::to_string(k);
    const std::string input = k < 29 ? "W" : "H";
    const std::string at = std::to_string(400 + 70 * (k % 29)) + "mm";
    t.roles.push_back(
        {role,
         {testfix::out(OutputKind::cut_length), testfix::out(OutputKind::piece_count)},
         false,
         t.roles[0].names});
    catalog::Rule wide = testfix::rule(role + "_wide", role, OutputKind::cut_length,
                                       input + " - 10mm", catalog::TargetProfile{"P1"});
    wide.condition = input + " > " + at;
    wide.ends = catalog::EndsAuthored{"90", "90"};
    catalog::Rule narrow = wide;
    narrow.id = role + "_narrow";
    narrow.formula = input + " - 20mm";
    narrow.condition = input + " <= " + at;
    t.rules.push_back(wide);
    t.rules.push_back(narrow);
    t.rules.push_back(testfix::rule(role + "_n", role, OutputKind::piece_count, "2",
                                    catalog::TargetProfile{"P1"}));
  }
  return s;
}

void validate_heavy_typology(benchmark::State &state) { run(state, heavy_system()); }
BENCHMARK(validate_heavy_typology)->Unit(benchmark::kMillisecond)->Iterations(2);

void validate_small_window(benchmark::State &state) {
  run(state, read_catalogue("core/validate/testdata/validated_window.json"));
}
BENCHMARK(validate_small_window)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
