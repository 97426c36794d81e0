// Photoshop (.psd, .pdd, and the large-document variant): the merged image that
// the file stores after its layers. Layers themselves are not composed again.
// Lab pictures are turned into sRGB through XYZ with the D65 white point, the
// a and b channels centred on the middle of their range.
#include <cmath>
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Photoshop";
constexpr double kPsdPixelsPerByte = 128;  // PackBits: two bytes for up to 128 samples

enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

struct Cursor {
  Bytes d;
  size_t pos;
  void Need(uint64_t n) const {
    if (n > d.size() - pos) ThrowInvalid(kFamily);
  }
  uint32_t U16() { Need(2); uint32_t v = Be16(d.data() + pos); pos += 2; return v; }
  uint64_t U32() { Need(4); uint64_t v = Be32(d.data() + pos); pos += 4; return v; }
  uint64_t U64() { uint64_t hi = U32(); return hi << 32 | U32(); }
  void Skip(uint64_t n) { Need(n); pos += size_t(n); }
};

// One channel plane as 16-bit samples; 8-bit values v are stored as v * 257 so
// that To8 gives them back unchanged.
// Only the first `keep` channels are decoded: the picture needs no more.
void ReadPlanes(Cursor &c, int compression, bool big, uint32_t channels, uint32_t keep, uint32_t width,
                uint32_t height, uint32_t depth, std::vector<std::vector<uint16_t>> &planes) {
  const uint64_t row_bytes = (uint64_t(width) * depth + 7) / 8;
  std::vector<uint64_t> counts;
  if (compression == 1) {
    counts.resize(size_t(channels) * height);
    for (auto &n : counts) n = big ? c.U32() : c.U16();
  } else if (compression != 0) {
    throw DecodeError("Cannot load image. This Photoshop image uses a compression that is not supported.");
  }
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  planes.assign(keep, std::vector<uint16_t>(size_t(width) * height));
  for (uint32_t ch = 0; ch < keep; ++ch) {
    for (uint32_t y = 0; y < height; ++y) {
      if (compression == 0) {
        c.Need(row_bytes);
        std::memcpy(row.data(), c.d.data() + c.pos, size_t(row_bytes));
        c.pos += size_t(row_bytes);
      } else {
        const uint64_t n = counts[size_t(ch) * height + y];
        c.Need(n);
        const uint8_t *p = c.d.data() + c.pos, *end = p + n;
        c.pos += size_t(n);
        size_t o = 0;
        std::fill(row.begin(), row.end(), 0);
        while (p < end && o < row.size()) {
          const int h = int8_t(*p++);
          if (h >= 0) {
            for (int k = 0; k <= h && p < end && o < row.size(); ++k) row[o++] = *p++;
          } else if (h != -128 && p < end) {
            const uint8_t v = *p++;
            for (int k = 0; k < 1 - h && o < row.size(); ++k) row[o++] = v;
          }
        }
      }
      uint16_t *out = planes[ch].data() + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) {
        switch (depth) {
          case 1: out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 65535; break;  // 1 = black
          case 8: out[x] = uint16_t(row[x] * 257u); break;
          case 16: out[x] = Be16(&row[size_t(x) * 2]); break;
          case 32: {
            uint32_t bits = Be32(&row[size_t(x) * 4]);
            float f;
            std::memcpy(&f, &bits, 4);
            out[x] = uint16_t(257u * (!(f > 0) ? 0u : f >= 1 ? 255u : unsigned(f * 255.0f + 0.5f)));
            break;
          }
        }
      }
    }
  }
}

inline int To8(uint16_t v) { return (v + 128) / 257; }

// An RGB merged image is stored composed over white: a pixel of alpha a holds
// c * a + white * (1 - a). Taking the white back out leaves the colour itself.
QRgb Unmatte(QRgb p) {
  const double a = qAlpha(p) / 255.0;
  const auto one = [a](int c) { return int(std::clamp((c / 255.0 - (1.0 - a)) / a, 0.0, 1.0) * 255.0 + 0.5); };
  return qRgba(one(qRed(p)), one(qGreen(p)), one(qBlue(p)), qAlpha(p));
}

// Lab samples (L over the whole range for 0..100, a and b centred on the middle)
// through XYZ (D65) to companded sRGB.
QRgb LabToRgb(uint16_t ls, uint16_t as, uint16_t bs) {
  constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
  const double l = 100.0 * ls / 65535.0, a = 255.0 * (as / 65535.0 - 0.5), b = 255.0 * (bs / 65535.0 - 0.5);
  double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  const double xr = fx * fx * fx > kEpsilon ? fx * fx * fx : (116.0 * fx - 16.0) / kKappa;
  const double yr = fy * fy * fy > kEpsilon ? fy * fy * fy : l / kKappa;
  const double zr = fz * fz * fz > kEpsilon ? fz * fz * fz : (116.0 * fz - 16.0) / kKappa;
  const double X = 0.950456 * xr, Y = yr, Z = 1.088754 * zr;
  const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                         -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                         0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
  int out[3];
  for (int k = 0; k < 3; ++k) {
    const double c = lin[k] <= 0.0031306684425005883 ? 12.92 * lin[k] : 1.055 * std::pow(lin[k], 1.0 / 2.4) - 0.055;
    const double q = std::clamp(std::floor(65535.0 * c + 0.5), 0.0, 65535.0);
    out[k] = To8(uint16_t(q));
  }
  return qRgb(out[0], out[1], out[2]);
}

}  // namespace

bool IsPhotoshop(Bytes d) {
  if (d.size() < 26 || !StartsWith(d, "8BPS", 4)) return false;
  int version = Be16(d.data() + 4);
  return version == 1 || version == 2;
}

Bitmap DecodePhotoshop(Bytes data) {
  if (!IsPhotoshop(data)) ThrowInvalid(kFamily);
  Cursor c{data, 4};
  const bool big = c.U16() == 2;
  c.Skip(6);
  const uint32_t channels = c.U16();
  const uint32_t height = uint32_t(c.U32()), width = uint32_t(c.U32());
  const uint32_t depth = c.U16(), mode = c.U16();
  if (channels < 1 || channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32)) ThrowInvalid(kFamily);
  if (mode != kBitmap && mode != kGrey && mode != kIndexed && mode != kRgb && mode != kCmyk &&
      mode != kMultichannel && mode != kDuotone && mode != kLab)
    throw DecodeError("Cannot load image. This Photoshop colour mode is not supported.");
  CheckDimensions(width, height, data.size(), depth == 1 ? kPsdPixelsPerByte * 8 : kPsdPixelsPerByte, kFamily);
  // Colour mode data: the palette of indexed pictures.
  const uint64_t mode_len = c.U32();
  c.Need(mode_len);
  const uint8_t *palette = mode == kIndexed && mode_len >= 768 ? data.data() + c.pos : nullptr;
  c.Skip(mode_len);
  c.Skip(c.U32());  // image resources
  // Layers and masks: skipped, except that a negative layer count says the
  // first extra channel of the merged image is its transparency.
  const uint64_t layers_len = big ? c.U64() : c.U32();
  c.Need(layers_len);
  bool merged_alpha = false;
  if (layers_len >= (big ? 10u : 6u)) {
    Cursor l{data, c.pos};
    const uint64_t info_len = big ? l.U64() : l.U32();
    if (info_len >= 2) merged_alpha = int16_t(l.U16()) < 0;
  }
  c.Skip(layers_len);
  const int compression = int(c.U16());
  const bool colour = (mode == kRgb || mode == kLab) && channels >= 3;
  const bool cmyk = mode == kCmyk && channels >= 4;
  // An extra channel after the colour ones is the merged transparency.
  const uint32_t colour_channels = colour ? 3 : cmyk ? 4 : 1;
  const bool alpha = merged_alpha && channels > colour_channels && (mode == kRgb || mode == kGrey || mode == kLab);
  std::vector<std::vector<uint16_t>> p;
  ReadPlanes(c, compression, big, channels, colour_channels + (alpha ? 1 : 0), width, height, depth, p);
  QImage img(int(width), int(height), QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Photoshop image.");
  for (uint32_t y = 0; y < height; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const int a = alpha ? To8(p[colour_channels][i]) : 255;
      if (mode == kLab && colour) {
        const QRgb rgb = LabToRgb(p[0][i], p[1][i], p[2][i]);
        row[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), a);
      } else if (colour) {
        row[x] = qRgba(To8(p[0][i]), To8(p[1][i]), To8(p[2][i]), a);
      } else if (cmyk) {
        // Samples hold 255 - ink.
        const int k = To8(p[3][i]);
        row[x] = qRgb((To8(p[0][i]) * k + 127) / 255, (To8(p[1][i]) * k + 127) / 255, (To8(p[2][i]) * k + 127) / 255);
      } else if (palette) {
        const int v = To8(p[0][i]);
        row[x] = qRgb(palette[v], palette[256 + v], palette[512 + v]);
      } else {
        const int v = To8(p[0][i]);
        row[x] = qRgba(v, v, v, a);
      }
      if (mode == kRgb && a > 0 && a < 255) row[x] = Unmatte(row[x]);
    }
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
