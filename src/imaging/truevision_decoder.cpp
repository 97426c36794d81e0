// Truevision (.tga, .vst, .vda, .icb, .win): colour-mapped, true-colour and grey
// pictures, raw or run-length encoded, in any of the four scan directions.
//
// Alpha follows the format's own statements: the descriptor must count
// attribute bits, and a version 2 file's extension area must call them alpha
// (attribute types 3 and 4); attribute samples that are all zero are a writer's
// unused channel, not a transparent picture. The top bit of a 16-bit colour-map
// entry is not taken as alpha, as common readers do not take it. Five-bit
// channels are scaled to full range (v * 255 / 31, truncated).
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Truevision";
// A run packet of 1 + 4 bytes stands for up to 128 pixels.
constexpr double kTgaPixelsPerByte = 128;

struct Header {
  int id_length, map_type, type, map_first, map_length, map_bits, width, height, bits, descriptor;
  size_t MapBytes() const { return map_type == 1 ? size_t(map_length) * size_t((map_bits + 7) / 8) : 0; }
};

Header ReadHeader(Bytes d) {
  const uint8_t *h = d.data();
  return Header{h[0], h[1], h[2], Le16(h + 3), Le16(h + 5), h[7], Le16(h + 12), Le16(h + 14), h[16], h[17]};
}

inline int Widen5(uint32_t v) { return int(v * 255 / 31); }

// One stored pixel (little-endian, `bytes` long) as ARGB: colour-map index in
// the low bits for mapped pictures.
struct PixelReader {
  int kind;  // 1 mapped, 2 true colour, 3 grey
  int bytes;
  bool alpha;
  const std::vector<QRgb> *map;
  QRgb operator()(const uint8_t *p) const {
    switch (kind) {
      case 1: {
        const uint32_t i = bytes == 1 ? p[0] : Le16(p);
        return i < map->size() ? (*map)[i] : qRgba(0, 0, 0, alpha ? 0 : 255);
      }
      case 3:
        return qRgba(p[0], p[0], p[0], bytes == 2 && alpha ? p[1] : 255);
      default:
        switch (bytes) {
          case 2: {
            const uint32_t v = Le16(p);
            return qRgba(Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31), !alpha || v & 0x8000 ? 255 : 0);
          }
          case 3: return qRgb(p[2], p[1], p[0]);
          default: return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
        }
    }
  }
};

// Attribute type from a version 2 file's extension area; -1 without one.
int AttributesType(Bytes d) {
  if (d.size() < 26 || std::memcmp(d.data() + d.size() - 18, "TRUEVISION-XFILE.", 17) != 0) return -1;
  const uint32_t ext = Le32(d.data() + d.size() - 26);
  if (ext == 0 || ext > d.size() - 26 || d.size() - 26 - ext < 495 || Le16(d.data() + ext) < 495) return -1;
  return d[ext + 494];
}

}  // namespace

// Truevision has no signature: the header fields must be values the format defines.
bool IsTruevision(Bytes d) {
  if (d.size() < 18) return false;
  const Header h = ReadHeader(d);
  if (h.map_type > 1) return false;
  switch (h.type) {
    case 1: case 9: if (h.map_type != 1 || (h.bits != 8 && h.bits != 16)) return false; break;
    case 2: case 10: if (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false; break;
    case 3: case 11: if (h.bits != 8 && h.bits != 16) return false; break;
    default: return false;
  }
  const int mb = h.map_bits;
  if (h.map_type == 1 && mb != 15 && mb != 16 && mb != 24 && mb != 32) return false;
  if (h.width == 0 || h.height == 0 || (h.descriptor & 0xc0) == 0xc0) return false;
  return 18u + size_t(h.id_length) + h.MapBytes() < d.size();
}

Bitmap DecodeTruevision(Bytes d) {
  if (!IsTruevision(d)) ThrowInvalid(kFamily);
  const Header h = ReadHeader(d);
  CheckDimensions(h.width, h.height, d.size(), kTgaPixelsPerByte, kFamily);
  const int kind = h.type & 7;
  const bool rle = h.type & 8;
  const int attribute_bits = h.descriptor & 15;
  const int attributes = AttributesType(d);
  const bool alpha = attribute_bits > 0 && (attributes < 0 || attributes == 3 || attributes == 4);
  const bool premultiplied = alpha && attributes == 4;

  // The colour map: stored entries start at map_first, entries below it are black.
  size_t pos = 18 + size_t(h.id_length);
  std::vector<QRgb> map;
  if (kind == 1) {
    const int eb = (h.map_bits + 7) / 8;
    map.assign(size_t(h.map_first), qRgba(0, 0, 0, alpha ? 0 : 255));
    for (int i = 0; i < h.map_length; ++i) {
      const uint8_t *p = d.data() + pos + size_t(i) * size_t(eb);
      if (eb == 2) {
        const uint32_t v = Le16(p);
        map.push_back(qRgb(Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31)));
      } else {
        map.push_back(qRgba(p[2], p[1], p[0], eb == 4 && alpha ? p[3] : 255));
      }
    }
  }
  pos += h.MapBytes();
  const PixelReader read{kind, (h.bits + 7) / 8, alpha && h.bits != 15, &map};
  const int bpp = read.bytes;

  QImage img(h.width, h.height, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Truevision image.");
  img.fill(0xff000000u);  // data that ends early leaves the rest black
  // Pixels come in stored order, and a run may cross the end of a row; each
  // goes straight to its place in the picture.
  const bool right_to_left = h.descriptor & 0x10, top_down = h.descriptor & 0x20;
  const size_t count = size_t(h.width) * size_t(h.height);
  bool any_alpha = false;
  const auto put = [&](size_t i, QRgb v) {
    const int x = int(i % size_t(h.width)), y = int(i / size_t(h.width));
    reinterpret_cast<QRgb *>(img.scanLine(top_down ? y : h.height - 1 - y))[right_to_left ? h.width - 1 - x : x] = v;
    any_alpha |= qAlpha(v) != 0;
  };
  if (!rle) {
    if ((d.size() - pos) / size_t(bpp) < count)
      throw DecodeError("Cannot load image. The Truevision image data is shorter than its size needs.");
    for (size_t i = 0; i < count; ++i) put(i, read(d.data() + pos + i * size_t(bpp)));
  } else {
    size_t i = 0;
    while (i < count && pos < d.size()) {
      const int head = d[pos++];
      const size_t n = size_t(head & 0x7f) + 1;
      if (head & 0x80) {
        if (d.size() - pos < size_t(bpp)) break;
        const QRgb v = read(d.data() + pos);
        pos += size_t(bpp);
        for (size_t k = 0; k < n && i < count; ++k) put(i++, v);
      } else {
        for (size_t k = 0; k < n && i < count && d.size() - pos >= size_t(bpp); ++k, pos += size_t(bpp))
          put(i++, read(d.data() + pos));
      }
    }
  }
  for (int y = 0; y < h.height; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < h.width; ++x) {
      if (alpha && !any_alpha) {
        row[x] |= 0xff000000u;  // attribute samples that are all zero: not a transparent picture
      } else if (premultiplied) {
        // Premultiplied samples can exceed their alpha in a damaged file.
        const int a = qAlpha(row[x]);
        row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a), std::min(qBlue(row[x]), a), a);
      }
    }
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
