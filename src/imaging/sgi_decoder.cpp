// SGI (.sgi, .rgb, .rgba, .bw): 1 to 4 channels (grey, grey and alpha, RGB,
// RGBA) of 8 or 16 bits, rows stored bottom first, verbatim or run-length
// encoded with a table of row offsets (rows may share or reorder their runs).
// 16-bit colour samples are scaled to 8 bits truncated (v * 255 / 65535), alpha
// samples rounded, as the common readers of the format do. Rows whose runs are
// damaged stay black.
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "SGI";
// A run of 127 samples takes two bytes (one channel of 8 bits).
constexpr double kSgiPixelsPerByte = 64;
constexpr size_t kHeaderSize = 512;

// Run-length row of `bpc`-byte units into `out`; false when the runs end
// early or pass the data.
bool DecodeRow(Bytes d, size_t pos, size_t length, int bpc, std::vector<uint32_t> &out) {
  if (pos > d.size() || length > d.size() - pos) return false;
  const uint8_t *p = d.data() + pos, *end = p + length;
  const auto unit = [&](uint32_t &v) {
    if (size_t(end - p) < size_t(bpc)) return false;
    v = bpc == 1 ? *p : Be16(p);
    p += bpc;
    return true;
  };
  size_t x = 0;
  for (;;) {
    uint32_t head;
    if (!unit(head)) return x == out.size();
    const size_t count = head & 0x7f;
    if (count == 0) return x == out.size();
    if (head & 0x80) {
      for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        if (!unit(v)) return false;
        if (x < out.size()) out[x++] = v;
      }
    } else {
      uint32_t v;
      if (!unit(v)) return false;
      for (size_t i = 0; i < count && x < out.size(); ++i) out[x++] = v;
    }
  }
}

}  // namespace

bool IsSgi(Bytes d) {
  if (d.size() < kHeaderSize) return false;
  int storage = d[2], bpc = d[3], dim = Be16(d.data() + 4), zsize = Be16(d.data() + 10);
  return Be16(d.data()) == 474 && storage <= 1 && (bpc == 1 || bpc == 2) && dim >= 1 && dim <= 3 &&
         zsize >= 1;
}

Bitmap DecodeSgi(Bytes d) {
  if (!IsSgi(d)) ThrowInvalid(kFamily);
  const uint8_t *h = d.data();
  const bool rle = h[2] == 1;
  const int bpc = h[3], dim = Be16(h + 4);
  const int64_t width = Be16(h + 6), height = dim == 1 ? 1 : Be16(h + 8);
  const int zsize = dim < 3 ? 1 : Be16(h + 10);
  CheckDimensions(width, height, d.size(), kSgiPixelsPerByte, kFamily);
  const int channels = std::min(zsize, 4);
  const bool alpha = channels == 2 || channels == 4;
  const size_t w = size_t(width), ht = size_t(height);

  // Offset tables of run-length files: one start and one length per row and channel.
  const size_t table = ht * size_t(zsize);
  if (rle && (d.size() - kHeaderSize) / 8 < table) ThrowInvalid(kFamily);
  if (!rle && (d.size() - kHeaderSize) / size_t(bpc) / w / ht < size_t(channels))
    throw DecodeError("Cannot load image. The SGI image data is shorter than its size needs.");

  QImage img(int(w), int(ht), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the SGI image.");
  std::vector<std::vector<uint32_t>> row(static_cast<size_t>(channels), std::vector<uint32_t>(w));
  const auto to8 = [bpc](uint32_t v) { return int(bpc == 1 ? v : v * 255 / 65535); };
  const auto alpha8 = [bpc](uint32_t v) { return int(bpc == 1 ? v : (v * 255 + 32767) / 65535); };
  bool any_alpha = false;
  for (size_t y = 0; y < ht; ++y) {
    bool ok = true;
    for (int c = 0; c < channels && ok; ++c) {
      std::fill(row[size_t(c)].begin(), row[size_t(c)].end(), 0u);
      if (rle) {
        const size_t i = size_t(c) * ht + y;
        ok = DecodeRow(d, Be32(h + kHeaderSize + 4 * i), Be32(h + kHeaderSize + 4 * (table + i)), bpc, row[size_t(c)]);
      } else {
        const uint8_t *p = h + kHeaderSize + ((size_t(c) * ht + y) * w) * size_t(bpc);
        for (size_t x = 0; x < w; ++x) row[size_t(c)][x] = bpc == 1 ? p[x] : Be16(p + 2 * x);
      }
    }
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(ht - 1 - y)));
    for (size_t x = 0; x < w; ++x) {
      if (!ok) {
        out[x] = qRgba(0, 0, 0, alpha ? 0 : 255);
        continue;
      }
      const int r = to8(row[0][x]);
      const int g = channels >= 3 ? to8(row[1][x]) : r, b = channels >= 3 ? to8(row[2][x]) : r;
      const int a = alpha ? alpha8(row[size_t(channels - 1)][x]) : 255;
      any_alpha |= a != 0;
      out[x] = qRgba(r, g, b, a);
    }
  }
  // An alpha channel of zeros is an unused channel, not a transparent picture.
  if (alpha && !any_alpha)
    for (size_t y = 0; y < ht; ++y) {
      QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
      for (size_t x = 0; x < w; ++x) out[x] |= 0xff000000u;
    }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
