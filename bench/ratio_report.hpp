// The console report of a benchmark program that also prints, at the end,
// the time of one benchmark over another's: this program's code against a
// reference library, measured in the same process so that the ratio holds on
// a shared machine where absolute times do not. With repetitions, each side
// counts its fastest run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace tobrek::bench {

struct Ratio {
  std::string label;
  std::string ours;      // benchmark name
  std::string reference; // benchmark name
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      const double ns = run.GetAdjustedCPUTime() * unit_ns(run.time_unit);
      auto [it, fresh] = cpu_ns_.try_emplace(run.benchmark_name(), ns);
      if (!fresh)
        it->second = std::min(it->second, ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (CPU time, ours / reference):\n");
    for (const Ratio &ratio : ratios_) {
      const auto ours = cpu_ns_.find(ratio.ours);
      const auto reference = cpu_ns_.find(ratio.reference);
      if (ours == cpu_ns_.end() || reference == cpu_ns_.end() || reference->second <= 0)
        continue;
      std::printf("  %-34s %7.2fx  (%.1f ns / %.1f ns)\n", ratio.label.c_str(),
                  ours->second / reference->second, ours->second, reference->second);
    }
    std::fflush(stdout);
  }

private:
  static double unit_ns(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kSecond:
      return 1e9;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kNanosecond:
      return 1;
    }
    return 1;
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, double> cpu_ns_;
};

// The body of main(): runs the selected benchmarks, then prints the ratios.
inline int run_with_ratios(int argc, char **argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace tobrek::bench
