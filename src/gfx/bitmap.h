#pragma once
// The one picture type every subsystem hands around: a QImage holding
// 32-bit pixels 0xffRRGGBB (QImage::Format_RGB32). Decoders, composing and
// effects all produce and take this format; other depths are converted at the
// edges (see ToBitmap).
#include <QImage>

namespace vistrola {

using Bitmap = QImage;
inline constexpr QImage::Format kBitmapFormat = QImage::Format_RGB32;

// Converts any QImage to the bitmap format; alpha is flattened onto black
// (as a 24-bit device bitmap would hold it). A null image stays null.
inline Bitmap ToBitmap(const QImage &img) {
  if (img.isNull() || img.format() == kBitmapFormat) return img;
  if (img.hasAlphaChannel()) {
    QImage out(img.size(), kBitmapFormat);
    out.fill(0xff000000u);
    QImage pre = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
      const QRgb *s = reinterpret_cast<const QRgb *>(pre.constScanLine(y));
      QRgb *d = reinterpret_cast<QRgb *>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) d[x] = 0xff000000u | (s[x] & 0xffffffu);
    }
    return out;
  }
  return img.convertToFormat(kBitmapFormat);
}

// Windows colour value 0x00BBGGRR to a Qt pixel 0xffRRGGBB.
inline constexpr QRgb ColorRefToRgb(uint32_t c) {
  return 0xff000000u | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

}  // namespace vistrola
