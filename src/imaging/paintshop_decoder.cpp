// Paintshop Pro images (file versions 3 and later): the visible raster layers
// composed in order over a transparent canvas. 24-bit and 8-bit (palette or
// grey) layers are read; channels may be stored raw, run-length or deflated.
#include <zlib.h>

#include <array>
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Paintshop Pro";
constexpr char kMagic[] = "Paint Shop Pro Image File\n\x1a\0\0\0\0\0";
constexpr double kPspPixelsPerByte = 1032;  // deflate's best ratio

// Block ids and payload bounds; end never passes the limit handed to Reader::Next.
struct Block {
  int id;
  size_t data, end;  // payload [data, end)
};

// Wraps the file and its major version; the field readers throw when a field reaches past its own
// block's end, not just the file's.
struct Reader {
  Bytes d;
  int major;
  // Block header: "~BK\0", id, (version 3: initial length), total length.
  bool Next(size_t &pos, size_t limit, Block &b) const {
    // Version 3 headers carry an extra 4-byte initial length, so the total length is always the
    // header's last four bytes.
    const size_t head = major <= 3 ? 14 : 10;
    // A missing marker ends the walk quietly rather than failing, so trailing bytes after the last
    // block are ignored.
    if (pos + head > limit || std::memcmp(d.data() + pos, "~BK\0", 4) != 0) return false;
    b.id = Le16(d.data() + pos + 4);
    uint32_t total = Le32(d.data() + pos + head - 4);
    b.data = pos + head;
    // Cannot underflow, as pos + head <= limit was checked; nested walks pass their parent's end
    // as limit, so child blocks stay inside it.
    if (total > limit - b.data) ThrowInvalid(kFamily);
    b.end = b.data + total;
    pos = b.end;
    return true;
  }
  uint32_t U32(size_t at, const Block &b) const {
    if (at + 4 > b.end) ThrowInvalid(kFamily);
    return Le32(d.data() + at);
  }
  int U16(size_t at, const Block &b) const {
    if (at + 2 > b.end) ThrowInvalid(kFamily);
    return Le16(d.data() + at);
  }
  int U8(size_t at, const Block &b) const {
    if (at + 1 > b.end) ThrowInvalid(kFamily);
    return d[at];
  }
};

struct Rect {
  int64_t l, t, r, b;  // wide enough that differences of stored 32-bit values cannot overflow
};

// Always returns exactly out_len bytes, zero-filled wherever the source runs short; compression 0
// copies, 1 is run-length, 2 is deflate.
std::vector<uint8_t> Unpack(const uint8_t *src, size_t len, size_t out_len, int compression) {
  std::vector<uint8_t> out(out_len, 0);
  if (compression == 0) {
    std::memcpy(out.data(), src, std::min(len, out_len));
  } else if (compression == 1) {
    size_t o = 0;
    for (size_t i = 0; i < len && o < out_len;) {
      int c = src[i++];
      // Above 128 the next byte repeats c - 128 times, so 0x83 0x07 gives three 7s; otherwise c
      // literal bytes follow.
      if (c > 128) {
        if (i >= len) break;
        int v = src[i++];
        for (int k = 0; k < c - 128 && o < out_len; ++k) out[o++] = uint8_t(v);
      } else {
        for (int k = 0; k < c && i < len && o < out_len; ++k) out[o++] = src[i++];
      }
    }
  } else if (compression == 2) {
    uLongf n = uLongf(out_len);
    int rc = uncompress(out.data(), &n, src, uLong(len));
    // Z_BUF_ERROR is tolerated, so a plane whose stream does not fit or finish keeps what
    // uncompress wrote and zeros elsewhere.
    if (rc != Z_OK && rc != Z_BUF_ERROR) ThrowInvalid(kFamily);
  } else {
    throw DecodeError("Cannot load image. This Paintshop Pro image uses an unsupported compression.");
  }
  return out;
}

}  // namespace

// The 36 bytes cover the 16-bit major version read at offset 32.
bool IsPaintShopPro(Bytes d) { return StartsWith(d, kMagic, 32) && d.size() >= 36; }

Bitmap DecodePaintShopPro(Bytes d) {
  if (!IsPaintShopPro(d)) ThrowInvalid(kFamily);
  Reader rd{d, Le16(d.data() + 32)};
  if (rd.major < 3) throw DecodeError("Cannot load image. This Paintshop Pro image version is not supported.");
  int width = 0, height = 0, compression = 0, depth = 0;
  bool grey = false;
  std::array<QRgb, 256> palette{};
  // Grey ramp by default, so 8-bit layers without a palette block show their indices as grey
  // levels.
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = qRgb(i, i, i);
  QImage canvas;
  size_t pos = 36;
  Block b;
  while (rd.Next(pos, d.size(), b)) {
    if (b.id == 0) {  // general image attributes
      // From version 4 on the attributes follow a 4-byte length field.
      size_t p = b.data + (rd.major <= 3 ? 0 : 4);
      width = int(rd.U32(p, b)), height = int(rd.U32(p + 4, b));
      compression = rd.U16(p + 17, b);
      depth = rd.U16(p + 19, b);
      grey = rd.U8(p + 27, b) != 0;
      CheckDimensions(width, height, d.size(), kPspPixelsPerByte, kFamily);
      if (depth != 24 && depth != 8)
        throw DecodeError("Cannot load image. Paintshop Pro images of " + std::to_string(depth) +
                          " bits per pixel are not supported.");
      // A later attributes block replaces the canvas and drops any layers already drawn.
      canvas = QImage(width, height, QImage::Format_ARGB32);
      if (canvas.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Paintshop Pro image.");
      canvas.fill(Qt::transparent);
    } else if (b.id == 2) {  // palette
      size_t p = b.data + (rd.major <= 3 ? 0 : 4);
      // Count capped at 256; each entry is 4 bytes with blue first.
      uint32_t n = std::min<uint32_t>(rd.U32(p, b), 256);
      for (uint32_t i = 0; i < n; ++i) {
        size_t e = p + 4 + 4 * i;
        palette[i] = qRgb(rd.U8(e + 2, b), rd.U8(e + 1, b), rd.U8(e, b));
      }
    } else if (b.id == 3) {  // layers
      // Layers are only accepted once an attributes block has made the canvas.
      if (canvas.isNull()) ThrowInvalid(kFamily);
      size_t lpos = b.data;
      Block layer;
      while (rd.Next(lpos, b.end, layer)) {
        if (layer.id != 4) continue;
        size_t p = layer.data;
        if (rd.major <= 3) {
          // Version 3 has a fixed 256-byte name field; later ones a 4-byte length, a 2-byte name
          // length and the name.
          p += 256;
        } else {
          p += 4 + 2 + size_t(rd.U16(p + 4, layer));
        }
        auto rect = [&](size_t at) {
          return Rect{int32_t(rd.U32(at, layer)), int32_t(rd.U32(at + 4, layer)), int32_t(rd.U32(at + 8, layer)),
                      int32_t(rd.U32(at + 12, layer))};
        };
        Rect img = rect(p + 1), saved = rect(p + 17);
        const int opacity = rd.U8(p + 33, layer), visible = rd.U8(p + 35, layer);
        size_t cpos;
        if (rd.major <= 3) {
          cpos = p + 33 + 5 + 32 + 3 + 2 + 40 + 4;
        } else {
          size_t info_len = rd.U32(layer.data, layer);
          size_t bitmap_chunk = layer.data + info_len;
          // The layer info length leads to the bitmap chunk, whose own first word is its length
          // and skips to the channel blocks.
          cpos = bitmap_chunk + rd.U32(bitmap_chunk, layer);
        }
        const int64_t sw = saved.r - saved.l, sh = saved.b - saved.t;
        // Bounds the plane allocation: a 100 x 50 canvas allows a saved rectangle of up to 201 x
        // 101.
        if (!visible || sw <= 0 || sh <= 0 || sw > int64_t(width) * 2 + 1 || sh > int64_t(height) * 2 + 1) continue;
        const size_t plane = size_t(sw) * size_t(sh);
        std::vector<uint8_t> r, g, bl, mask;
        Block ch;
        while (rd.Next(cpos, layer.end, ch)) {
          if (ch.id != 5) continue;
          size_t q = ch.data;
          size_t head_end;
          if (rd.major <= 3) {
            head_end = q + 12;
          } else {
            head_end = q + rd.U32(q, ch);
            q += 4;
          }
          uint32_t clen = rd.U32(q, ch);
          int bitmap_type = rd.U16(q + 8, ch), channel_type = rd.U16(q + 10, ch);
          if (head_end > ch.end || clen > ch.end - head_end) ThrowInvalid(kFamily);
          // Every channel uses the image-wide compression from the attributes block.
          std::vector<uint8_t> px = Unpack(d.data() + head_end, clen, plane, compression);
          // Mask bitmaps become alpha; other non-zero bitmap types are skipped; channel types 0
          // and 1 both land in r, a later one replacing an earlier.
          if (bitmap_type == 1) mask = std::move(px);
          else if (bitmap_type != 0) continue;
          else if (channel_type == 1) r = std::move(px);
          else if (channel_type == 2) g = std::move(px);
          else if (channel_type == 3) bl = std::move(px);
          else if (channel_type == 0) r = std::move(px);
        }
        if (r.empty()) continue;
        // A 24-bit layer missing green or blue falls back to palette or grey lookup on r.
        const bool rgb = depth == 24 && !g.empty() && !bl.empty();
        for (int64_t y = 0; y < sh; ++y) {
          // Pixels sit at the image rectangle's origin plus the saved rectangle's; those off the
          // canvas are clipped.
          const int64_t cy = img.t + saved.t + y;
          if (cy < 0 || cy >= height) continue;
          QRgb *row = reinterpret_cast<QRgb *>(canvas.scanLine(int(cy)));
          for (int64_t x = 0; x < sw; ++x) {
            const int64_t cx = img.l + saved.l + x;
            if (cx < 0 || cx >= width) continue;
            const size_t i = size_t(y) * sw + x;
            QRgb c = rgb ? qRgb(r[i], g[i], bl[i]) : grey ? qRgb(r[i], r[i], r[i]) : palette[r[i]];
            // Mask times layer opacity: mask 255 with opacity 128 gives 128.
            const int a = (mask.empty() ? 255 : mask[i]) * opacity / 255;
            const QRgb under = row[cx];
            // Source-over with straight alpha: a = 128 over ua = 255 gives 128 + 255 * 127 / 255 =
            // 255.
            const int ua = qAlpha(under), oa = a + ua * (255 - a) / 255;
            if (oa == 0) continue;
            // Average of source and underlying colour weighted by a and ua * (255 - a) / 255,
            // divided by the resulting alpha.
            auto mix = [&](int s, int u) { return (s * a + u * ua * (255 - a) / 255) / oa; };
            row[cx] = qRgba(mix(qRed(c), qRed(under)), mix(qGreen(c), qGreen(under)),
                            mix(qBlue(c), qBlue(under)), oa);
          }
        }
      }
    }
  }
  // A file without an attributes block has no canvas and is refused.
  if (canvas.isNull()) ThrowInvalid(kFamily);
  return ToBitmap(canvas);
}

}  // namespace vistrola::imaging
