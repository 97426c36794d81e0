#pragma once
// Pictures and helpers shared by the effect tests.
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "gfx/bitmap.h"

namespace vistrola::testing_support {

// A flat colour: moved or scrolled copies of it equal it.
inline Bitmap Solid(int w, int h, QRgb c) {
  Bitmap b(w, h, kBitmapFormat);
  b.fill(c);
  return b;
}

// A picture with texture in every channel.
inline Bitmap Textured(int w, int h, int seed = 0) {
  Bitmap b(w, h, kBitmapFormat);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.setPixel(x, y, qRgb((x * 4 + seed) & 255, (y * 5 + 3 * seed) & 255, ((x ^ y) * 7 + seed) & 255));
  return b;
}

// Sum over all channels of |a - b|.
inline int64_t AbsDiff(const QImage &a, const QImage &b) {
  int64_t s = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      s += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return s;
}

inline int CountDiffering(const QImage &a, const QImage &b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace vistrola::testing_support
