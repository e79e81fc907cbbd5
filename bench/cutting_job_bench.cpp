// The largest job the optimiser accepts: 4,096 demands, 10,000 pieces, a
// 4 mm kerf, 10 mm trims, mitred ends and a few stored offcuts, planned in one
// profile/colour group (the heaviest case for the heuristic) and spread over
// 32 groups. The largest job is also optimised ranking candidates by their
// whole JSON texts, as the optimiser once did, and the ratio printed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "numbers/quantity.hpp"
#include "opt/optimize.hpp"
#include "opt/plan_json.hpp"
#include "opt/testdata/text_ranking.hpp"
#include "ratio_report.hpp"

namespace {

namespace opt = tobrek::opt;
constexpr std::int64_t mm = 1'000'000;

opt::Job largest_job(std::size_t groups) {
  std::mt19937_64 rng(4096);
  const char *angles[] = {"90", "90", "45", "60", "30", "67.5"};
  opt::Job job;
  job.id = "bench";
  job.settings = opt::JobSettings{4 * mm, 10 * mm, 10 * mm, 500 * mm};
  for (std::size_t i = 0; i < opt::max_demands; ++i) {
    const opt::GroupKey key{"P" + std::to_string(i % groups), "white"};
    // 1,808 demands of 3 and 2,288 of 2: 10,000 pieces.
    const std::uint64_t quantity = i < 1808 ? 3 : 2;
    const auto start = *tobrek::core::numbers::parse_value(angles[rng() % 6]);
    const auto end = *tobrek::core::numbers::parse_value(angles[rng() % 6]);
    const std::int64_t length = (200 + static_cast<std::int64_t>(rng() % 2600)) * mm;
    job.demands.push_back(opt::Demand{key, start, end, "D" + std::to_string(i),
                                      opt::LengthRatio{length, 1}, quantity,
                                      opt::CutConvention::long_point});
    opt::GroupStock &stock = job.stock[key];
    if (stock.bar_lengths.empty()) {
      for (const std::int64_t bar : {6000, 6500, 7000}) {
        stock.bar_lengths.push_back(opt::LengthRatio{bar * mm, 1});
      }
      for (int o = 0; o < 20; ++o) {
        stock.offcuts.push_back(opt::StockOffcut{
            "o" + std::to_string(o),
            opt::LengthRatio{(800 + static_cast<std::int64_t>(rng() % 3000)) * mm, 1}});
      }
    }
  }
  return job;
}

void BM_LargestJob(benchmark::State &state, opt::PlanRanking ranking) {
  const opt::Job job = largest_job(static_cast<std::size_t>(state.range(0)));
  if (ranking != opt::rank_by_plan_key) {
    const auto ours = opt::optimize_job(job, tobrek::core::make_cancel_flag());
    const auto other = opt::optimize_job(job, tobrek::core::make_cancel_flag(), ranking);
    if (!ours || !other || opt::plan_to_json(*ours) != opt::plan_to_json(*other)) {
      state.SkipWithError("the two rankings give different plans");
      return;
    }
  }
  std::uint64_t bars = 0;
  for (auto _ : state) {
    auto plan = opt::optimize_job(job, tobrek::core::make_cancel_flag(), ranking);
    if (!plan) {
      state.SkipWithError("the job was refused");
      return;
    }
    bars = 0;
    for (const auto &group : plan->groups) {
      bars += group.totals.new_bar_count;
    }
    benchmark::DoNotOptimize(bars);
  }
  state.counters["new_bars"] = static_cast<double>(bars);
}
BENCHMARK_CAPTURE(BM_LargestJob, plan_key, opt::rank_by_plan_key)
    ->Arg(1)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LargestJob, whole_texts, opt::testing::rank_by_text)
    ->Arg(1)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Writing the plan of the largest job, spread over 32 groups, as JSON: the
// figure to hold when the plan writer changes.
void BM_PlanToJson(benchmark::State &state) {
  const auto plan = opt::optimize_job(largest_job(32), tobrek::core::make_cancel_flag());
  if (!plan) {
    state.SkipWithError("the job was refused");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = opt::plan_to_json(*plan);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_PlanToJson)->Unit(benchmark::kMillisecond);

// 10,000 pieces that take no room (zero length, no kerf): every bar has room
// for every piece, the worst case for the heuristic's bar choices.
void BM_PiecesWithoutRoom(benchmark::State &state) {
  opt::Job job;
  job.id = "bench";
  job.settings = opt::JobSettings{0, 0, 0, 500 * mm};
  const opt::GroupKey key{"P", "white"};
  const auto square = *tobrek::core::numbers::parse_value("90");
  job.demands.push_back(opt::Demand{key, square, square, "Z", opt::LengthRatio{0, 1},
                                    opt::max_pieces, opt::CutConvention::square});
  job.stock[key].bar_lengths.push_back(opt::LengthRatio{6000 * mm, 1});
  for (auto _ : state) {
    auto plan = opt::optimize_job(job, tobrek::core::make_cancel_flag());
    if (!plan) {
      state.SkipWithError("the job was refused");
      return;
    }
    benchmark::DoNotOptimize(plan->groups.size());
  }
}
BENCHMARK(BM_PiecesWithoutRoom)->Unit(benchmark::kMillisecond)->Iterations(1);

// How long the optimiser takes to answer a cancel set at points spread over
// one run of the one-group job: the worst answer over 20 points.
void BM_CancelAnswer(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const opt::Job job = largest_job(1);
  const auto start = Clock::now();
  (void)opt::optimize_job(job, tobrek::core::make_cancel_flag());
  const auto full = Clock::now() - start;
  double worst_ms = 0;
  for (auto _ : state) {
    for (int k = 1; k <= 20; ++k) {
      const auto flag = tobrek::core::make_cancel_flag();
      Clock::time_point set_at;
      std::thread canceller([&] {
        std::this_thread::sleep_for(full * k / 21);
        set_at = Clock::now();
        flag->store(true);
      });
      const auto result = opt::optimize_job(job, flag);
      const auto done = Clock::now();
      canceller.join();
      if (!result) {
        worst_ms =
            std::max(worst_ms, std::chrono::duration<double, std::milli>(done - set_at).count());
      }
    }
  }
  state.counters["worst_answer_ms"] = worst_ms;
}
BENCHMARK(BM_CancelAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  return tobrek::bench::run_with_ratios(
      argc, argv,
      {{"largest job, 1 group: plan key / texts", "BM_LargestJob/plan_key/1/iterations:1",
        "BM_LargestJob/whole_texts/1/iterations:1"},
       {"largest job, 32 groups: plan key / texts", "BM_LargestJob/plan_key/32/iterations:1",
        "BM_LargestJob/whole_texts/32/iterations:1"}});
}
