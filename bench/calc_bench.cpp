// Line calculation costs: one construction calculated at one point, as a
// project re-evaluates every construction on each rounding change: a small
// window (frame cut with mitred ends and count, glass pane, workshop-rounded
// gasket, conditional hinge count) and the built-in example's casement. The "allocs" counter is
// heap allocations per line.
#include "calc/line.hpp"
#include "calc/testdata/fixture.hpp"
#include "catalog/example_system.hpp"
#include "validate/validate_system.hpp"

#include <benchmark/benchmark.h>

#include "heap_counter.hpp"

namespace {

using namespace tobrek::core;
using namespace tobrek::core::calc;

Rational length(std::string_view text) {
  return numbers::parse_quantity(text, numbers::Dim::length, true).value().value;
}

void calculate_window_line(benchmark::State &state) {
  const calc::ValidatedSystem system = testfix::compile(testfix::window_system()).value();
  const WorkshopPolicies workshop{
      {OutputKind::gasket_length,
       WorkshopPolicy{"workshop:gasket_length", parse_increment("5mm").value(),
                      RoundingMode::floor}}};
  const Values inputs{{"H", length("1650.5mm")}, {"W", length("1234.25mm")}};
  const CancelFlag cancel = make_cancel_flag();
  const std::size_t before = tobrek::bench::heap_allocations.load();
  for (auto _ : state) {
    auto line = calculate_line(system, "win", inputs, workshop, cancel);
    benchmark::DoNotOptimize(line);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(tobrek::bench::heap_allocations.load() - before) /
                         static_cast<double>(state.iterations()));
}
BENCHMARK(calculate_window_line);

// The built-in example's two-leaf casement: 13 roles, 22 rules.
void calculate_example_casement_line(benchmark::State &state) {
  const calc::ValidatedSystem system =
      validate::validate_system(catalog::example_system().value(), nullptr).value();
  const WorkshopPolicies workshop{
      {OutputKind::gasket_length,
       WorkshopPolicy{"workshop:gasket_length", parse_increment("1mm").value(),
                      RoundingMode::half_even}}};
  const Values inputs{{"H", length("1400mm")}, {"W", length("1600.5mm")}};
  const CancelFlag cancel = make_cancel_flag();
  if (!calculate_line(system, "casement_2", inputs, workshop, cancel).value().ok)
    state.SkipWithError("the example line has findings");
  const std::size_t before = tobrek::bench::heap_allocations.load();
  for (auto _ : state) {
    auto line = calculate_line(system, "casement_2", inputs, workshop, cancel);
    benchmark::DoNotOptimize(line);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(tobrek::bench::heap_allocations.load() - before) /
                         static_cast<double>(state.iterations()));
}
BENCHMARK(calculate_example_casement_line);

} // namespace

BENCHMARK_MAIN();
