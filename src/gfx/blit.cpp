/*
 * Copies, fills and nearest-neighbour stretches rectangles directly on QImage scan lines, treating
 * each pixel as 1, 2, 3 or 4 raw bytes according to the picture depth. Each routine first clips
 * its rectangles to the pictures and returns when nothing is left. It also shifts the source by
 * however far clipping moved the destination, so the visible pixels stay aligned. CopyRect is the
 * core: CopyRectClipped narrows the destination to a clip and then calls it, and a format mismatch
 * first passes through ToPixelFormat before the byte copy.
 */
#include "gfx/blit.h"

#include "gfx/pixel_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vistrola {

namespace {
// Depths other than 32, 24 and 16 count as one byte per pixel.
int BytesPer(const QImage &img) { return img.depth() == 32 ? 4 : img.depth() == 24 ? 3 : img.depth() == 16 ? 2 : 1; }
}  // namespace

void CopyRect(QImage &dst, QPoint dstPos, const QImage &src, const QRect &srcRect) {
  if (src.format() != dst.format() && !src.isNull() && !dst.isNull()) {
    // Never copy raw bytes between depths.
    const QRect part = srcRect.intersected(src.rect());
    // Only the part of srcRect that lies inside src is converted, so the recursive call must
    // offset dstPos by how far that part starts from srcRect; for example, srcRect at (-3, -2)
    // gives part at (0, 0) and a shift of (3, 2).
    const QImage converted = ToPixelFormat(src.copy(part), PixelFormatOf(dst));
    CopyRect(dst, dstPos + (part.topLeft() - srcRect.topLeft()), converted, converted.rect());
    return;
  }
  QRect s = srcRect.intersected(src.rect());
  QPoint d = dstPos + (s.topLeft() - srcRect.topLeft());
  QRect dr = QRect(d, s.size()).intersected(dst.rect());
  if (dr.isEmpty()) return;
  // Clipping to dst may cut the left or top, so the source rectangle moves by the same amount and
  // takes the clipped size, keeping both rectangles the same size.
  s = QRect(s.topLeft() + (dr.topLeft() - d), dr.size());
  const int bpp = BytesPer(dst);
  const size_t bytes = size_t(dr.width()) * bpp;
  // The two pictures count as one when they are the same object or report the same pixel memory;
  // only then can source and destination rows overlap.
  const bool same = &dst == &src || dst.constBits() == src.constBits();
  // Copying top-down here would overwrite lower source rows before they are read; memmove still
  // handles overlap within a single row.
  if (same && dr.top() > s.top()) {
    // Overlapping copy downwards: walk rows from the bottom.
    for (int y = dr.height() - 1; y >= 0; --y)
      std::memmove(dst.scanLine(dr.top() + y) + size_t(dr.left()) * bpp,
                   src.constScanLine(s.top() + y) + size_t(s.left()) * bpp, bytes);
    return;
  }
  for (int y = 0; y < dr.height(); ++y)
    std::memmove(dst.scanLine(dr.top() + y) + size_t(dr.left()) * bpp,
                 src.constScanLine(s.top() + y) + size_t(s.left()) * bpp, bytes);
}

void CopyRectClipped(QImage &dst, QPoint dstPos, const QImage &src, const QRect &srcRect, const QRect &clip) {
  const QRect d = QRect(dstPos, srcRect.size()).intersected(clip);
  if (d.isEmpty()) return;
  CopyRect(dst, d.topLeft(), src, QRect(srcRect.topLeft() + (d.topLeft() - dstPos), d.size()));
}

void FillRect(QImage &dst, const QRect &r0, uint32_t v) {
  QRect r = r0.intersected(dst.rect());
  if (r.isEmpty()) return;
  const int bpp = BytesPer(dst);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uchar *p = dst.scanLine(y) + size_t(r.left()) * bpp;
    // One-byte pictures take the low byte of v, two-byte ones the low 16 bits, three-byte ones the
    // low three bytes stored low first, and four-byte ones the whole value.
    switch (bpp) {
      case 1: std::memset(p, int(v & 0xff), size_t(r.width())); break;
      case 2: for (int x = 0; x < r.width(); ++x) reinterpret_cast<uint16_t *>(p)[x] = uint16_t(v); break;
      case 3:
        for (int x = 0; x < r.width(); ++x) {
          p[3 * x] = uint8_t(v); p[3 * x + 1] = uint8_t(v >> 8); p[3 * x + 2] = uint8_t(v >> 16);
        }
        break;
      default: for (int x = 0; x < r.width(); ++x) reinterpret_cast<uint32_t *>(p)[x] = v; break;
    }
  }
}

void StretchRect(QImage &dst, const QRect &dstRect, const QImage &src, const QRect &srcRect, const QRect &clip) {
  if (dstRect.isEmpty() || srcRect.isEmpty() || src.isNull() || src.depth() != dst.depth()) return;
  QRect area = dstRect.intersected(dst.rect());
  if (!clip.isNull()) area = area.intersected(clip);
  if (area.isEmpty()) return;
  const int bpp = BytesPer(dst);
  // 64-bit arithmetic keeps (2i + 1) * sw from overflowing int on large pictures.
  const int64_t dw = dstRect.width(), dh = dstRect.height(), sw = srcRect.width(), sh = srcRect.height();
  // Source column of every destination column, clamped into the source picture.
  std::vector<int> cols(size_t(area.width()));
  for (int x = area.left(); x <= area.right(); ++x) {
    // The source column is srcLeft + floor((2i + 1) * sw / (2 * dw)), with i counted from dstRect
    // rather than from the clipped area, so clipping does not shift the mapping. With dw = 4 and
    // sw = 2, the four columns take source columns 0, 0, 1, 1.
    int64_t sx = srcRect.left() + ((2 * (x - dstRect.left()) + 1) * sw) / (2 * dw);
    cols[size_t(x - area.left())] = int(std::clamp<int64_t>(sx, 0, src.width() - 1));
  }
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Rows map the same way, once per row, and the column table built above is reused for every
    // row.
    int64_t sy = srcRect.top() + ((2 * (y - dstRect.top()) + 1) * sh) / (2 * dh);
    sy = std::clamp<int64_t>(sy, 0, src.height() - 1);
    const uchar *s = src.constScanLine(int(sy));
    uchar *d = dst.scanLine(y) + size_t(area.left()) * bpp;
    switch (bpp) {
      case 4: {
        auto *d4 = reinterpret_cast<uint32_t *>(d);
        auto *s4 = reinterpret_cast<const uint32_t *>(s);
        for (size_t i = 0; i < cols.size(); ++i) d4[i] = s4[cols[i]];
        break;
      }
      case 2: {
        auto *d2 = reinterpret_cast<uint16_t *>(d);
        auto *s2 = reinterpret_cast<const uint16_t *>(s);
        for (size_t i = 0; i < cols.size(); ++i) d2[i] = s2[cols[i]];
        break;
      }
      // Three-byte and one-byte pixels are copied one pixel at a time with memcpy.
      default:
        for (size_t i = 0; i < cols.size(); ++i) std::memcpy(d + i * bpp, s + size_t(cols[i]) * bpp, size_t(bpp));
        break;
    }
  }
}

}  // namespace vistrola
