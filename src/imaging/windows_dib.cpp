// Device-independent bitmaps read the way the Windows graphics interface reads
// them. Where the format leaves a choice, Windows' choice is taken, since a show
// was put together against what Windows showed:
//  - channels narrower than 8 bits are widened by repeating their bits
//    (5 bits: v << 3 | v >> 2), as the graphics interface widens 5-5-5 and 5-6-5;
//  - pixels that run-length data never reaches (deltas, early ends of line or
//    of bitmap, data cut short) keep the zero bits of a new bitmap, which is
//    palette entry 0;
//  - a run longer than the rest of its row is cut at the row's end;
//  - the 4th byte of a 32-bit bitmap without bit fields is not alpha, and an
//    alpha mask whose samples are all zero leaves the picture opaque.
#include "imaging/windows_dib.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPngData = 5, kAlphaBitfields = 6 };

// A run-length pair can stand for 255 pixels and an end-of-bitmap for all the
// rest, so the bound is loose; uncompressed data must be present in full.
constexpr double kDibPixelsPerByte = 256;

struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    bits = std::bit_width(m >> shift);
  }
  uint32_t Get(uint32_t pixel) const {
    if (!bits) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return (v >> (bits - 8)) & 0xff;
    uint32_t out = v << (8 - bits);
    for (int filled = bits; filled < 8; filled *= 2) out |= out >> filled;
    return out & 0xff;
  }
};

struct Header {
  uint32_t size = 0;
  int64_t width = 0, height = 0;
  bool top_down = false, core = false, os2 = false;
  int bits = 0;
  uint32_t compression = kRgb, colours_used = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t masks_after_header = 0;  // bytes of masks stored between the header and the palette
};

Header ReadHeader(const DibSource &s, const char *family) {
  const Bytes d = s.data;
  if (s.header > d.size() || d.size() - s.header < 12) ThrowInvalid(family);
  const uint8_t *h = d.data() + s.header;
  const size_t available = d.size() - s.header;
  Header hd;
  hd.size = Le32(h);
  if (hd.size == 12) {
    // OS/2 1.x and the Windows core header: 16-bit sizes, 3-byte palette entries.
    hd.core = true;
    hd.width = Le16(h + 4);
    hd.height = Le16(h + 6);
    hd.bits = Le16(h + 10);
  } else if ((hd.size >= 16 && hd.size <= 64) || hd.size == 108 || hd.size == 124) {
    if (available < hd.size) ThrowInvalid(family);
    // 40, 52 and 56 bytes are Windows' headers; the other sizes up to 64 are
    // OS/2 2.x headers cut after any field.
    hd.os2 = hd.size != 40 && hd.size != 52 && hd.size != 56 && hd.size < 108;
    hd.width = int32_t(Le32(h + 4));
    hd.height = int32_t(Le32(h + 8));
    hd.bits = Le16(h + 14);
    if (hd.size >= 20) hd.compression = Le32(h + 16);
    if (hd.size >= 36) hd.colours_used = Le32(h + 32);
  } else {
    ThrowInvalid(family);
  }
  if (hd.height < 0) {
    hd.top_down = true;
    hd.height = -hd.height;
  }
  if (s.icon) hd.height /= 2;  // the AND mask's rows are counted too
  if (hd.width <= 0 || hd.height <= 0) ThrowInvalid(family);
  const uint32_t c = hd.compression;
  const auto unsupported = [&](const char *what) {
    throw DecodeError(std::string("Cannot load image. This ") + family + " image uses " + what +
                      ", which is not supported.");
  };
  if (hd.os2 && (c == 3 || c == 4)) unsupported(c == 3 ? "Huffman compression" : "24-bit run-length compression");
  if (c == kJpeg || c == kPngData) unsupported("embedded JPEG or PNG data");
  const int b = hd.bits;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) ThrowInvalid(family);
  if (c == kRle8 && b != 8) ThrowInvalid(family);
  if (c == kRle4 && b != 4) ThrowInvalid(family);
  if ((c == kBitfields || c == kAlphaBitfields) && b != 16 && b != 24 && b != 32) ThrowInvalid(family);
  if (c > kAlphaBitfields) unsupported("an unknown compression");

  if (c == kBitfields || c == kAlphaBitfields) {
    const int count = c == kAlphaBitfields ? 4 : 3;
    const uint8_t *m = nullptr;
    if (hd.size >= 52) {
      m = h + 40;
    } else {
      hd.masks_after_header = size_t(count) * 4;
      if (available < hd.size + hd.masks_after_header) ThrowInvalid(family);
      m = h + hd.size;
    }
    for (int i = 0; i < count; ++i) hd.masks[i] = Le32(m + 4 * i);
    if (c == kBitfields && hd.size >= 56) hd.masks[3] = Le32(h + 52);
  }
  if (hd.masks[0] == 0 && hd.masks[1] == 0 && hd.masks[2] == 0) {
    // No bit fields (or empty ones): the fixed layouts, with no alpha.
    hd.masks[3] = 0;
    if (b == 16) {
      hd.masks[0] = 0x7c00, hd.masks[1] = 0x03e0, hd.masks[2] = 0x001f;
    } else if (b >= 24) {
      hd.masks[0] = 0xff0000, hd.masks[1] = 0x00ff00, hd.masks[2] = 0x0000ff;
    }
  }
  return hd;
}

// Expands one row of packed indices; `count` pixels from `row`.
inline uint32_t IndexAt(const uint8_t *row, int bits, int64_t x) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
    default: return row[x];
  }
}

// Run-length data into one index per pixel, rows in stored order.
void DecodeRle(Bytes d, size_t pos, const Header &hd, std::vector<uint8_t> &out) {
  const int64_t w = hd.width, h = hd.height;
  const bool rle4 = hd.compression == kRle4;
  int64_t x = 0, y = 0;
  const auto put = [&](uint32_t v) {
    if (x < w) out[size_t(y * w + x)] = uint8_t(v);
    ++x;
  };
  while (y < h && pos + 2 <= d.size()) {
    const int n = d[pos], v = d[pos + 1];
    pos += 2;
    if (n > 0) {
      for (int i = 0; i < n && x < w; ++i) put(rle4 ? (i & 1 ? v & 15 : v >> 4) : uint32_t(v));
    } else if (v == 0) {  // end of line
      x = 0, ++y;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      if (pos + 2 > d.size()) break;
      x = std::min<int64_t>(x + d[pos], w);
      y += d[pos + 1];
      pos += 2;
    } else {  // absolute run of v pixels, padded to a 16-bit boundary
      const size_t bytes = rle4 ? (size_t(v) + 1) / 2 : size_t(v);
      const size_t avail = std::min(bytes, d.size() - pos);
      for (int i = 0; i < v; ++i) {
        const size_t b = rle4 ? size_t(i) / 2 : size_t(i);
        if (b >= avail) break;
        const uint32_t byte = d[pos + b];
        if (x >= w) break;
        put(rle4 ? (i & 1 ? byte & 15 : byte >> 4) : byte);
      }
      if (avail < bytes) break;
      pos += (bytes + 1) & ~size_t(1);
    }
  }
}

}  // namespace

QImage DecodeDib(const DibSource &s, const char *family) {
  const Header hd = ReadHeader(s, family);
  const Bytes d = s.data;
  CheckDimensions(hd.width, hd.height, d.size(), kDibPixelsPerByte, family);
  const int64_t w = hd.width, h = hd.height;

  // Colour table: 3-byte entries after a core header, 4-byte ones otherwise.
  const size_t entry = hd.core ? 3 : 4;
  const size_t palette_start = s.header + hd.size + hd.masks_after_header;
  size_t table = hd.core || !hd.colours_used ? (hd.bits <= 8 ? size_t(1) << hd.bits : 0) : hd.colours_used;
  table = std::min<size_t>(table, 256);
  const size_t computed_bits = palette_start + table * entry;
  size_t bits_pos = computed_bits;
  if (s.bits && *s.bits >= palette_start && *s.bits < d.size()) {
    bits_pos = *s.bits;
    // A file header that forgot the palette when it counted the offset.
    if (bits_pos == palette_start && table) bits_pos = computed_bits;
  }
  // Entries that the pixel data overlaps (a short palette) are not colours.
  size_t colours = std::min(table, d.size() > palette_start ? (d.size() - palette_start) / entry : 0);
  if (bits_pos >= palette_start && bits_pos < computed_bits)
    colours = std::min(colours, (bits_pos - palette_start) / entry);
  QRgb palette[256];
  std::fill(std::begin(palette), std::end(palette), qRgb(0, 0, 0));  // indices past the table show black
  for (size_t i = 0; i < colours; ++i) {
    const uint8_t *p = d.data() + palette_start + i * entry;
    palette[i] = qRgb(p[2], p[1], p[0]);
  }

  const bool indexed = hd.bits <= 8;
  const size_t stride = size_t((w * hd.bits + 31) / 32) * 4;
  const bool rle = hd.compression == kRle8 || hd.compression == kRle4;
  if (bits_pos > d.size()) ThrowInvalid(family);
  if (!rle) {
    // The last row may lack its padding; anything shorter is cut off.
    const uint64_t needed = uint64_t(stride) * uint64_t(h - 1) + uint64_t((w * hd.bits + 7) / 8);
    if (d.size() - bits_pos < needed)
      throw DecodeError(std::string("Cannot load image. The ") + family +
                        " image data is shorter than its size needs.");
  }

  // Alpha: an icon's 32-bit entries carry it in the 4th byte; a bitmap only
  // through an alpha mask.
  uint32_t masks[4] = {hd.masks[0], hd.masks[1], hd.masks[2], hd.masks[3]};
  if (s.icon && hd.bits == 32 && hd.compression == kRgb) masks[3] = 0xff000000u;
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  const bool has_alpha = !indexed && alpha.bits > 0;

  QImage img(int(w), int(h), has_alpha || s.icon ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull())
    throw DecodeError(std::string("Cannot load image. Not enough memory for the ") + family + " image.");
  const auto out_row = [&](int64_t stored) {
    return reinterpret_cast<QRgb *>(img.scanLine(int(hd.top_down ? stored : h - 1 - stored)));
  };

  bool any_alpha = false;
  if (rle) {
    std::vector<uint8_t> idx(size_t(w * h), 0);
    DecodeRle(d, bits_pos, hd, idx);
    for (int64_t y = 0; y < h; ++y) {
      QRgb *o = out_row(y);
      const uint8_t *r = idx.data() + size_t(y * w);
      for (int64_t x = 0; x < w; ++x) o[x] = palette[r[x]];
    }
  } else {
    const int bytes_pp = hd.bits / 8;
    for (int64_t y = 0; y < h; ++y) {
      const uint8_t *r = d.data() + bits_pos + size_t(y) * stride;
      QRgb *o = out_row(y);
      if (indexed) {
        for (int64_t x = 0; x < w; ++x) o[x] = palette[IndexAt(r, hd.bits, x)];
        continue;
      }
      for (int64_t x = 0; x < w; ++x) {
        const uint8_t *p = r + x * bytes_pp;
        const uint32_t v = bytes_pp == 2 ? Le16(p) : bytes_pp == 3 ? uint32_t(p[0] | p[1] << 8 | p[2] << 16) : Le32(p);
        const uint32_t a = has_alpha ? alpha.Get(v) : 255;
        any_alpha |= a != 0;
        o[x] = qRgba(int(red.Get(v)), int(green.Get(v)), int(blue.Get(v)), int(a));
      }
    }
  }
  // Samples that are all zero are a writer's unused alpha, not a transparent picture.
  const bool alpha_unused = has_alpha && !any_alpha;
  if (alpha_unused)
    for (int64_t y = 0; y < h; ++y) {
      QRgb *o = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
      for (int64_t x = 0; x < w; ++x) o[x] |= 0xff000000u;
    }

  // An icon's AND mask follows its colour rows: a set bit is a transparent
  // pixel, unless the entry's own alpha says more. A mask cut short is opaque.
  if (s.icon && (!has_alpha || alpha_unused)) {
    const size_t mask_stride = size_t((w + 31) / 32) * 4;
    const size_t mask_pos = bits_pos + stride * size_t(h);
    for (int64_t y = 0; y < h; ++y) {
      const size_t row = mask_pos + size_t(y) * mask_stride;
      if (row >= d.size() || d.size() - row < mask_stride) break;
      const uint8_t *m = d.data() + row;
      QRgb *o = out_row(y);
      for (int64_t x = 0; x < w; ++x)
        if ((m[x >> 3] >> (7 - (x & 7))) & 1) o[x] &= 0x00ffffffu;
    }
  }
  return img;
}

}  // namespace vistrola::imaging
