// The hot pixel routines on two 1920 x 1080 32-bit frames, side by side with
// memcpy of the same bytes in the same run. Prints each as a ratio to memcpy.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx/blend.h"
#include "gfx/mask.h"
#include "gfx/pattern_rop.h"
#include "gfx/pixel_format.h"

namespace {
using namespace vistrola;

constexpr int kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

struct Frames {
  std::vector<uint8_t> a, b, out;
  QImage ia, ib, iout;
  Frames() : a(kBytes), b(kBytes), out(kBytes) {
    std::mt19937 rng(1);
    for (size_t i = 0; i < kBytes; ++i) a[i] = uint8_t(rng()), b[i] = uint8_t(rng());
    ia = QImage(a.data(), kW, kH, QImage::Format_RGB32);
    ib = QImage(b.data(), kW, kH, QImage::Format_RGB32);
    iout = QImage(out.data(), kW, kH, QImage::Format_RGB32);
  }
};
Frames &F() {
  static Frames f;
  return f;
}

void Memcpy(benchmark::State &s) {
  for (auto _ : s) {
    std::memcpy(F().out.data(), F().a.data(), kBytes);
    benchmark::DoNotOptimize(F().out.data());
  }
  s.SetBytesProcessed(int64_t(s.iterations()) * kBytes);
}
void Blend(benchmark::State &s) {
  int level = 1;
  for (auto _ : s) {
    BlendBytes(F().out.data(), F().a.data(), F().b.data(), kBytes, level);
    level = level % 254 + 1;
    benchmark::DoNotOptimize(F().out.data());
  }
}
void BlendReference(benchmark::State &s) {
  for (auto _ : s) {
    BlendBytesReference(F().out.data(), F().a.data(), F().b.data(), kBytes, 77);
    benchmark::DoNotOptimize(F().out.data());
  }
}
void PatternRop(benchmark::State &s) {
  Pattern8 p;
  for (int i = 1; i <= 31; ++i) p.SetBlack((i * 5) % 8, (i * 3) % 8);
  for (auto _ : s) {
    PatternCopy(F().iout, F().ib, p, F().iout.rect());
    benchmark::DoNotOptimize(F().out.data());
  }
}
void MaskApply(benchmark::State &s) {
  BitMask m(kW, kH);
  std::mt19937 rng(2);
  // Half the picture in whole words, half scattered.
  m.SetRect(QRect(0, 0, kW / 2, kH));
  for (int i = 0; i < kW * kH / 4; ++i) m.Set(kW / 2 + int(rng() % (kW / 2)), int(rng() % kH));
  for (auto _ : s) {
    ApplyBitMask(F().iout, F().ib, m, F().iout.rect());
    benchmark::DoNotOptimize(F().out.data());
  }
}
void GreyMaskApply(benchmark::State &s) {
  GreyMask m(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) m.At(x, y) = uint8_t(x + y);
  for (auto _ : s) {
    ApplyGreyMask(F().iout, F().ia, F().ib, m, F().iout.rect());
    benchmark::DoNotOptimize(F().out.data());
  }
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Blend)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BlendReference)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(PatternRop)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(MaskApply)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(GreyMaskApply)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  vistrola::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintAgainst("Memcpy", "routine (ms per frame)");
  benchmark::Shutdown();
  return 0;
}
