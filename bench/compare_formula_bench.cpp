// Evaluating a compiled rule formula against muparser, a double-precision
// expression library, on the same formulas: by name (eval_value over a table
// of names) and bound to slots (as sampling evaluates), muparser with its
// variables bound once. Prints the ratios at the end.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <muParser.h>

#include "ratio_report.hpp"
#include "rules/eval.hpp"
#include "rules/slots.hpp"

namespace {

using namespace tobrek::core;
using namespace tobrek::core::rules;

struct Formula {
  std::string_view ours;
  ExpectedKind kind;
  std::string_view muparser; // the same in millimetres
};

// A sash cut length (the rules benchmark's typical formula) and a count of
// glazing bars.
constexpr Formula typical = {
    "if(w > 1200, (w - 2 * 22.5) / 2 - 3mm, w - 45 - 3mm) + min(h, 2400) * 0", ExpectedKind::length,
    "(w > 1200 ? (w - 2 * 22.5) / 2 - 3 : w - 45 - 3) + min(h, 2400) * 0"};
constexpr Formula count = {"ceil((w - 90mm) / 600mm) * n + 1", ExpectedKind::count,
                           "ceil((w - 90) / 600) * n + 1"};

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
      {"h", numbers::Rational(2'100'000'000)},
      {"n", numbers::Rational(2)},
      {"w", numbers::Rational(1'450'000'000)},
  };
  return values;
}

TypedFormula compiled(const Formula &formula) {
  return check_dimensions(*parse_formula(formula.ours).value(), scope(), formula.kind).value();
}

void by_name(benchmark::State &state, const Formula &formula) {
  const TypedFormula f = compiled(formula);
  for (auto _ : state)
    benchmark::DoNotOptimize(eval_value(f, point()));
}

void by_slot(benchmark::State &state, const Formula &formula) {
  const TypedFormula f = compiled(formula);
  std::vector<std::optional<numbers::Rational>> slots;
  for (const auto &[name, value] : point())
    slots.emplace_back(value);
  const SlotFormula bound(f, [](std::string_view name) {
    const auto it = point().find(name);
    return it == point().end() ? SlotFormula::no_slot
                               : static_cast<std::uint32_t>(std::distance(point().begin(), it));
  });
  for (auto _ : state)
    benchmark::DoNotOptimize(bound.eval_value(slots));
}

double ceil_of(double x) { return std::ceil(x); }

void muparser(benchmark::State &state, const Formula &formula) {
  double w = 1450;
  double h = 2100;
  double n = 2;
  mu::Parser parser;
  parser.DefineVar("w", &w);
  parser.DefineVar("h", &h);
  parser.DefineVar("n", &n);
  parser.DefineFun("ceil", ceil_of);
  parser.SetExpr(std::string(formula.muparser));
  parser.Eval(); // compiles to its bytecode
  for (auto _ : state)
    benchmark::DoNotOptimize(parser.Eval());
}

BENCHMARK_CAPTURE(by_name, typical, typical);
BENCHMARK_CAPTURE(by_slot, typical, typical);
BENCHMARK_CAPTURE(muparser, typical, typical);
BENCHMARK_CAPTURE(by_name, count, count);
BENCHMARK_CAPTURE(by_slot, count, count);
BENCHMARK_CAPTURE(muparser, count, count);

} // namespace

int main(int argc, char **argv) {
  return tobrek::bench::run_with_ratios(
      argc, argv,
      {{"eval_value by name / muparser", "by_name/typical", "muparser/typical"},
       {"eval bound to slots / muparser", "by_slot/typical", "muparser/typical"},
       {"count: by name / muparser", "by_name/count", "muparser/count"},
       {"count: bound to slots / muparser", "by_slot/count", "muparser/count"}});
}
