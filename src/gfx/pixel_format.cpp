/*
 * Maps PixelFormat values to sizes, Qt formats, names and raw pixel values, and builds the fixed
 * 8-bit palette that PaletteIndex and NewPicture share. ToPixelFormat first brings any picture to
 * 32 bits per pixel, then writes each pixel's PixelValueOf result at the target's byte width, so
 * the two must agree on layout. The palette is built on the first call and shared after that.
 */
#include "gfx/pixel_format.h"

#include <stdexcept>

namespace vistrola {

int BitsPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::pf8bit: return 8;
    case PixelFormat::pf15bit: return 15;
    case PixelFormat::pf16bit: return 16;
    case PixelFormat::pf24bit: return 24;
    case PixelFormat::pf32bit: return 32;
  }
  // Reached only for a value outside the enumeration; like the other switches, it falls back to
  // the widest depth.
  return 32;
}

int BytesPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::pf8bit: return 1;
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit: return 2;
    case PixelFormat::pf24bit: return 3;
    case PixelFormat::pf32bit: return 4;
  }
  return 4;
}

QImage::Format QtFormat(PixelFormat f) {
  switch (f) {
    case PixelFormat::pf8bit: return QImage::Format_Indexed8;
    case PixelFormat::pf15bit: return QImage::Format_RGB555;
    case PixelFormat::pf16bit: return QImage::Format_RGB16;
    case PixelFormat::pf24bit: return QImage::Format_RGB888;
    case PixelFormat::pf32bit: return QImage::Format_RGB32;
  }
  return QImage::Format_RGB32;
}

PixelFormat PixelFormatOf(const QImage &img) {
  switch (img.format()) {
    case QImage::Format_Indexed8: return PixelFormat::pf8bit;
    case QImage::Format_RGB555: return PixelFormat::pf15bit;
    case QImage::Format_RGB16: return PixelFormat::pf16bit;
    case QImage::Format_RGB888: return PixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return PixelFormat::pf32bit;
    // Alpha formats count as 32-bit even though QtFormat(pf32bit) is RGB32, so ToPixelFormat still
    // rebuilds such a picture, with opaque pixels.
    default: throw std::invalid_argument("picture format is not a display depth");
  }
}

const char *PixelFormatName(PixelFormat f) {
  switch (f) {
    case PixelFormat::pf8bit: return "8-bit palette";
    case PixelFormat::pf15bit: return "15-bit";
    case PixelFormat::pf16bit: return "16-bit";
    case PixelFormat::pf24bit: return "24-bit";
    case PixelFormat::pf32bit: return "32-bit";
  }
  return "?";
}

namespace {
// Six evenly spaced levels, 51 apart. CubeStep rounds a channel to the nearest one, e.g. 100 gives
// (500+127)/255 = 2, which is level 102.
constexpr int kCubeLevels[6] = {0, 51, 102, 153, 204, 255};
constexpr int kGreyCount = 40;

int CubeStep(int v) { return (v * 5 + 127) / 255; }

QList<QRgb> MakePalette() {
  QList<QRgb> p;
  p.reserve(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(qRgb(kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]));
  // Greys that fall between the cube's six.
  for (int i = 0; i < kGreyCount; ++i) {
    // Ramp values skip 0 and 255, which the cube already holds: i = 0 gives 6 and i = 39 gives
    // 248.
    int v = (i + 1) * 255 / (kGreyCount + 1);
    p.push_back(qRgb(v, v, v));
  }
  return p;
}
}  // namespace

const QList<QRgb> &SystemPalette() {
  // Built on the first call and kept. A function-local static is initialised once, even with
  // concurrent callers.
  static const QList<QRgb> palette = MakePalette();
  return palette;
}

uint8_t PaletteIndex(QRgb c) {
  int r = qRed(c), g = qGreen(c), b = qBlue(c);
  // The cube index is red×36 + green×6 + blue, which matches the loop nesting in MakePalette.
  int cube = 36 * CubeStep(r) + 6 * CubeStep(g) + CubeStep(b);
  if (r == g && g == b) {
    // A grey: the nearer of the cube's grey and the ramp's.
    int ramp = (r * (kGreyCount + 1) + 127) / 255 - 1;
    if (ramp >= 0 && ramp < kGreyCount) {
      int rv = (ramp + 1) * 255 / (kGreyCount + 1);
      int cv = kCubeLevels[CubeStep(r)];
      if (std::abs(rv - r) < std::abs(cv - r)) return uint8_t(216 + ramp);
    }
  }
  return uint8_t(cube);
}

QImage NewPicture(QSize size, PixelFormat f) {
  QImage img(size, QtFormat(f));
  if (f == PixelFormat::pf8bit) img.setColorTable(SystemPalette());
  return img;
}

uint32_t PixelValueOf(QRgb c, PixelFormat f) {
  int r = qRed(c), g = qGreen(c), b = qBlue(c);
  switch (f) {
    case PixelFormat::pf8bit: return PaletteIndex(c);
    case PixelFormat::pf15bit: return uint32_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    // 16-bit keeps 6 bits of green: (255, 128, 0) packs to (31<<11)|(32<<5) = 0xFC00.
    case PixelFormat::pf16bit: return uint32_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    case PixelFormat::pf24bit: return uint32_t(r | (g << 8) | (b << 16));  // bytes R, G, B in memory
    // Alpha is forced opaque, whatever alpha the colour had.
    case PixelFormat::pf32bit: return 0xff000000u | (c & 0xffffffu);
  }
  return c;
}

QImage ToPixelFormat(const QImage &img, PixelFormat f) {
  if (img.isNull()) return img;
  if (img.format() == QtFormat(f)) return img;
  // Palette pictures are expanded first, so the loop below can always read one QRgb per source
  // pixel.
  QImage src = ToBitmap(img.format() == QImage::Format_Indexed8 ? img.convertToFormat(kBitmapFormat) : img);
  QImage out = NewPicture(src.size(), f);
  const int bpp = BytesPerPixel(f);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
    uchar *d = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) {
      uint32_t v = PixelValueOf(s[x], f);
      switch (bpp) {
        case 1: d[x] = uint8_t(v); break;
        case 2: reinterpret_cast<uint16_t *>(d)[x] = uint16_t(v); break;
        case 3: d[3 * x] = uint8_t(v); d[3 * x + 1] = uint8_t(v >> 8); d[3 * x + 2] = uint8_t(v >> 16); break;
        default: reinterpret_cast<uint32_t *>(d)[x] = v; break;
      }
    }
  }
  return out;
}

Bitmap ToBitmap32(const QImage &img) {
  if (img.isNull() || img.format() == kBitmapFormat) return img;
  return img.convertToFormat(kBitmapFormat);
}

}  // namespace vistrola
