// Photoshop (.psd, .pdd, and the large-document variant): the merged image that
// the file stores after its layers. Layers themselves are not composed again.
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Photoshop";
constexpr double kPsdPixelsPerByte = 128;  // PackBits: two bytes for up to 128 samples

enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8 };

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

// One channel plane as 8-bit samples.
void ReadPlanes(Cursor &c, int compression, bool big, uint32_t channels, uint32_t width, uint32_t height,
                uint32_t depth, std::vector<std::vector<uint8_t>> &planes) {
  const uint64_t row_bytes = (uint64_t(width) * depth + 7) / 8;
  std::vector<uint64_t> counts;
  if (compression == 1) {
    counts.resize(size_t(channels) * height);
    for (auto &n : counts) n = big ? c.U32() : c.U16();
  } else if (compression != 0) {
    throw DecodeError("Cannot load image. This Photoshop image uses a compression that is not supported.");
  }
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  planes.assign(channels, std::vector<uint8_t>(size_t(width) * height));
  for (uint32_t ch = 0; ch < channels; ++ch) {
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
      uint8_t *out = planes[ch].data() + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) {
        switch (depth) {
          case 1: out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255; break;  // 1 = black
          case 8: out[x] = row[x]; break;
          case 16: out[x] = uint8_t((Be16(&row[size_t(x) * 2]) + 128u) / 257u); break;
          case 32: {
            uint32_t bits = Be32(&row[size_t(x) * 4]);
            float f;
            std::memcpy(&f, &bits, 4);
            out[x] = !(f > 0) ? 0 : f >= 1 ? 255 : uint8_t(f * 255.0f + 0.5f);
            break;
          }
        }
      }
    }
  }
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
      mode != kMultichannel && mode != kDuotone)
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
  std::vector<std::vector<uint8_t>> p;
  ReadPlanes(c, compression, big, channels, width, height, depth, p);

  const bool colour = mode == kRgb && channels >= 3;
  const bool cmyk = mode == kCmyk && channels >= 4;
  // An extra channel after the colour ones is the merged transparency.
  const uint32_t colour_channels = colour ? 3 : cmyk ? 4 : 1;
  const bool alpha = merged_alpha && channels > colour_channels && (mode == kRgb || mode == kGrey);
  QImage img(int(width), int(height), QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Photoshop image.");
  for (uint32_t y = 0; y < height; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const int a = alpha ? p[colour_channels][i] : 255;
      if (colour) {
        row[x] = qRgba(p[0][i], p[1][i], p[2][i], a);
      } else if (cmyk) {
        // Samples hold 255 - ink.
        const int k = p[3][i];
        row[x] = qRgb((p[0][i] * k + 127) / 255, (p[1][i] * k + 127) / 255, (p[2][i] * k + 127) / 255);
      } else if (palette) {
        const int v = p[0][i];
        row[x] = qRgb(palette[v], palette[256 + v], palette[512 + v]);
      } else {
        row[x] = qRgba(p[0][i], p[0][i], p[0][i], a);
      }
    }
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
