/*
 * Paints 8 x 8 hatch patterns into a bitmap, setting only the pixels under pattern bits and
 * leaving all others as they were.
 */
#include "gfx/hatch.h"

namespace vistrola {
namespace {
constexpr uint8_t kPatterns[6][8] = {
    {0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal "\"
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal "/"
    {0x08, 0x08, 0x08, 0xff, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};
}  // namespace

// y & 7 wraps any row into the pattern, so row 9 reads pattern row 1.
uint8_t HatchRow(HatchStyle style, int y) { return kPatterns[int(style)][y & 7]; }

void FillHatch(Bitmap &bitmap, const QRect &rect, HatchStyle style, QRgb color) {
  if (bitmap.isNull()) return;
  // The bitmap is converted first because the loop below writes a whole QRgb per pixel.
  if (bitmap.format() != kBitmapFormat) bitmap = ToBitmap(bitmap);
  const QRect r = rect.intersected(bitmap.rect());
  if (r.isEmpty()) return;
  // The alpha byte is forced opaque whatever colour the caller passed.
  color |= 0xff000000u;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const uint8_t bits = HatchRow(style, y);
    if (!bits) continue;
    auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
    // The pattern is indexed by absolute x & 7 and y & 7, so separate fills of neighbouring
    // rectangles join without a seam.
    for (int x = r.left(); x <= r.right(); ++x)
      if (bits & (0x80 >> (x & 7))) line[x] = color;
  }
}

}  // namespace vistrola
