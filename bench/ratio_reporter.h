#pragma once
// Benchmarks report speed as ratios between runs made side by side in one
// process run, never as absolute goals. This reporter keeps each benchmark's
// mean real time (by name, without its "/argument" suffix, in first-run
// order; the median over repetitions when it was repeated) and prints the
// ratios after the usual table. A run that skipped with an error counts as not
// measured and shows as such, never as a time.
//
// The machine may be shared: WithInterleavedRepetitions makes a program run
// every benchmark several times in random interleaved order unless told
// otherwise, so that a busy spell weighs on all of them alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vistrola::bench {

// argv with "--benchmark_repetitions=N" and random interleaving added unless
// the command line sets repetitions itself; the strings live in `storage`.
inline std::vector<char *> WithInterleavedRepetitions(int argc, char **argv, int repetitions,
                                                      std::vector<std::string> &storage) {
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  storage.clear();
  if (!given) {
    storage.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    storage.push_back("--benchmark_enable_random_interleaving=true");
    storage.push_back("--benchmark_display_aggregates_only=true");
  }
  std::vector<char *> out(argv, argv + argc);
  for (std::string &s : storage) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      if (r.run_type == Run::RT_Aggregate) {
        // Repetitions shown as aggregates only: their median is the time.
        if (r.aggregate_name != "median" || r.error_occurred) continue;
        if (!times_.count(name) && !unmeasured_.count(name)) order_.push_back(name);
        unmeasured_.erase(name);
        times_[name] = r.GetAdjustedRealTime();
        continue;
      }
      if (!times_.count(name) && !unmeasured_.count(name)) order_.push_back(name);
      if (r.error_occurred || r.iterations <= 0) {
        if (!times_.count(name)) unmeasured_[name] = r.error_message;
        continue;
      }
      unmeasured_.erase(name);
      std::vector<double> &all = runs_[name];
      all.push_back(r.GetAdjustedRealTime());
      std::vector<double> sorted = all;
      std::sort(sorted.begin(), sorted.end());
      const size_t n = sorted.size();
      times_[name] = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
  }

  // "a / b" for each pair whose both runs happened.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>> &pairs) const {
    std::printf("\nratios:\n");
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
    for (const std::string &n : order_) {
      auto t = times_.find(n);
      if (t == times_.end())
        std::printf("%-28s %s\n", n.c_str(), unmeasured_.at(n).empty() ? "not measured" : unmeasured_.at(n).c_str());
      else
        std::printf("%-28s %12.3f %10.2f\n", n.c_str(), t->second, t->second / ib->second);
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> times_;
  std::map<std::string, std::string> unmeasured_;  // why
  std::map<std::string, std::vector<double>> runs_;
};

}  // namespace vistrola::bench
