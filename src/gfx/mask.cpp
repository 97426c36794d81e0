/*
 * Holds 1-bit and 8-bit transition masks and applies them to a work picture. The bit mask copies
 * pixels of one picture where bits are set, and the grey mask mixes an old and a new picture by
 * level. The apply routines clip their rectangle to the pictures and the mask, and ApplyBitMask
 * and ApplyGreyMask also return early on a depth mismatch. Each has a pixel-by-pixel reference
 * form built on Test or MixPixel. The 32-bit grey path picks a row function built per SimdLevel,
 * while other depths go through the reference form. ShadeRect scales a rectangle's colours in
 * place, and DitherThreshold lets the 8-bit palette switch pixels where it cannot mix them.
 */
#include "gfx/mask.h"

#include <algorithm>
#include <cstring>

#include "gfx/pattern_rop.h"

namespace vistrola {

// Rows round up to whole 32-bit words, so width 33 uses 2 words per row; pixel x lives in bit x &
// 31 of word x >> 5.
BitMask::BitMask(int width, int height)
    : width_(width), height_(height), words_((width + 31) / 32), bits_(size_t(words_) * height, 0u) {}

void BitMask::SetRect(const QRect &r0) {
  QRect r = r0.intersected(QRect(0, 0, width_, height_));
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) Set(x, y);
}

// The stride rounds the width up to a multiple of 8, so width 10 gives stride 16.
GreyMask::GreyMask(int width, int height)
    : width_(width), height_(height), stride_((width + 7) / 8 * 8), g_(size_t(stride_) * height, 0) {}

namespace {
int BytesPer(const QImage &img) { return img.depth() == 32 ? 4 : img.depth() == 24 ? 3 : img.depth() == 16 ? 2 : 1; }

// Exact (v + 127) / 255 for 0 <= v <= 255 * 255 without a division.
inline uint32_t Div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}


}  // namespace

// The order entry e at (x & 7, y & 7) maps to 4e - 2, so an entry of 16 gives threshold 62.
int DitherThreshold(int x, int y) { return kDitherOrder[y & 7][x & 7] * 4 - 2; }

void ApplyBitMask(QImage &work, const QImage &from, const BitMask &m, const QRect &r0) {
  // Clipping to work, mask and from together means mask rows and both scan lines are read only
  // inside their bounds.
  QRect r = r0.intersected(work.rect()).intersected(QRect(0, 0, m.Width(), m.Height())).intersected(from.rect());
  if (r.isEmpty() || from.depth() != work.depth()) return;
  const int bpp = BytesPer(work);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const uint32_t *mw = m.Row(y);
    uchar *d = work.scanLine(y);
    const uchar *s = from.constScanLine(y);
    int x = r.left();
    while (x <= r.right()) {
      // Pixels are handled one mask word at a time; wordEnd stops at the word's last pixel or the
      // rectangle's right edge, whichever comes first.
      const int wi = x >> 5;
      const int wordEnd = std::min(r.right() + 1, (wi + 1) * 32);
      uint32_t word = mw[wi];
      if (word == 0) { x = wordEnd; continue; }
      if (word == ~0u) {
        // A whole word set: one run of pixels.
        std::memcpy(d + size_t(x) * bpp, s + size_t(x) * bpp, size_t(wordEnd - x) * bpp);
        x = wordEnd;
        continue;
      }
      // Runs of set bits inside the word.
      word >>= (x & 31);
      while (x < wordEnd) {
        if (word == 0) { x = wordEnd; break; }
        int skip = __builtin_ctz(word);
        x += skip;
        word >>= skip;
        if (x >= wordEnd) break;
        // An all-ones remainder has no clear bit for ctz to find, so its run is taken as 32.
        int run = (~word == 0u) ? 32 : __builtin_ctz(~word);
        int end = std::min(wordEnd, x + run);
        std::memcpy(d + size_t(x) * bpp, s + size_t(x) * bpp, size_t(end - x) * bpp);
        // Shifting a 32-bit value by 32 is undefined, so a full run clears the word instead.
        word = (end - x) >= 32 ? 0 : word >> (end - x);
        x = end;
      }
    }
  }
}

void ApplyBitMaskReference(QImage &work, const QImage &from, const BitMask &m, const QRect &r0) {
  QRect r = r0.intersected(work.rect()).intersected(QRect(0, 0, m.Width(), m.Height()));
  const int bpp = BytesPer(work);
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (m.Test(x, y)) std::memcpy(work.scanLine(y) + x * bpp, from.constScanLine(y) + x * bpp, size_t(bpp));
}

// Nothing here clips, so (x, y) must lie inside all three pictures, which must share one depth.
void MixPixel(QImage &work, int x, int y, const QImage &oldp, const QImage &newp, int g) {
  const int bpp = BytesPer(work);
  uchar *d = work.scanLine(y) + size_t(x) * bpp;
  const uchar *o = oldp.constScanLine(y) + size_t(x) * bpp;
  const uchar *n = newp.constScanLine(y) + size_t(x) * bpp;
  // The ends are plain copies, so grey 0 and 255 reproduce the old and new pixels without
  // rounding.
  if (g <= 0) { std::memcpy(d, o, size_t(bpp)); return; }
  if (g >= 255) { std::memcpy(d, n, size_t(bpp)); return; }
  switch (bpp) {
    case 1: *d = g > DitherThreshold(x, y) ? *n : *o; break;
    case 2: {
      const bool is565 = work.format() == QImage::Format_RGB16;
      uint16_t a, b;
      std::memcpy(&a, o, 2);
      std::memcpy(&b, n, 2);
      // Blue sits in the low 5 bits, green above it in 6 bits for RGB16 or 5 otherwise, and red on
      // top; each channel is mixed on its own. With blue 31 old, 0 new and g 128, (31 * 127 + 127)
      // / 255 gives 15.
      const int gb = is565 ? 6 : 5;
      const int shifts[3] = {0, 5, 5 + gb}, widths[3] = {5, gb, 5};
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        uint32_t mask = (1u << widths[c]) - 1;
        uint32_t ca = (a >> shifts[c]) & mask, cb = (b >> shifts[c]) & mask;
        out |= ((ca * uint32_t(255 - g) + cb * uint32_t(g) + 127) / 255) << shifts[c];
      }
      uint16_t v = uint16_t(out);
      std::memcpy(d, &v, 2);
      break;
    }
    default:
      // On 32-bit pictures the fourth byte is mixed like the colour bytes.
      for (int i = 0; i < bpp; ++i) d[i] = uint8_t((o[i] * (255 - g) + n[i] * g + 127) / 255);
      break;
  }
}

namespace {
// One row of 32-bit pixels: the grey level spread to every byte of its pixel,
// then one flat loop in 16-bit arithmetic: o * (255 - g) + n * g + 128 stays
// below 65536, and so does the division by 255 done with shifts.
VISTROLA_INLINE_BODY void GreyRowBody(uint8_t *d, const uint8_t *o, const uint8_t *nw, const uint8_t *g, int width,
                                      uint8_t *spread) {
  // Copying each grey level into all four bytes of its pixel gives a per-byte weight array, so the
  // main loop needs one uniform body.
  for (int x = 0; x < width; ++x) std::memset(spread + 4 * x, g[x], 4);
  const size_t n = size_t(width) * 4;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t gv = spread[i];
    uint16_t v = uint16_t(uint16_t(o[i] * uint16_t(255 - gv)) + uint16_t(nw[i] * gv) + 128);
    // For o 0, n 255 and g 128, v is 32768, and (32768 + 128) >> 8 gives 128.
    d[i] = uint8_t((v + (v >> 8)) >> 8);
  }
}

using GreyRowFn = void (*)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);

void GreyRowBaseline(uint8_t *d, const uint8_t *o, const uint8_t *nw, const uint8_t *g, int width, uint8_t *spread) {
  GreyRowBody(d, o, nw, g, width, spread);
}
#if VISTROLA_HAVE_AVX2_BUILD
// This is the same body again, built under VISTROLA_AVX2 so that this copy may use that
// instruction set.
VISTROLA_AVX2 void GreyRowAvx2(uint8_t *d, const uint8_t *o, const uint8_t *nw, const uint8_t *g, int width,
                               uint8_t *spread) {
  GreyRowBody(d, o, nw, g, width, spread);
}
#endif

GreyRowFn GreyRowFor(SimdLevel simd) {
#if VISTROLA_HAVE_AVX2_BUILD
  // AVX2 is used only when it is asked for and SimdLevelAvailable confirms it; every other case
  // gets the baseline.
  if (simd == SimdLevel::kAvx2 && SimdLevelAvailable(simd)) return GreyRowAvx2;
#endif
  return GreyRowBaseline;
}
}  // namespace

void ApplyGreyMask(QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m, const QRect &r) {
  ApplyGreyMask(BestSimdLevel(), work, oldp, newp, m, r);
}

void ApplyGreyMask(SimdLevel simd, QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m,
                   const QRect &r0) {
  QRect r = r0.intersected(work.rect()).intersected(QRect(0, 0, m.Width(), m.Height()));
  r = r.intersected(oldp.rect()).intersected(newp.rect());
  if (r.isEmpty() || oldp.depth() != work.depth() || newp.depth() != work.depth()) return;
  // Only 32-bit pixels have the row function; other depths mix pixel by pixel through MixPixel.
  if (work.depth() != 32) {
    ApplyGreyMaskReference(work, oldp, newp, m, r);
    return;
  }
  const GreyRowFn row = GreyRowFor(simd);
  // One spread buffer, four bytes per pixel of the rectangle's width, is reused for every row.
  std::vector<uint8_t> spread(size_t(r.width()) * 4);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    row(work.scanLine(y) + size_t(r.left()) * 4, oldp.constScanLine(y) + size_t(r.left()) * 4,
        newp.constScanLine(y) + size_t(r.left()) * 4, m.Row(y) + r.left(), r.width(), spread.data());
  }
}

void ApplyGreyMaskReference(QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m,
                            const QRect &r0) {
  QRect r = r0.intersected(work.rect()).intersected(QRect(0, 0, m.Width(), m.Height()));
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) MixPixel(work, x, y, oldp, newp, m.At(x, y));
}

void ShadeRect(QImage &img, const QRect &r0, int factor) {
  QRect r = r0.intersected(img.rect());
  // 8-bit pictures return untouched. The clamp makes 256 leave colours unchanged and 0 turn them
  // black.
  if (r.isEmpty() || img.depth() == 8) return;
  factor = std::clamp(factor, 0, 256);
  const int bpp = BytesPer(img);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uchar *p = img.scanLine(y) + size_t(r.left()) * bpp;
    if (bpp == 2) {
      const bool is565 = img.format() == QImage::Format_RGB16;
      const int gb = is565 ? 6 : 5;
      for (int x = 0; x < r.width(); ++x) {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        uint32_t b = v & 31, g = (v >> 5) & ((1u << gb) - 1), rr = (v >> (5 + gb)) & 31;
        // Each channel scales as c * factor >> 8, rounding down, so red 31 at factor 128 becomes
        // 15.
        b = b * factor >> 8; g = g * factor >> 8; rr = rr * factor >> 8;
        v = uint16_t(b | (g << 5) | (rr << (5 + gb)));
        std::memcpy(p + 2 * x, &v, 2);
      }
    } else {
      const size_t n = size_t(r.width()) * bpp;
      // Every byte scales, so on 32-bit pictures the fourth byte is scaled too and is reset just
      // below; 200 at factor 128 becomes 100.
      for (size_t i = 0; i < n; ++i) p[i] = uint8_t((p[i] * factor) >> 8);
      if (bpp == 4)
        for (int x = 0; x < r.width(); ++x) p[4 * x + 3] = 0xff;  // keep the pixel opaque
    }
  }
}

}  // namespace vistrola
