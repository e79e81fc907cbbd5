// Formula costs: compiling a typical rule formula (parse and dimension check)
// and evaluating a compiled one, with and without the per-node trace. The
// "allocs" counter is heap allocations per call: the trace-free evaluation of
// small values must stay at zero.
#include "rules/canonical.hpp"
#include "rules/eval.hpp"

#include <benchmark/benchmark.h>

#include "heap_counter.hpp"


namespace {

using namespace tobrek::core;
using namespace tobrek::core::rules;

// A sash cut length: two widths, a rebate, a gasket allowance, a mullion
// split above a width threshold.
constexpr std::string_view typical =
    "if(w > 1200, (w - 2 * 22.5) / 2 - 3mm, w - 45 - 3mm) + min(h, 2400) * 0";

const Scope &scope() {
  static const Scope names = {
      {"w", {std::nullopt, false, numbers::Dim::length}},
      {"h", {std::nullopt, false, numbers::Dim::length}},
      {"n", {std::nullopt, true, numbers::Dim::dimensionless}},
  };
  return names;
}

const Variables &point() {
  static const Variables values = {
      {"w", numbers::Rational(1'450'000'000)},
      {"h", numbers::Rational(2'100'000'000)},
      {"n", numbers::Rational(2)},
  };
  return values;
}

TypedFormula compiled(std::string_view text, ExpectedKind kind) {
  return check_dimensions(*parse_formula(text).value(), scope(), kind).value();
}

template <typename Body> void measure(benchmark::State &state, Body body) {
  const std::size_t before = tobrek::bench::heap_allocations.load();
  for (auto _ : state)
    body();
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(tobrek::bench::heap_allocations.load() - before) /
                         static_cast<double>(state.iterations()));
}

void BM_ParseAndCheck(benchmark::State &state) {
  measure(state, [] {
    auto expr = parse_formula(typical);
    auto formula = check_dimensions(**expr, scope(), ExpectedKind::length);
    benchmark::DoNotOptimize(formula);
  });
}
BENCHMARK(BM_ParseAndCheck);

void BM_EvalValue(benchmark::State &state) {
  const TypedFormula formula = compiled(typical, ExpectedKind::length);
  measure(state, [&] { benchmark::DoNotOptimize(eval_value(formula, point())); });
}
BENCHMARK(BM_EvalValue);

void BM_EvalTraced(benchmark::State &state) {
  const TypedFormula formula = compiled(typical, ExpectedKind::length);
  measure(state, [&] { benchmark::DoNotOptimize(eval(formula, point())); });
}
BENCHMARK(BM_EvalTraced);

void BM_EvalValueCount(benchmark::State &state) {
  const TypedFormula formula = compiled("ceil((w - 90mm) / 600mm) * n + 1", ExpectedKind::count);
  measure(state, [&] { benchmark::DoNotOptimize(eval_value(formula, point())); });
}
BENCHMARK(BM_EvalValueCount);

void BM_CanonicalText(benchmark::State &state) {
  const TypedFormula formula = compiled(typical, ExpectedKind::length);
  measure(state, [&] { benchmark::DoNotOptimize(canonical_text(formula)); });
}
BENCHMARK(BM_CanonicalText);

} // namespace

BENCHMARK_MAIN();
