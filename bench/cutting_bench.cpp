// Runs the optimiser on cutting-stock instances in the BPPLIB text format
// (m, then C, then m lines "w d"): bars of C mm, pieces of w mm, d of each,
// square ends, no kerf, no trims, every leftover scrap. Prints per instance:
// file name, bars used, lower bound, proven, milliseconds.
//
//   cutting_bench FILE_OR_FOLDER...
//   cutting_bench --digests FILE_OR_FOLDER...   the SHA-256 of each plan's JSON
//                                         text in place of the time, so two
//                                         builds' plans can be compared by diff
//   cutting_bench --compare-ranking [--benchmark_...] FILE_OR_FOLDER...
//                                         checks that ranking candidates by the
//                                         plan key gives the plans, byte for
//                                         byte, that ranking them by their whole
//                                         JSON texts gave, then times both over
//                                         all the instances in one run and
//                                         prints the ratio
//   cutting_bench --cancel-probe N FILE   cancel N times spread over one run
//                                         and print the slowest answer
#include "opt/optimize.hpp"

#include "numbers/quantity.hpp"
#include "opt/plan_json.hpp"
#include "opt/testdata/text_ranking.hpp"
#include "ratio_report.hpp"

#include "json/sha256.hpp"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace opt = tobrek::opt;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t nm_per_mm = 1'000'000;

std::optional<opt::Job> read_instance(const fs::path &path) {
  std::ifstream in(path);
  std::int64_t kinds = 0;
  std::int64_t capacity = 0;
  if (!(in >> kinds >> capacity) || kinds < 0 || capacity <= 0) {
    return std::nullopt;
  }
  const auto square = tobrek::core::numbers::parse_value("90");
  opt::Job job;
  job.id = path.stem().string();
  // A minimum offcut longer than the bar makes every leftover scrap.
  job.settings = opt::JobSettings{0, 0, 0, static_cast<std::uint64_t>(capacity * nm_per_mm + 1)};
  const opt::GroupKey key{"bar", ""};
  for (std::int64_t i = 0; i < kinds; ++i) {
    std::int64_t width = 0;
    std::uint64_t count = 0;
    if (!(in >> width >> count)) {
      return std::nullopt;
    }
    job.demands.push_back(opt::Demand{key, *square, *square, std::to_string(width),
                                      opt::LengthRatio{width * nm_per_mm, 1}, count,
                                      opt::CutConvention::square});
  }
  job.stock[key].bar_lengths.push_back(opt::LengthRatio{capacity * nm_per_mm, 1});
  return job;
}

std::vector<fs::path> instances(int argc, char **argv, int first) {
  std::vector<fs::path> files;
  for (int i = first; i < argc; ++i) {
    const fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      std::vector<fs::path> inside;
      for (const auto &entry : fs::directory_iterator(arg)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
          inside.push_back(entry.path());
        }
      }
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(arg);
    }
  }
  return files;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run_all(const std::vector<fs::path> &files, bool digests) {
  int failures = 0;
  for (const fs::path &file : files) {
    const auto job = read_instance(file);
    if (!job) {
      std::cerr << file.filename().string() << ": not an instance\n";
      ++failures;
      continue;
    }
    const auto start = Clock::now();
    const auto plan = opt::optimize_job(*job, tobrek::core::make_cancel_flag());
    const double ms = ms_since(start);
    if (!plan) {
      std::cerr << file.filename().string() << ": " << opt::code_name(plan.error().front().code)
                << "\n";
      ++failures;
      continue;
    }
    const opt::GroupPlan &group = plan->groups.front();
    std::cout << file.filename().string() << '\t' << group.totals.new_bar_count << '\t'
              << group.lower_bound.bars << '\t' << (group.proven ? "true" : "false") << '\t';
    if (digests) {
      std::cout << tobrek::core::json::sha256_hex(opt::plan_to_json(*plan)) << '\n';
    } else {
      std::cout << ms << '\n';
    }
  }
  return failures == 0 ? 0 : 1;
}

// Sets the flag at points spread over one uncancelled run and measures how
// long the optimiser takes to answer each time.
int cancel_probe(int probes, const fs::path &file) {
  const auto job = read_instance(file);
  if (!job || probes <= 0) {
    return 1;
  }
  const auto start = Clock::now();
  (void)opt::optimize_job(*job, tobrek::core::make_cancel_flag());
  const double full_ms = ms_since(start);
  double worst = 0;
  for (int k = 1; k <= probes; ++k) {
    const auto flag = tobrek::core::make_cancel_flag();
    const auto delay = std::chrono::duration<double, std::milli>(full_ms * k / (probes + 1));
    Clock::time_point set_at;
    std::thread canceller([&] {
      std::this_thread::sleep_for(delay);
      set_at = Clock::now();
      flag->store(true);
    });
    const auto result = opt::optimize_job(*job, flag);
    const auto done = Clock::now();
    canceller.join();
    const bool cancelled = !result && result.error().front().code == opt::OptIssueCode::cancelled;
    const double answer =
        cancelled ? std::chrono::duration<double, std::milli>(done - set_at).count() : 0;
    worst = std::max(worst, answer);
  }
  std::cout << file.filename().string() << "\trun_ms\t" << full_ms << "\tworst_cancel_ms\t" << worst
            << '\n';
  return 0;
}

// The plans of both rankings, compared instance by instance; then the time of
// optimising every instance, ranking each way, in one Google Benchmark run.
int compare_ranking(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<opt::Job> jobs;
  for (const fs::path &file : instances(argc, argv, 2)) {
    auto job = read_instance(file);
    if (!job) {
      std::cerr << file.filename().string() << ": not an instance\n";
      return 1;
    }
    jobs.push_back(std::move(*job));
  }
  std::size_t identical = 0;
  for (const opt::Job &job : jobs) {
    const auto ours = opt::optimize_job(job, tobrek::core::make_cancel_flag());
    const auto by_text =
        opt::optimize_job(job, tobrek::core::make_cancel_flag(), opt::testing::rank_by_text);
    if (ours && by_text && opt::plan_to_json(*ours) == opt::plan_to_json(*by_text)) {
      ++identical;
    } else {
      std::cerr << job.id << ": the two rankings give different plans\n";
    }
  }
  std::cout << "identical plans: " << identical << " of " << jobs.size() << "\n";
  if (identical != jobs.size() || jobs.empty()) {
    return 1;
  }
  const auto optimise_all = [&jobs](benchmark::State &state, opt::PlanRanking ranking) {
    for (auto _ : state) {
      for (const opt::Job &job : jobs) {
        auto plan = opt::optimize_job(job, tobrek::core::make_cancel_flag(), ranking);
        benchmark::DoNotOptimize(plan);
      }
    }
    state.counters["instances"] = static_cast<double>(jobs.size());
  };
  benchmark::RegisterBenchmark("ranked_by_text", optimise_all, opt::testing::rank_by_text)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ranked_by_plan_key", optimise_all, opt::rank_by_plan_key)
      ->Unit(benchmark::kMillisecond);
  tobrek::bench::RatioReporter reporter(
      {{"plan key / whole texts", "ranked_by_plan_key", "ranked_by_text"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--compare-ranking") {
    return compare_ranking(argc, argv);
  }
  if (argc >= 4 && std::string_view(argv[1]) == "--cancel-probe") {
    return cancel_probe(std::atoi(argv[2]), argv[3]);
  }
  if (argc < 2) {
    std::cerr << "usage: cutting_bench [--digests | --compare-ranking] FILE_OR_FOLDER... | "
                 "--cancel-probe N FILE\n";
    return 2;
  }
  const bool digests = std::string_view(argv[1]) == "--digests";
  return run_all(instances(argc, argv, digests ? 2 : 1), digests);
}
