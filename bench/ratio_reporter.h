#pragma once
// Benchmarks report speed as ratios between runs made side by side in one
// process run, never as absolute goals. This reporter keeps each benchmark's
// mean real time (by name, without its "/argument" suffix, in first-run
// order) and prints the ratios after the usual table.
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
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      if (!times_.count(name)) order_.push_back(name);
      times_[name] = r.GetAdjustedRealTime();
    }
  }

  // "a / b" for each pair whose both runs happened.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>> &pairs) const {
    std::printf("\nratios (mean real time):\n");
    for (const auto &[a, b] : pairs) {
      auto ia = times_.find(a), ib = times_.find(b);
      if (ia == times_.end() || ib == times_.end() || ib->second <= 0) {
        std::printf("  %-28s / %-28s  (not measured)\n", a.c_str(), b.c_str());
        continue;
      }
      std::printf("  %-28s / %-28s = %.2f\n", a.c_str(), b.c_str(), ia->second / ib->second);
    }
  }

  // Every run as a multiple of `base`, in the order they ran.
  void PrintAgainst(const std::string &base, const char *title) const {
    auto ib = times_.find(base);
    if (ib == times_.end() || ib->second <= 0) return;
    std::printf("\n%-28s %12s %10s\n", title, "time", (std::string("x ") + base).c_str());
    for (const std::string &n : order_)
      std::printf("%-28s %12.3f %10.2f\n", n.c_str(), times_.at(n), times_.at(n) / ib->second);
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> times_;
};

}  // namespace vistrola::bench
