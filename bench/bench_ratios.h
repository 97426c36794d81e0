#pragma once
// Benchmarks here report ratios between runs made side by side in one process
// run, never absolute goals: a reporter keeps each run's mean real time and
// the program prints "a / b" lines after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vistrola::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints numerator / denominator for each pair whose both runs happened.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>> &pairs) const {
    std::printf("\nratios (mean real time):\n");
    for (const auto &[a, b] : pairs) {
      auto ia = seconds_.find(a), ib = seconds_.find(b);
      if (ia == seconds_.end() || ib == seconds_.end() || ib->second <= 0) {
        std::printf("  %-28s / %-28s  (not measured)\n", a.c_str(), b.c_str());
        continue;
      }
      std::printf("  %-28s / %-28s = %.2f\n", a.c_str(), b.c_str(), ia->second / ib->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace vistrola::bench
