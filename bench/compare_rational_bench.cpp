// Rational against FLINT's fmpq on typical lengths (up to 10^12 nm, small
// denominators, most whole): add, a running sum of lengths, compare, and the
// mix formulas and costing do (a length times a factor added to a total).
// FLINT keeps its results in place, at its best. Prints the ratios at the end.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <flint/fmpq.h>

#include "numbers/rational.hpp"
#include "ratio_report.hpp"

namespace {

using tobrek::core::numbers::Rational;

constexpr std::size_t pool_size = 1024;

struct Pools {
  std::vector<Rational> left, right, factors;
};

// Lengths with the denominators formulas make (halves, thirds, quarters,
// eighths), and the factors lengths are multiplied by (counts and simple
// fractions).
const Pools &pools() {
  static const Pools p = [] {
    Pools out;
    std::mt19937_64 gen(42);
    const std::uint64_t dens[] = {1, 1, 1, 1, 2, 3, 4, 8};
    for (std::size_t i = 0; i < pool_size; ++i) {
      const auto num = static_cast<std::int64_t>(gen() % 1'000'000'000'000) + 1;
      out.left.push_back(Rational::from_fraction(num, dens[gen() % std::size(dens)]));
      out.factors.push_back(
          Rational::from_fraction(static_cast<std::int64_t>(gen() % 12) + 1, gen() % 4 + 1));
    }
    out.right.assign(out.left.rbegin(), out.left.rend());
    return out;
  }();
  return p;
}

// The same values as FLINT fractions.
class FmpqPool {
public:
  explicit FmpqPool(const std::vector<Rational> &values) : values_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      fmpq_init(values_[i].q);
      const mpq_class q = values[i].to_mpq();
      fmpq_set_mpq(values_[i].q, q.get_mpq_t());
    }
  }
  ~FmpqPool() {
    for (auto &v : values_)
      fmpq_clear(v.q);
  }
  FmpqPool(const FmpqPool &) = delete;
  FmpqPool &operator=(const FmpqPool &) = delete;
  const fmpq *operator[](std::size_t i) const { return values_[i].q; }

private:
  struct Value {
    fmpq_t q;
  };
  std::vector<Value> values_;
};

struct Fmpq {
  Fmpq() { fmpq_init(q); }
  ~Fmpq() { fmpq_clear(q); }
  Fmpq(const Fmpq &) = delete;
  Fmpq &operator=(const Fmpq &) = delete;
  fmpq_t q;
};

template <class Op> void run(benchmark::State &state, Op op) {
  std::size_t i = 0;
  for (auto _ : state) {
    op(i);
    i = (i + 1) % pool_size;
  }
}

void rational_add(benchmark::State &state) {
  const Pools &p = pools();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(p.left[i] + p.right[i]); });
}
void flint_add(benchmark::State &state) {
  const FmpqPool a(pools().left), b(pools().right);
  Fmpq r;
  run(state, [&](std::size_t i) {
    fmpq_add(r.q, a[i], b[i]);
    benchmark::DoNotOptimize(r.q);
  });
}

// A running total of lengths, restarted every pool.
void rational_sum(benchmark::State &state) {
  const Pools &p = pools();
  Rational total;
  run(state, [&](std::size_t i) {
    total += p.left[i];
    benchmark::DoNotOptimize(total);
    if (i == 0)
      total = Rational();
  });
}
void flint_sum(benchmark::State &state) {
  const FmpqPool a(pools().left);
  Fmpq total;
  run(state, [&](std::size_t i) {
    fmpq_add(total.q, total.q, a[i]);
    benchmark::DoNotOptimize(total.q);
    if (i == 0)
      fmpq_zero(total.q);
  });
}

void rational_compare(benchmark::State &state) {
  const Pools &p = pools();
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(p.left[i] < p.right[i]); });
}
void flint_compare(benchmark::State &state) {
  const FmpqPool a(pools().left), b(pools().right);
  run(state, [&](std::size_t i) { benchmark::DoNotOptimize(fmpq_cmp(a[i], b[i]) < 0); });
}

// total += length * factor, restarted every pool.
void rational_mix(benchmark::State &state) {
  const Pools &p = pools();
  Rational total;
  run(state, [&](std::size_t i) {
    total += p.left[i] * p.factors[i];
    benchmark::DoNotOptimize(total);
    if (i == 0)
      total = Rational();
  });
}
void flint_mix(benchmark::State &state) {
  const FmpqPool a(pools().left), f(pools().factors);
  Fmpq total;
  run(state, [&](std::size_t i) {
    fmpq_addmul(total.q, a[i], f[i]);
    benchmark::DoNotOptimize(total.q);
    if (i == 0)
      fmpq_zero(total.q);
  });
}

BENCHMARK(rational_add);
BENCHMARK(flint_add);
BENCHMARK(rational_sum);
BENCHMARK(flint_sum);
BENCHMARK(rational_compare);
BENCHMARK(flint_compare);
BENCHMARK(rational_mix);
BENCHMARK(flint_mix);

} // namespace

int main(int argc, char **argv) {
  return tobrek::bench::run_with_ratios(
      argc, argv,
      {{"add", "rational_add", "flint_add"},
       {"sum of lengths", "rational_sum", "flint_sum"},
       {"compare", "rational_compare", "flint_compare"},
       {"mix (total += length * factor)", "rational_mix", "flint_mix"}});
}
