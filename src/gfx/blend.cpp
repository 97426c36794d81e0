/*
 * Blends two pixel buffers toward each other by a level: byte by byte for 32-bit bitmaps, with the
 * level out of 256, and field by field for 16-bit 565 and 555 pixels. The wrappers without a
 * SimdLevel ask BestSimdLevel. The explicit entries take the AVX2 variant only when it was built
 * and SimdLevelAvailable agrees, and the baseline otherwise. Both variants share one inline body,
 * and large byte blocks that do not overlap go through an aligned streaming loop instead. The
 * reference functions spell out the same floor rounding in plain arithmetic, and EqualSharePercent
 * measures how much of two buffers matches.
 */
#include "gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vistrola {

// floor(d * level / 256) for |d| <= 255 and level < 256 is the high half of
// (2d) * (128 level): the packed multiply-high instruction.
namespace {
// Computes old + floor((new - old) * level / 256). Old 100, new 200, level 64: d2 = 200, k = 8192,
// 200 * 8192 >> 16 = 25, giving 125. Old 10, new 9, level 1: -2 * 128 >> 16 = -1, giving 9.
VISTROLA_INLINE_BODY void BlendBytesBody(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n,
                                         int level) {
  // BlendBytes has already handled levels outside 1 to 255, so k is at most 32640 and fits int16,
  // and |d2| is at most 510.
  const int16_t k = int16_t(level * 128);
  for (size_t i = 0; i < n; ++i) {
    int16_t d2 = int16_t((int16_t(newp[i]) - int16_t(oldp[i])) * 2);
    int16_t hi = int16_t((int32_t(d2) * int32_t(k)) >> 16);
    work[i] = uint8_t(oldp[i] + hi);
  }
}

void BlendBytesBaseline(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level) {
  BlendBytesBody(work, oldp, newp, n, level);
}

#if VISTROLA_HAVE_AVX2_BUILD
// The same body under VISTROLA_AVX2; the dispatcher calls it only after SimdLevelAvailable
// confirms AVX2.
VISTROLA_AVX2 void BlendBytesAvx2(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level) {
  BlendBytesBody(work, oldp, newp, n, level);
}

// Streaming stores: the results go to memory without the destination being
// read first or pushing the inputs out of the caches. Both inputs are fetched
// a few pages ahead: three streams at once are more than the hardware
// prefetcher keeps in flight for one core.
VISTROLA_AVX2 inline __attribute__((always_inline)) void Blend32Streamed(uint8_t *work, const uint8_t *oldp,
                                                                           const uint8_t *newp, __m256i k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(oldp));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(newp));
  // Bytes widen to 16-bit lanes and narrow again with unpack and pack. Both work within each
  // 128-bit half, so the packed result comes back in input order.
  const __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
  const __m256i dlo = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), alo), 1);
  const __m256i dhi = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), ahi), 1);
  // The multiply-high of 2d by level * 128 gives floor(d * level / 256), as in the scalar body.
  const __m256i lo = _mm256_add_epi16(alo, _mm256_mulhi_epi16(dlo, k));
  const __m256i hi = _mm256_add_epi16(ahi, _mm256_mulhi_epi16(dhi, k));
  // The streaming store needs a 32-byte aligned destination, which the head loop in
  // BlendBytesStreaming provides.
  _mm256_stream_si256(reinterpret_cast<__m256i *>(work), _mm256_packus_epi16(lo, hi));
}

VISTROLA_AVX2 void BlendBytesStreaming(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n,
                                       int level) {
  constexpr size_t kAhead = 4096;
  const __m256i k = _mm256_set1_epi16(int16_t(level * 128));
  // Align the destination; the head goes through the plain loop.
  const size_t head = std::min(n, size_t((32 - (reinterpret_cast<uintptr_t>(work) & 31)) & 31));
  BlendBytesAvx2(work, oldp, newp, head, level);
  size_t i = head;
  // A cache line of each input per step, fetched kAhead bytes early while
  // that stays inside the inputs.
  for (; i + 64 + kAhead <= n; i += 64) {
    _mm_prefetch(reinterpret_cast<const char *>(oldp + i + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char *>(newp + i + kAhead), _MM_HINT_T0);
    Blend32Streamed(work + i, oldp + i, newp + i, k);
    Blend32Streamed(work + i + 32, oldp + i + 32, newp + i + 32, k);
  }
  for (; i + 32 <= n; i += 32) Blend32Streamed(work + i, oldp + i, newp + i, k);
  // Streaming stores are weakly ordered; the fence makes them visible before any later store.
  _mm_sfence();
  // Fewer than 32 bytes remain here.
  BlendBytesAvx2(work + i, oldp + i, newp + i, n - i, level);
}
#endif

// Streaming pays off only for blocks well beyond the caches.
constexpr size_t kStreamingBytes = size_t(1) << 20;
}  // namespace

void BlendBytes(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level) {
  BlendBytes(BestSimdLevel(), work, oldp, newp, n, level);
}

void BlendBytes(SimdLevel simd, uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level) {
  // Level 0 or below copies old, and 256 or above copies new; memmove allows overlap, and the copy
  // is skipped when the buffers are one.
  if (level <= 0) {
    if (work != oldp) std::memmove(work, oldp, n);
    return;
  }
  if (level >= 256) {
    if (work != newp) std::memmove(work, newp, n);
    return;
  }
#if VISTROLA_HAVE_AVX2_BUILD
  if (simd == SimdLevel::kAvx2 && SimdLevelAvailable(simd)) {
    // Streaming needs a destination apart from both inputs.
    const bool apart = (work + n <= oldp || oldp + n <= work) && (work + n <= newp || newp + n <= work);
    if (n >= kStreamingBytes && apart)
      BlendBytesStreaming(work, oldp, newp, n, level);
    else
      BlendBytesAvx2(work, oldp, newp, n, level);
    return;
  }
#endif
  BlendBytesBaseline(work, oldp, newp, n, level);
}

// Plain integer form with explicit floor division. For d = -1 and level 1, prod = -1 gives -((1 +
// 255) / 256) = -1, as the packed form does.
void BlendBytesReference(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level) {
  for (size_t i = 0; i < n; ++i) {
    int d = int(newp[i]) - int(oldp[i]);
    int prod = d * level;
    int fl = prod >= 0 ? prod / 256 : -((-prod + 255) / 256);  // floor division
    work[i] = uint8_t((oldp[i] + fl) & 0xff);
  }
}

namespace {
// This relies on >> of a negative value rounding toward minus infinity.
VISTROLA_INLINE_BODY int FloorShift(int v, int s) { return v >> s; }  // arithmetic shift = floor

// For 565, GS = 5, RS = 11, and the masks are 31, 63 and 31. Red from 0 to 31 at level 16 (k =
// 128) gives 31 * 128 >> 8 = 15. A result lies between the old and new field, so it never spills
// into a neighbour.
template <int RB, int GB, int BB>
VISTROLA_INLINE_BODY uint16_t BlendPixel(uint16_t o, uint16_t n, int k) {
  // Channel fields: red at the top, blue at the bottom; k = level * 8.
  constexpr int GS = BB, RS = BB + GB;
  constexpr int RM = (1 << RB) - 1, GM = (1 << GB) - 1, BM = (1 << BB) - 1;
  int ro = (o >> RS) & RM, go = (o >> GS) & GM, bo = o & BM;
  int rn = (n >> RS) & RM, gn = (n >> GS) & GM, bn = n & BM;
  int r = ro + FloorShift((rn - ro) * k, 8);
  int g = go + FloorShift((gn - go) * k, 8);
  int b = bo + FloorShift((bn - bo) * k, 8);
  return uint16_t((r << RS) | (g << GS) | b);
}

template <int RB, int GB, int BB>
VISTROLA_INLINE_BODY void Blend16(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
                                  bool skip) {
  // (d * level * 8) >> 8 is floor(d * level / 32), so level 32 lands on the new value.
  const int k = level * 8;
  if (skip) {
    // Equal pixels blend to themselves, so skipping them is right only when work already holds
    // those values.
    for (size_t i = 0; i < n; ++i)
      if (oldp[i] != newp[i]) work[i] = BlendPixel<RB, GB, BB>(oldp[i], newp[i], k);
  } else {
    for (size_t i = 0; i < n; ++i) work[i] = BlendPixel<RB, GB, BB>(oldp[i], newp[i], k);
  }
}

// The top bit of a 15-bit pixel is unused and stays 0.
void Blend565Baseline(uint16_t *w, const uint16_t *o, const uint16_t *n, size_t len, int level, bool skip) {
  Blend16<5, 6, 5>(w, o, n, len, level, skip);
}
void Blend555Baseline(uint16_t *w, const uint16_t *o, const uint16_t *n, size_t len, int level, bool skip) {
  Blend16<5, 5, 5>(w, o, n, len, level, skip);
}
#if VISTROLA_HAVE_AVX2_BUILD
VISTROLA_AVX2 void Blend565Avx2(uint16_t *w, const uint16_t *o, const uint16_t *n, size_t len, int level,
                                bool skip) {
  Blend16<5, 6, 5>(w, o, n, len, level, skip);
}
VISTROLA_AVX2 void Blend555Avx2(uint16_t *w, const uint16_t *o, const uint16_t *n, size_t len, int level,
                                bool skip) {
  Blend16<5, 5, 5>(w, o, n, len, level, skip);
}
#endif
}  // namespace

// Same as the explicit form below, with the level BestSimdLevel reports.
void Blend565(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level, bool skipEqual) {
  Blend565(BestSimdLevel(), work, oldp, newp, n, level, skipEqual);
}

void Blend555(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level, bool skipEqual) {
  Blend555(BestSimdLevel(), work, oldp, newp, n, level, skipEqual);
}

void Blend565(SimdLevel simd, uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
              bool skipEqual) {
#if VISTROLA_HAVE_AVX2_BUILD
  if (simd == SimdLevel::kAvx2 && SimdLevelAvailable(simd)) {
    Blend565Avx2(work, oldp, newp, n, level, skipEqual);
    return;
  }
#endif
  Blend565Baseline(work, oldp, newp, n, level, skipEqual);
}

void Blend555(SimdLevel simd, uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
              bool skipEqual) {
#if VISTROLA_HAVE_AVX2_BUILD
  if (simd == SimdLevel::kAvx2 && SimdLevelAvailable(simd)) {
    Blend555Avx2(work, oldp, newp, n, level, skipEqual);
    return;
  }
#endif
  Blend555Baseline(work, oldp, newp, n, level, skipEqual);
}

// Blends each field from the bottom up in floating point, with the green width chosen by is565;
// the floor matches BlendPixel's shift.
void Blend16Reference(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level, bool is565) {
  const int gbits = is565 ? 6 : 5;
  for (size_t i = 0; i < n; ++i) {
    int o = oldp[i], w = newp[i];
    int out = 0;
    int shift = 0;
    const int widths[3] = {5, gbits, 5};  // blue, green, red from the bottom
    for (int c = 0; c < 3; ++c) {
      int mask = (1 << widths[c]) - 1;
      int a = (o >> shift) & mask, b = (w >> shift) & mask;
      double v = a + std::floor(double(b - a) * level * 8 / 256.0);
      out |= int(v) << shift;
      shift += widths[c];
    }
    work[i] = uint16_t(out);
  }
}

// Counts equal 4-byte words as a truncated percentage; trailing bytes past a multiple of 4 are
// ignored, and fewer than 4 bytes give 0. Three equal words of seven give 300 / 7 = 42.
int EqualSharePercent(const uint8_t *a, const uint8_t *b, size_t bytes) {
  size_t words = bytes / 4;
  if (words == 0) return 0;
  size_t equal = 0;
  for (size_t i = 0; i < words; ++i) {
    uint32_t x, y;
    // memcpy reads words from byte pointers of any alignment.
    std::memcpy(&x, a + 4 * i, 4);
    std::memcpy(&y, b + 4 * i, 4);
    equal += x == y;
  }
  return int(equal * 100 / words);
}

}  // namespace vistrola
