#include "media/resample.h"

// The row loops below are written for the auto-vectoriser; GCC only applies it
// fully from -O3 (clang does at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "gfx/simd_level.h"

namespace vistrola {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
// Below this many source plus destination pixels a second thread costs more
// than it saves.
constexpr int64_t kThreadedPixels = 1 << 20;

// For each output index: the first source index and its weights, which sum to
// exactly kWeightOne.
struct Taps {
  std::vector<int> first, count;
  std::vector<int32_t> weights;  // count[i] entries per output, at offset[i]
  std::vector<size_t> offset;
};

Taps MakeTaps(int srcN, int dstN) {
  Taps t;
  t.first.resize(size_t(dstN));
  t.count.resize(size_t(dstN));
  t.offset.resize(size_t(dstN));
  const double scale = double(dstN) / double(srcN);
  const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;  // source pixels per filter unit
  std::vector<double> w;
  for (int i = 0; i < dstN; ++i) {
    const double centre = (i + 0.5) / scale;
    int lo = int(std::floor(centre - stretch));
    int hi = int(std::ceil(centre + stretch));
    lo = std::max(lo, 0);
    hi = std::min(hi, srcN - 1);
    w.clear();
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      double v = HermiteWeight((j + 0.5 - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    if (sum <= 0) {  // cannot happen for a centre inside the source; stay safe
      int j = std::clamp(int(centre), 0, srcN - 1);
      lo = j;
      w.assign(1, 1.0);
      sum = 1.0;
    }
    // Trim zero weights at both ends so the loops do no empty work.
    size_t a = 0, b = w.size();
    while (a + 1 < b && w[a] == 0) ++a;
    while (b - 1 > a && w[b - 1] == 0) --b;
    t.first[size_t(i)] = lo + int(a);
    t.count[size_t(i)] = int(b - a);
    t.offset[size_t(i)] = t.weights.size();
    int32_t total = 0;
    size_t biggest = t.weights.size();
    for (size_t k = a; k < b; ++k) {
      int32_t q = int32_t(std::lround(w[k] / sum * kWeightOne));
      if (biggest == t.weights.size() || q > t.weights[biggest]) biggest = t.weights.size();
      t.weights.push_back(q);
      total += q;
    }
    t.weights[biggest] += kWeightOne - total;
  }
  return t;
}

VISTROLA_INLINE_BODY uint8_t Clamp(int32_t acc) {
  const int32_t v = (acc + kWeightOne / 2) >> kWeightBits;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Rows are addressed through raw pointers taken once on the calling thread:
// QImage::scanLine() on a writable image detaches, which is not safe to call
// from several threads at once.
struct Job {
  void (*run)(const Job &, int, int);
  const Bitmap *src;
  uint8_t *dstBits;
  qsizetype dstStride;
  int dstWidth;
  const Taps *h, *v;
  bool scaleH, scaleV;
};

// Output rows [y0, y1): vertical sum into a row of source width, then the
// horizontal taps of that row. Channels are summed as bytes, alpha included
// (it is 255 throughout and stays so).
// Built twice: for AVX2 (twice the lanes) and for the baseline.
VISTROLA_INLINE_BODY void RunRowsBody(const Job &job, int y0, int y1) {
  const Bitmap &src = *job.src;
  const int sw = src.width(), dw = job.dstWidth;
  const size_t n4 = size_t(sw) * 4;
  std::vector<int32_t> acc(n4);
  std::vector<uint8_t> row(n4);
  for (int y = y0; y < y1; ++y) {
    const uint8_t *line;
    if (job.scaleV) {
      const int first = job.v->first[size_t(y)], n = job.v->count[size_t(y)];
      const int32_t *wv = &job.v->weights[job.v->offset[size_t(y)]];
      int32_t *a = acc.data();
      {
        const uint8_t *s = src.constScanLine(first);
        const int16_t w0 = int16_t(wv[0]);
        for (size_t k = 0; k < n4; ++k) a[k] = int32_t(w0) * int16_t(s[k]);
      }
      for (int t = 1; t < n; ++t) {
        const uint8_t *s = src.constScanLine(first + t);
        // 16-bit operands let the widening multiply use the SSE2 word multiplies.
        const int16_t wt = int16_t(wv[t]);
        for (size_t k = 0; k < n4; ++k) a[k] += int32_t(wt) * int16_t(s[k]);
      }
      uint8_t *r = row.data();
      for (size_t k = 0; k < n4; ++k) r[k] = Clamp(a[k]);
      line = r;
    } else {
      line = src.constScanLine(y);
    }
    uint8_t *d = job.dstBits + qsizetype(y) * job.dstStride;
    if (!job.scaleH) {
      std::copy(line, line + n4, d);
      continue;
    }
    const Taps &h = *job.h;
    for (int x = 0; x < dw; ++x) {
      const uint8_t *s = line + size_t(h.first[size_t(x)]) * 4;
      const int32_t *wh = &h.weights[h.offset[size_t(x)]];
      const int n = h.count[size_t(x)];
      int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
      for (int k = 0; k < n; ++k, s += 4) {
        const int32_t w = wh[k];
        c0 += w * s[0];
        c1 += w * s[1];
        c2 += w * s[2];
        c3 += w * s[3];
      }
      uint8_t *o = d + size_t(x) * 4;
      o[0] = Clamp(c0);
      o[1] = Clamp(c1);
      o[2] = Clamp(c2);
      o[3] = Clamp(c3);
    }
  }
}

void RunRowsBaseline(const Job &job, int y0, int y1) { RunRowsBody(job, y0, y1); }
#if VISTROLA_HAVE_AVX2_BUILD
VISTROLA_AVX2 void RunRowsAvx2(const Job &job, int y0, int y1) { RunRowsBody(job, y0, y1); }
#endif

void RunRows(const Job &job, int y0, int y1) { job.run(job, y0, y1); }

}  // namespace

double HermiteWeight(double t) {
  t = std::fabs(t);
  return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

Bitmap ResampleHermite(const Bitmap &source, int width, int height, int threads) {
  return ResampleHermite(source, width, height, threads, BestSimdLevel());
}

Bitmap ResampleHermite(const Bitmap &source, int width, int height, int threads, SimdLevel simd) {
  if (source.isNull() || width < 1 || height < 1) return Bitmap();
  if (source.width() == width && source.height() == height) return source;
  const Bitmap src = ToBitmap(source);
  Bitmap dst(width, height, kBitmapFormat);
  if (dst.isNull()) throw std::bad_alloc();
  const bool scaleH = src.width() != width, scaleV = src.height() != height;
  Taps h, v;
  if (scaleH) h = MakeTaps(src.width(), width);
  if (scaleV) v = MakeTaps(src.height(), height);
  Job job{RunRowsBaseline, &src, dst.bits(), dst.bytesPerLine(), width, &h, &v, scaleH, scaleV};

#if VISTROLA_HAVE_AVX2_BUILD
  if (simd == SimdLevel::kAvx2 && SimdLevelAvailable(simd)) job.run = RunRowsAvx2;
#endif

  if (threads <= 0) {
    const int64_t pixels = int64_t(src.width()) * src.height() + int64_t(width) * height;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = pixels >= kThreadedPixels ? std::min(cores, 8) : 1;
  }
  threads = std::clamp(threads, 1, std::max(1, height / 16));
  if (threads == 1) {
    RunRows(job, 0, height);
    return dst;
  }
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads - 1));
  const int band = (height + threads - 1) / threads;
  try {
    for (int t = 1; t < threads; ++t) {
      const int y0 = t * band, y1 = std::min(height, y0 + band);
      if (y0 < y1) pool.emplace_back(RunRows, std::cref(job), y0, y1);
    }
  } catch (...) {
    // Could not start a thread: the calling thread does the rest itself.
    for (std::thread &t : pool) t.join();
    RunRows(job, 0, height);
    return dst;
  }
  RunRows(job, 0, std::min(height, band));
  for (std::thread &t : pool) t.join();
  return dst;
}

}  // namespace vistrola
