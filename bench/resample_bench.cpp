// Pixel work of composing: the Hermite resample of a large picture to its box
// beside Qt's smooth scaling of the same picture, and the quarter turns of a
// 12-megapixel bitmap beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <QImage>
#include <cstring>
#include <random>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "media/resample.h"
#include "media/rotate_bitmap.h"


namespace {

using vistrola::Bitmap;

Bitmap Picture(int w, int h) {
  Bitmap b(w, h, vistrola::kBitmapFormat);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<uint32_t *>(b.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = 0xff000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | (rng() & 0x3f);
  }
  return b;
}

const Bitmap &Large() {
  static const Bitmap b = Picture(6000, 4000);
  return b;
}
const Bitmap &TwelveMp() {
  static const Bitmap b = Picture(4000, 3000);
  return b;
}

void BM_HermiteResample(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(vistrola::ResampleHermite(Large(), 1620, 1080));
}
void BM_HermiteResampleOneThread(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(vistrola::ResampleHermite(Large(), 1620, 1080, 1));
}
void BM_QtSmoothScale(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Large().scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void BM_Rotate90(benchmark::State &state) {
  for (auto _ : state) {
    Bitmap b = TwelveMp();  // shared; the turn writes a new bitmap
    vistrola::RotateBitmap90(b);
    benchmark::DoNotOptimize(b.constBits());
  }
}
void BM_Rotate270(benchmark::State &state) {
  for (auto _ : state) {
    Bitmap b = TwelveMp();
    vistrola::RotateBitmap270(b);
    benchmark::DoNotOptimize(b.constBits());
  }
}
void BM_Rotate180(benchmark::State &state) {
  for (auto _ : state) {
    Bitmap b = TwelveMp();
    vistrola::RotateBitmap180(b);
    benchmark::DoNotOptimize(b.constBits());
  }
}
// The floor: a fresh bitmap of the same size and a copy of the bytes into it.
void BM_MemcpySameBytes(benchmark::State &state) {
  const Bitmap &src = TwelveMp();
  for (auto _ : state) {
    Bitmap dst(src.height(), src.width(), vistrola::kBitmapFormat);
    std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
    benchmark::DoNotOptimize(dst.constBits());
  }
}

BENCHMARK(BM_HermiteResample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HermiteResampleOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtSmoothScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate270)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate180)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  vistrola::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"BM_HermiteResample", "BM_QtSmoothScale"},
                        {"BM_HermiteResampleOneThread", "BM_QtSmoothScale"},
                        {"BM_Rotate90", "BM_MemcpySameBytes"},
                        {"BM_Rotate270", "BM_MemcpySameBytes"},
                        {"BM_Rotate180", "BM_MemcpySameBytes"}});
  return 0;
}
