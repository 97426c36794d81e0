/*
 * Holds 8 x 8 two-colour patterns and a copy that takes source pixels where the pattern selects
 * them and keeps destination pixels elsewhere. Pattern8 gains black pixels through SetBlack and
 * Line. PatternCopy reads its row bytes and either skips a row, copies it whole, or blends it with
 * per-column masks. PatternCopyReference makes the same choice byte by byte as the raster
 * operation (P & D) | (~P & S), taking P from IsBlack. The dither order table read by
 * DitherThreshold is also defined here.
 */
#include "gfx/pattern_rop.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace vistrola {

// DitherThreshold indexes this table as [y & 7][x & 7].
const uint8_t kDitherOrder[8][8] = {
    {2, 34, 10, 42, 3, 35, 11, 43},   {54, 30, 62, 22, 55, 31, 63, 23}, {14, 46, 6, 38, 15, 47, 7, 39},
    {58, 18, 50, 26, 59, 19, 51, 27}, {4, 36, 12, 44, 1, 33, 9, 41},    {56, 32, 64, 24, 53, 29, 61, 21},
    {16, 48, 8, 40, 13, 45, 5, 37},   {60, 20, 52, 28, 57, 17, 49, 25},
};

void Pattern8::Line(int x0, int y0, int x1, int y1) {
  // Bresenham, last point excluded.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // err carries the Bresenham error with dy kept negative, so each step moves in x, in y or in
  // both; when start and end coincide, the loop draws nothing.
  int err = dx + dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    SetBlack(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

int Pattern8::BlackCount() const {
  int n = 0;
  for (uint8_t r : rows_) n += std::popcount(r);
  return n;
}

namespace {
int BytesPer(const QImage &img) { return img.depth() == 32 ? 4 : img.depth() == 24 ? 3 : img.depth() == 16 ? 2 : 1; }

template <typename T>
void SelectRow(T *d, const T *s, int x0, int n, uint8_t row) {
  // Per-pixel select masks for the eight pattern columns; the loop is a plain
  // and/or blend the compiler turns into vector code.
  T m[8];
  // Bit i of the row selects pattern column i, so bit 0 is column 0 here, and a set bit yields an
  // all-ones select mask.
  for (int i = 0; i < 8; ++i) m[i] = ((row >> i) & 1) ? T(~T(0)) : T(0);
  int i = 0;
  // Align the phase to the brush so that the inner loop indexes m[i & 7].
  for (; i < n && ((x0 + i) & 7); ++i) d[i] = T((d[i] & ~m[(x0 + i) & 7]) | (s[i] & m[(x0 + i) & 7]));
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) d[i + k] = T((d[i + k] & ~m[k]) | (s[i + k] & m[k]));
  // The tail handles the last pixels that do not fill a block of eight.
  for (; i < n; ++i) d[i] = T((d[i] & ~m[(x0 + i) & 7]) | (s[i] & m[(x0 + i) & 7]));
}
}  // namespace

void PatternCopy(QImage &dst, const QImage &src, const Pattern8 &p, const QRect &r0) {
  QRect r = r0.intersected(dst.rect()).intersected(src.rect());
  if (r.isEmpty() || src.depth() != dst.depth()) return;
  const int bpp = BytesPer(dst);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const uint8_t row = p.Row(y);
    // A row with no bits leaves the destination row as it is, and a row with all bits set becomes
    // one memcpy.
    if (row == 0) continue;
    uchar *d = dst.scanLine(y) + size_t(r.left()) * bpp;
    const uchar *s = src.constScanLine(y) + size_t(r.left()) * bpp;
    if (row == 0xff) {
      std::memcpy(d, s, size_t(r.width()) * bpp);
      continue;
    }
    switch (bpp) {
      case 4: SelectRow(reinterpret_cast<uint32_t *>(d), reinterpret_cast<const uint32_t *>(s), r.left(), r.width(), row); break;
      case 2: SelectRow(reinterpret_cast<uint16_t *>(d), reinterpret_cast<const uint16_t *>(s), r.left(), r.width(), row); break;
      case 1: SelectRow(d, s, r.left(), r.width(), row); break;
      // Three-byte pixels fit no integer type used here, so they are copied one pixel at a time.
      default:
        for (int x = 0; x < r.width(); ++x)
          if ((row >> ((r.left() + x) & 7)) & 1) std::memcpy(d + 3 * x, s + 3 * x, 3);
        break;
    }
  }
}

void PatternCopyReference(QImage &dst, const QImage &src, const Pattern8 &p, const QRect &r0) {
  QRect r = r0.intersected(dst.rect()).intersected(src.rect());
  const int bpp = BytesPer(dst);
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      for (int b = 0; b < bpp; ++b) {
        // The raster operation bit by bit: P white (all ones) keeps D.
        uint8_t P = p.IsBlack(x, y) ? 0x00 : 0xff;
        uint8_t D = dst.constScanLine(y)[x * bpp + b];
        uint8_t S = src.constScanLine(y)[x * bpp + b];
        dst.scanLine(y)[x * bpp + b] = uint8_t((P & D) | (~P & S));
      }
}

}  // namespace vistrola
