// The hot pixel routines on two 1920 x 1080 32-bit frames, side by side with
// memcpy of the same bytes in the same run. Prints each as a ratio to memcpy.
// A blend reads two frames and writes a third where memcpy reads one and
// writes one, so it also runs beside the least any such pass can cost: both
// frames read, one written with streaming stores, no arithmetic.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

// Each frame is 1920 × 1080 × 4 = 8,294,400 bytes, and every routine below processes exactly one
// frame's worth per iteration.
constexpr int kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

// Holds three frame buffers. Two inputs are filled with fixed-seed random bytes, so every run sees
// the same data. The QImages wrap the vectors' memory without copying, so a routine that writes
// through iout lands in out. Because the images are declared after the vectors, they are destroyed
// before the memory they point at.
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
// Built on the first call and shared by every benchmark, so all routines read and write the same
// buffers.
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
#if defined(__x86_64__)
// This is the least possible pass: both frames are read and one is written, with a single OR and
// no other arithmetic. Bytes are first ORed one at a time until out + i reaches a 32-byte
// boundary, which _mm256_stream_si256 requires. If out's address ends in 8 (mod 32), the first 24
// bytes go this way. Then 32 bytes per step use unaligned loads and non-temporal stores that
// bypass the cache. The sfence orders those stores before any later ones, and a byte loop finishes
// the tail.
__attribute__((target("avx2"))) void OrStreamed(uint8_t *out, const uint8_t *a, const uint8_t *b, size_t n) {
  size_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 31); ++i) out[i] = a[i] | b[i];
  for (; i + 32 <= n; i += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i),
                        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i))));
  _mm_sfence();
  for (; i < n; ++i) out[i] = a[i] | b[i];
}
#endif
void ReadTwoWriteOne(benchmark::State &s) {
  for (auto _ : s) {
#if defined(__x86_64__)
    // Checked at run time, so the same binary also runs on x86-64 CPUs without AVX2, which take
    // the plain byte loop.
    if (__builtin_cpu_supports("avx2")) {
      OrStreamed(F().out.data(), F().a.data(), F().b.data(), kBytes);
    } else
#endif
    {
      for (size_t i = 0; i < kBytes; ++i) F().out[i] = F().a[i] | F().b[i];
    }
    benchmark::DoNotOptimize(F().out.data());
  }
}
void Blend(benchmark::State &s) {
  int level = 1;
  for (auto _ : s) {
    BlendBytes(F().out.data(), F().a.data(), F().b.data(), kBytes, level);
    // Steps the level through 1..254 and wraps around: 1 → 2 → … → 254 → 1. Each pass therefore
    // uses a new weight, and 0 and 255 are never passed.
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
  // (i*5 % 8, i*3 % 8) depends only on i mod 8; i = 1 and i = 9 both give (5, 3). So 8 distinct
  // cells of the 8 × 8 pattern end up black.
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
  // Sets 1920 × 1080 / 4 = 518,400 random points with x in 960..1919. Repeats fall on bits already
  // set, so the right half ends up with fewer distinct bits than that.
  for (int i = 0; i < kW * kH / 4; ++i) m.Set(kW / 2 + int(rng() % (kW / 2)), int(rng() % kH));
  for (auto _ : s) {
    ApplyBitMask(F().iout, F().ib, m, F().iout.rect());
    benchmark::DoNotOptimize(F().out.data());
  }
}
void GreyMaskApply(benchmark::State &s) {
  GreyMask m(kW, kH);
  // uint8_t(x + y) wraps modulo 256, giving diagonal ramps that repeat every 256 pixels. Every
  // level from 0 to 255 therefore occurs.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) m.At(x, y) = uint8_t(x + y);
  for (auto _ : s) {
    ApplyGreyMask(F().iout, F().ia, F().ib, m, F().iout.rect());
    benchmark::DoNotOptimize(F().out.data());
  }
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(ReadTwoWriteOne)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(Blend)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(BlendReference)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(PatternRop)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(MaskApply)->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(GreyMaskApply)->Unit(benchmark::kMillisecond)->MinTime(0.1);

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> extra;
  // The returned vector stands in for argv. Its last element is left out of argc, just as argv's
  // terminating null is.
  std::vector<char *> args = vistrola::bench::WithInterleavedRepetitions(argc, argv, 9, extra);
  argc = int(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  vistrola::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintAgainst("Memcpy", "routine (ms per frame)");
  // Blend against ReadTwoWriteOne shows what the blend's arithmetic adds over a pass with the same
  // memory traffic. Blend against Memcpy compares it with a plain copy.
  reporter.PrintRatios({{"Blend", "ReadTwoWriteOne"}, {"Blend", "Memcpy"}});
  benchmark::Shutdown();
  return 0;
}
