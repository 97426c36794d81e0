#include "media/rotate_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace vistrola {
namespace {

// Square tiles of pixels: a tile of the source and its turned image both stay
// in L1 while it is copied, so neither side walks memory with a stride that
// misses the cache on every pixel.
constexpr int kTile = 32;

Bitmap MakeLike(const Bitmap &src, int w, int h) {
  Bitmap out(w, h, kBitmapFormat);
  if (out.isNull()) throw std::bad_alloc();
  return out;
}

// dst(x, y) = src(sx, sy) with (sx, sy) given by `clockwise`:
//   clockwise:     src(y, H0 - 1 - x)
//   anticlockwise: src(W0 - 1 - y, x)
template <bool clockwise>
void Quarter(Bitmap &bitmap) {
  if (bitmap.isNull()) return;
  const Bitmap src = bitmap.format() == kBitmapFormat ? bitmap : ToBitmap(bitmap);
  const int w0 = src.width(), h0 = src.height();
  Bitmap dst = MakeLike(src, h0, w0);
  const uint8_t *sbase = src.constBits();
  const qsizetype sstride = src.bytesPerLine() / 4;
  uint8_t *dbase = dst.bits();
  const qsizetype dstride = dst.bytesPerLine() / 4;
  const auto *s = reinterpret_cast<const uint32_t *>(sbase);
  auto *d = reinterpret_cast<uint32_t *>(dbase);
  // Walk destination tiles; each destination row segment reads one source
  // column segment.
  for (int ty = 0; ty < w0; ty += kTile) {
    const int yEnd = std::min(ty + kTile, w0);
    for (int tx = 0; tx < h0; tx += kTile) {
      const int xEnd = std::min(tx + kTile, h0);
      for (int y = ty; y < yEnd; ++y) {
        uint32_t *drow = d + qsizetype(y) * dstride;
        if constexpr (clockwise) {
          // src column y, rows H0-1-x.
          const uint32_t *scol = s + y;
          for (int x = tx; x < xEnd; ++x) drow[x] = scol[qsizetype(h0 - 1 - x) * sstride];
        } else {
          const uint32_t *scol = s + (w0 - 1 - y);
          for (int x = tx; x < xEnd; ++x) drow[x] = scol[qsizetype(x) * sstride];
        }
      }
    }
  }
  bitmap = std::move(dst);
}

}  // namespace

void RotateBitmap90(Bitmap &bitmap) { Quarter<true>(bitmap); }

void RotateBitmap270(Bitmap &bitmap) { Quarter<false>(bitmap); }

void RotateBitmap180(Bitmap &bitmap) {
  if (bitmap.isNull()) return;
  const Bitmap src = bitmap.format() == kBitmapFormat ? bitmap : ToBitmap(bitmap);
  const int w = src.width(), h = src.height();
  Bitmap dst = MakeLike(src, w, h);
  for (int y = 0; y < h; ++y) {
    const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
    auto *d = reinterpret_cast<uint32_t *>(dst.scanLine(h - 1 - y));
    std::reverse_copy(s, s + w, d);
  }
  bitmap = std::move(dst);
}

}  // namespace vistrola
