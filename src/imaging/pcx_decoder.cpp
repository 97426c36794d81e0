// ZSoft Paintbrush (.pcx, .pcc): 1 to 8 bits in 1 to 4 planes, run-length
// encoded rows. Rows are as long as the header's bytes per line, and runs may
// carry on into the next row or plane. One-bit pictures are black on 0 and
// white on 1 (the header's palette is not used for them); 2- and 4-bit ones and
// one-bit planes take the header's 16-colour palette; 8-bit ones the 256-colour
// palette at the end of the file, or grey levels without one; three planes of
// 8 bits are RGB, a fourth plane is alpha.
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "ZSoft Paintbrush";
// A run byte pair stands for up to 63 bytes of up to 8 pixels each.
constexpr double kPcxPixelsPerByte = 256;
constexpr size_t kMaxLinePadding = 256;

}  // namespace

bool IsPcx(Bytes d) {
  if (d.size() < 128) return false;
  const uint8_t *h = d.data();
  int bits = h[3], planes = h[65];
  return h[0] == 0x0a && h[1] <= 5 && h[1] != 1 && h[2] <= 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8) && planes >= 1 && planes <= 4 &&
         Le16(h + 8) >= Le16(h + 4) && Le16(h + 10) >= Le16(h + 6);
}

Bitmap DecodePcx(Bytes d) {
  if (!IsPcx(d)) ThrowInvalid(kFamily);
  const uint8_t *h = d.data();
  const int version = h[1], encoding = h[2], bits = h[3], planes = h[65];
  const int64_t width = int64_t(Le16(h + 8)) - Le16(h + 4) + 1, height = int64_t(Le16(h + 10)) - Le16(h + 6) + 1;
  const size_t line = Le16(h + 66);
  // Which bit depths and plane counts make a picture.
  const bool packed = planes == 1;                                 // 1, 2, 4 or 8 bits
  const bool bit_planes = bits == 1 && planes > 1;                 // EGA/VGA 16 colours
  const bool true_colour = bits == 8 && (planes == 3 || planes == 4);
  if (!packed && !bit_planes && !true_colour)
    throw DecodeError("Cannot load image. This ZSoft Paintbrush image has a layout that is not supported.");
  CheckDimensions(width, height, d.size(), kPcxPixelsPerByte, kFamily);
  // Lines are padded to an even length, by writers at most by a few bytes; a
  // longer line would only make the reader churn through padding.
  const size_t needed = size_t((width * bits + 7) / 8);
  if (line < needed)
    throw DecodeError("Cannot load image. The ZSoft Paintbrush header's line length is too short for its width.");
  if (line > needed + kMaxLinePadding)
    throw DecodeError("Cannot load image. The ZSoft Paintbrush header's line length is far beyond its width.");

  // Rows are decoded one at a time; a run left over carries into the next row.
  const size_t row_bytes = line * size_t(planes);
  if (encoding == 0 && (d.size() - 128) / row_bytes < size_t(height))
    throw DecodeError("Cannot load image. The ZSoft Paintbrush image data is shorter than its size needs.");
  std::vector<uint8_t> raw(row_bytes);
  size_t pos = 128, run = 0;
  uint8_t run_value = 0;
  const auto next_row = [&] {
    std::fill(raw.begin(), raw.end(), 0);  // data that ends early leaves zeros
    if (encoding == 0) {
      std::memcpy(raw.data(), d.data() + pos, row_bytes);
      pos += row_bytes;
      return;
    }
    for (size_t o = 0; o < row_bytes;) {
      if (run > 0) {
        raw[o++] = run_value, --run;
      } else if (pos >= d.size()) {
        return;
      } else if ((d[pos] & 0xc0) == 0xc0) {
        if (pos + 1 >= d.size()) return;
        run = d[pos] & 0x3f, run_value = d[pos + 1];
        pos += 2;
      } else {
        raw[o++] = d[pos++];
      }
    }
  };

  QRgb palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = qRgb(i, i, i);
  if (bits == 1 && planes == 1) {
    palette[0] = qRgb(0, 0, 0), palette[1] = qRgb(255, 255, 255);
  } else if (bits < 8 || bit_planes) {
    for (int i = 0; i < 16; ++i) palette[i] = qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
  } else if (packed && version == 5 && d.size() >= 128 + 769 && d[d.size() - 769] == 12) {
    const uint8_t *p = d.data() + d.size() - 768;
    for (int i = 0; i < 256; ++i) palette[i] = qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  }

  QImage img(int(width), int(height), planes == 4 && true_colour ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the ZSoft Paintbrush image.");
  bool any_alpha = false;
  for (int64_t y = 0; y < height; ++y) {
    next_row();
    const uint8_t *r = raw.data();
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    for (int64_t x = 0; x < width; ++x) {
      if (true_colour) {
        const int a = planes == 4 ? r[3 * line + size_t(x)] : 255;
        any_alpha |= a != 0;
        out[x] = qRgba(r[size_t(x)], r[line + size_t(x)], r[2 * line + size_t(x)], a);
      } else if (bit_planes) {
        int v = 0;
        for (int p = 0; p < planes; ++p) v |= ((r[size_t(p) * line + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << p;
        out[x] = palette[v];
      } else {
        int v = 0;
        switch (bits) {
          case 1: v = (r[x >> 3] >> (7 - (x & 7))) & 1; break;
          case 2: v = (r[x >> 2] >> (6 - 2 * (x & 3))) & 3; break;
          case 4: v = (r[x >> 1] >> (x & 1 ? 0 : 4)) & 15; break;
          default: v = r[x]; break;
        }
        out[x] = palette[v];
      }
    }
  }
  // A fourth plane of zeros is an unused channel, not a transparent picture.
  if (planes == 4 && true_colour && !any_alpha)
    for (int64_t y = 0; y < height; ++y) {
      QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
      for (int64_t x = 0; x < width; ++x) out[x] |= 0xff000000u;
    }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
