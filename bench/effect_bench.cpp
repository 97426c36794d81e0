// Every effect class at 1920 x 1080 (32-bit): the average cost of one frame,
// side by side with memcpy of one frame in the same run, printed as a table.
// A frame's cost is the time between two successive frames of an off-screen
// run with no waiting (Milliseconds = 0), so set-up is not counted; a run of
// two frames or fewer has no such interval and is reported as not measured.
// Each frame is held until the next one comes, as a screen holds the frame it
// shows, so an effect that would copy a frame someone still holds pays for it.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "transitions/effect_catalogue.h"

namespace {
using namespace vistrola;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

const Bitmap &From() {
  static Bitmap b = [] {
    Bitmap p(kW, kH, kBitmapFormat);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    return p;
  }();
  return b;
}
const Bitmap &To() {
  static Bitmap b = [] {
    Bitmap p(kW, kH, kBitmapFormat);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p.setPixel(x, y, qRgb((x + y) & 255, (3 * x) & 255, (y * 7) & 255));
    return p;
  }();
  return b;
}

void Memcpy(benchmark::State &s) {
  std::vector<uint8_t> a(size_t(kW) * kH * 4, 1), b(a.size());
  for (auto _ : s) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}

void Effect(benchmark::State &s, std::string cls, std::vector<std::pair<std::string, int>> opts) {
  const TEClassInfo *info = FindEffectClass(cls);
  for (auto _ : s) {
    auto e = info->make(&To());
    for (auto &[k, v] : opts) info->Option(k)->set(*e, v);
    std::vector<Clock::time_point> stamps;
    stamps.reserve(4096);
    Bitmap shown;
    RenderOffscreen(*e, From(), To(), 0, [&](const Bitmap &frame, void *) {
      shown = frame;
      stamps.push_back(Clock::now());
    });
    // Frames between the first and the last callback; the last is the final copy.
    const size_t n = stamps.size();
    s.counters["frames"] = double(n);
    if (n <= 2) {
      s.SkipWithError(("not measured: " + std::to_string(n) + (n == 1 ? " frame" : " frames")).c_str());
      break;
    }
    s.SetIterationTime(std::chrono::duration<double>(stamps[n - 2] - stamps[0]).count() / double(n - 2));
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> extra;
  std::vector<char *> args = vistrola::bench::WithInterleavedRepetitions(argc, argv, 3, extra);
  argc = int(args.size()) - 1;
  argv = args.data();
  benchmark::RegisterBenchmark("Memcpy", Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.1);
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> cases = {
      {"TFlickerFreeTransition", {}},
      {"TBlendTransition", {}},
      {"TFuseTransition", {{"Style", 1}}},
      {"TFuseTransition", {{"Style", 2}}},
      {"TBlockTransition", {{"Style", 1}}},
      {"TCircleTransition", {{"Style", 1}}},
      {"TCircleTransition", {{"Style", 1}, {"SmoothingLevel", 2}}},
      {"TDiagonalTransition", {{"Style", 1}}},
      {"TRadialTransition", {{"Style", 1}}},
      {"TInterlacedTransition", {{"Style", 2}}},
      {"TWaterfallTransition", {}},
      {"TDripTransition", {}},
      {"TPushTransition", {}},
      {"TSlideTransition", {}},
      {"TWipeTransition", {}},
      {"TRollTransition", {}},
      {"TPanTransition", {{"Style", 1}}},
      {"TFloatTransition", {}},
      {"TZoomTransition", {}},
      {"TBmpMaskTransition", {}},
  };
  for (auto &[cls, opts] : cases) {
    std::string name = cls.substr(1, cls.size() - 11);
    for (auto &[k, v] : opts) name += "." + k.substr(0, 6) + std::to_string(v);
    benchmark::RegisterBenchmark(name.c_str(), Effect, cls, opts)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  vistrola::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintAgainst("Memcpy", "per frame at 1920x1080 (ms)");
  benchmark::Shutdown();
  return 0;
}
