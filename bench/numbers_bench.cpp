// Exact arithmetic on typical lengths (up to 10^12 nm, small denominators):
// Rational against plain GMP, with heap allocations counted per operation.
// Allocation counts cover both the C++ heap (operator new) and GMP's own
// allocator (mp_set_memory_functions), installed for this program only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "heap_counter.hpp"
#include <gmp.h>
#include <gmpxx.h>

#include "numbers/rational.hpp"

namespace {

using tobrek::core::numbers::Rational;

constexpr std::size_t pool_size = 1024;

// Lengths in nanometres up to 10^12 with the small denominators that formulas
// make (halves, thirds, quarters, eighths); most are whole.
std::vector<Rational> typical_lengths() {
  std::mt19937_64 gen(42);
  const std::uint64_t dens[] = {1, 1, 1, 1, 2, 3, 4, 8};
  std::vector<Rational> out;
  out.reserve(pool_size);
  for (std::size_t i = 0; i < pool_size; ++i) {
    const auto num = static_cast<std::int64_t>(gen() % 1'000'000'000'000) + 1;
    out.push_back(Rational::from_fraction(num, dens[gen() % std::size(dens)]));
  }
  return out;
}

const std::vector<Rational> &left() {
  static const std::vector<Rational> v = typical_lengths();
  return v;
}

// The factors a length is multiplied by in formulas: counts and simple
// fractions (w / 2, 2 * h, 3/4 * w).
const std::vector<Rational> &factors() {
  static const std::vector<Rational> v = [] {
    std::mt19937_64 gen(7);
    std::vector<Rational> out;
    for (std::size_t i = 0; i < pool_size; ++i) {
      out.push_back(
          Rational::from_fraction(static_cast<std::int64_t>(gen() % 12) + 1, gen() % 4 + 1));
    }
    return out;
  }();
  return v;
}

const std::vector<Rational> &right() {
  static const std::vector<Rational> v = [] {
    auto r = typical_lengths();
    std::reverse(r.begin(), r.end());
    return r;
  }();
  return v;
}

std::vector<mpq_class> as_mpq(const std::vector<Rational> &v) {
  std::vector<mpq_class> out;
  out.reserve(v.size());
  for (const auto &x : v) {
    out.push_back(x.to_mpq());
  }
  return out;
}

// Runs `op` over the pool and reports heap allocations per operation.
template <class Op> void run(benchmark::State &state, Op op) {
  std::size_t i = 0;
  const std::uint64_t before = tobrek::bench::heap_allocations.load();
  for (auto _ : state) {
    op(i);
    i = (i + 1) % pool_size;
  }
  const std::uint64_t allocations = tobrek::bench::heap_allocations.load() - before;
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_Rational_Add(benchmark::State &state) {
  const auto &a = left();
  const auto &b = right();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] + b[i]); });
}

void BM_Rational_Mul(benchmark::State &state) {
  const auto &a = left();
  const auto &b = factors();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] * b[i]); });
}

// Length times length: an area of up to 10^24 nm², past one word.
void BM_Rational_MulArea(benchmark::State &state) {
  const auto &a = left();
  const auto &b = right();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] * b[i]); });
}

void BM_Mpq_MulArea(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(right());
  run(state, [&](std::size_t i) {
    mpq_class r = a[i] * b[i];
    benchmark::DoNotOptimize(r);
  });
}

void BM_Rational_Compare(benchmark::State &state) {
  const auto &a = left();
  const auto &b = right();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] < b[i]); });
}

// A running total as the cutting and costing code keeps one.
void BM_Rational_Accumulate(benchmark::State &state) {
  const auto &a = left();
  Rational total;
  run(state, [&](std::size_t i) {
    total += a[i];
    benchmark::DoNotOptimize(total);
    if (i == 0) {
      total = Rational();
    }
  });
}

// Plain GMP, a new result object per operation (what a value type does).
void BM_Mpq_Add(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(right());
  run(state, [&](std::size_t i) {
    mpq_class r = a[i] + b[i];
    benchmark::DoNotOptimize(r);
  });
}

void BM_Mpq_Mul(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(factors());
  run(state, [&](std::size_t i) {
    mpq_class r = a[i] * b[i];
    benchmark::DoNotOptimize(r);
  });
}

void BM_Mpq_Compare(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(right());
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] < b[i]); });
}

// Plain GMP at its best: one result reused in place, no new object.
void BM_MpqInPlace_Add(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(right());
  mpq_class r;
  run(state, [&](std::size_t i) {
    mpq_add(r.get_mpq_t(), a[i].get_mpq_t(), b[i].get_mpq_t());
    benchmark::DoNotOptimize(r);
  });
}

void BM_MpqInPlace_Mul(benchmark::State &state) {
  const auto a = as_mpq(left());
  const auto b = as_mpq(factors());
  mpq_class r;
  run(state, [&](std::size_t i) {
    mpq_mul(r.get_mpq_t(), a[i].get_mpq_t(), b[i].get_mpq_t());
    benchmark::DoNotOptimize(r);
  });
}

void BM_Mpq_Accumulate(benchmark::State &state) {
  const auto a = as_mpq(left());
  mpq_class total;
  run(state, [&](std::size_t i) {
    total += a[i];
    benchmark::DoNotOptimize(total);
    if (i == 0) {
      total = 0;
    }
  });
}

// Values past a machine word take the GMP path inside Rational.
void BM_Rational_AddWide(benchmark::State &state) {
  const Rational big = Rational(INT64_MAX) * Rational(1'000'000);
  const auto &a = left();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(a[i] + big); });
}

// Text forms shown for every cut: a whole number of nanometres in mm.
void BM_Rational_NmToMmText(benchmark::State &state) {
  const auto &a = left();
  run(state,
      [&](std::size_t i) { benchmark::DoNotOptimize(tobrek::core::numbers::nm_to_mm_text(a[i])); });
}

} // namespace

BENCHMARK(BM_Rational_Add);
BENCHMARK(BM_Mpq_Add);
BENCHMARK(BM_MpqInPlace_Add);
BENCHMARK(BM_Rational_Mul);
BENCHMARK(BM_Mpq_Mul);
BENCHMARK(BM_MpqInPlace_Mul);
BENCHMARK(BM_Rational_MulArea);
BENCHMARK(BM_Mpq_MulArea);
BENCHMARK(BM_Rational_Compare);
BENCHMARK(BM_Mpq_Compare);
BENCHMARK(BM_Rational_Accumulate);
BENCHMARK(BM_Mpq_Accumulate);
BENCHMARK(BM_Rational_AddWide);
BENCHMARK(BM_Rational_NmToMmText);

BENCHMARK_MAIN();
