// Autodesk Animator pictures: the Animator 1 CEL/PIC (magic 0x9119, palette and
// raw 8-bit pixels) and the Animator Pro CEL, which is a one-frame FLC animation
// whose first frame is decoded.
#include <array>
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Autodesk";
// Passed to CheckDimensions in place of the 1 used for Animator 1 pictures, which store one byte
// per pixel; FLC chunks compress, so a small file can describe a large frame.
constexpr double kFlcPixelsPerByte = 1024;

struct Frame {
  int w, h;
  std::vector<uint8_t> px;
  std::array<QRgb, 256> pal{};
};

// Widens a 6-bit value to 8 bits by repeating its top bits: 63 gives 255 and 32 gives 130.
int Six(int v) { return ((v & 63) << 2) | ((v & 63) >> 4); }

// Each index is a byte, so the 256-entry palette always covers it; px must hold w×h bytes.
Bitmap ToImage(const Frame &f) {
  Bitmap img(f.w, f.h, kBitmapFormat);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Autodesk image.");
  for (int y = 0; y < f.h; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < f.w; ++x) row[x] = f.pal[f.px[size_t(y) * f.w + x]];
  }
  return img;
}

Bitmap DecodeAnimator1(Bytes d) {
  const uint8_t *h = d.data();
  Frame f{Le16(h + 2), Le16(h + 4), {}, {}};
  if (h[10] != 8 || h[11] != 0) ThrowInvalid(kFamily);
  CheckDimensions(f.w, f.h, d.size(), 1, kFamily);
  // A 32-byte header, a 768-byte palette of 256 three-byte entries, then one byte per pixel:
  // 320×200 needs 64,800 bytes.
  const size_t need = 32 + 768 + size_t(f.w) * f.h;
  if (d.size() < need) ThrowInvalid(kFamily);
  for (int i = 0; i < 256; ++i) f.pal[i] = qRgb(Six(h[32 + 3 * i]), Six(h[33 + 3 * i]), Six(h[34 + 3 * i]));
  f.px.assign(h + 800, h + need);
  return ToImage(f);
}

// Reader over one chunk's bytes; every read is bounds-checked.
struct In {
  const uint8_t *p, *end;
  bool Has(size_t n) const { return size_t(end - p) >= n; }
  int U8() { if (!Has(1)) ThrowInvalid(kFamily); return *p++; }
  int S8() { return int8_t(U8()); }
  int U16() { if (!Has(2)) ThrowInvalid(kFamily); int v = Le16(p); p += 2; return v; }
};

// Each packet skips a number of entries, then gives n colours, with 0 meaning 256. Entries past
// 255 are read and dropped. The reader is taken by value, so the caller's position does not move.
void Palette(Frame &f, In in, bool six_bit) {
  int packets = in.U16(), idx = 0;
  for (int i = 0; i < packets; ++i) {
    idx += in.U8();
    int n = in.U8();
    if (n == 0) n = 256;
    for (int k = 0; k < n; ++k, ++idx) {
      int r = in.U8(), g = in.U8(), b = in.U8();
      if (idx < 256) f.pal[idx] = six_bit ? qRgb(Six(r), Six(g), Six(b)) : qRgb(r, g, b);
    }
  }
}

// Each row starts with a count byte, which is skipped. After it, a positive signed count repeats
// the next byte, a negative one copies that many bytes, and zero reads nothing more. Runs stop at
// the row's end.
void ByteRun(Frame &f, In in) {
  for (int y = 0; y < f.h; ++y) {
    in.U8();  // packet count of old writers, unreliable
    uint8_t *row = f.px.data() + size_t(y) * f.w;
    for (int x = 0; x < f.w;) {
      int n = in.S8();
      if (n > 0) {
        int v = in.U8();
        for (int k = 0; k < n && x < f.w; ++k) row[x++] = uint8_t(v);
      } else if (n < 0) {
        for (int k = 0; k < -n && x < f.w; ++k) row[x++] = uint8_t(in.U8());
      }
    }
  }
}

void LineDelta(Frame &f, In in) {  // FLI "LC"
  int y = in.U16(), lines = in.U16();
  for (int l = 0; l < lines && y < f.h; ++l, ++y) {
    int packets = in.U8(), x = 0;
    uint8_t *row = f.px.data() + size_t(y) * f.w;
    for (int i = 0; i < packets; ++i) {
      x += in.U8();
      int n = in.S8();
      if (n > 0) {
        // Bytes past the row's end are still read, so the stream stays in step.
        for (int k = 0; k < n; ++k, ++x) { int v = in.U8(); if (x < f.w) row[x] = uint8_t(v); }
      } else {
        int v = in.U8();
        for (int k = 0; k < -n; ++k, ++x) if (x < f.w) row[x] = uint8_t(v);
      }
    }
  }
}

void WordDelta(Frame &f, In in) {  // FLC "SS2"
  int lines = in.U16(), y = 0;
  for (int l = 0; l < lines && y < f.h;) {
    int w = in.U16();
    // Both top bits set means a line skip, e.g. 0xFFFE moves down 2 lines; it does not count as
    // one of the packet lines.
    if ((w & 0xc000) == 0xc000) { y += 0x10000 - w; continue; }
    uint8_t *row = f.px.data() + size_t(y) * f.w;
    // Top bits 10: the low byte goes into the row's last pixel, and the next word is read for the
    // same line.
    if ((w & 0xc000) == 0x8000) { if (f.w > 0) row[f.w - 1] = uint8_t(w); continue; }
    int x = 0;
    for (int i = 0; i < w; ++i) {
      x += in.U8();
      int n = in.S8();
      if (n > 0) {
        // Counts are in pixel pairs: n = 3 copies 6 bytes, and a negative count repeats a two-byte
        // pair.
        for (int k = 0; k < 2 * n; ++k, ++x) { int v = in.U8(); if (x < f.w) row[x] = uint8_t(v); }
      } else {
        int a = in.U8(), b = in.U8();
        for (int k = 0; k < -n; ++k, x += 2) {
          if (x < f.w) row[x] = uint8_t(a);
          if (x + 1 < f.w) row[x + 1] = uint8_t(b);
        }
      }
    }
    ++y, ++l;
  }
}

Bitmap DecodeFlc(Bytes d) {
  const uint8_t *h = d.data();
  Frame f{Le16(h + 8), Le16(h + 10), {}, {}};
  if (Le16(h + 6) == 0) ThrowInvalid(kFamily);  // no frame
  CheckDimensions(f.w, f.h, d.size(), kFlcPixelsPerByte, kFamily);
  // Pixels start at 0 and the palette as a grey ramp, so chunks can update either one in part.
  f.px.assign(size_t(f.w) * f.h, 0);
  for (int i = 0; i < 256; ++i) f.pal[i] = qRgb(i, i, i);
  // With the 0xaf12 magic, the first frame's offset is read at byte 80; otherwise chunks start
  // right after the 128-byte header.
  size_t pos = Le16(h + 4) == 0xaf12 ? Le32(h + 80) : 128;
  if (pos < 128) pos = 128;
  // Skip prefix chunks up to the first frame.
  while (pos + 16 <= d.size()) {
    uint32_t size = Le32(h + pos);
    int type = Le16(h + pos + 4);
    // The size is compared with the remaining length rather than pos + size, so a huge size cannot
    // wrap around.
    if (size < 6 || size > d.size() - pos) ThrowInvalid(kFamily);
    // Chunks of other types are skipped until the first 0xf1fa chunk, whose sub-chunks start at
    // its byte 16.
    if (type != 0xf1fa) { pos += size; continue; }
    int chunks = Le16(h + pos + 6);
    size_t cpos = pos + 16, fend = pos + size;
    for (int c = 0; c < chunks && cpos + 6 <= fend; ++c) {
      uint32_t csize = Le32(h + cpos);
      if (csize < 6 || csize > fend - cpos) ThrowInvalid(kFamily);
      In in{h + cpos + 6, h + cpos + csize};
      switch (Le16(h + cpos + 4)) {
        case 4: Palette(f, in, false); break;
        case 11: Palette(f, in, true); break;
        case 13: std::fill(f.px.begin(), f.px.end(), 0); break;
        case 15: ByteRun(f, in); break;
        case 16:
          if (!in.Has(f.px.size())) ThrowInvalid(kFamily);
          std::copy(in.p, in.p + f.px.size(), f.px.begin());
          break;
        case 12: LineDelta(f, in); break;
        case 7: WordDelta(f, in); break;
        default: break;  // postage stamp and others
      }
      cpos += csize;
    }
    // Only the first frame is decoded; the chunks after it are never read.
    return ToImage(f);
  }
  ThrowInvalid(kFamily);
}

}  // namespace

bool IsAutodesk(Bytes d) {
  // Animator 1 is known by its magic at offset 0; an FLC is known by its magic at offset 4 plus a
  // 16-bit value of at most 8 at offset 12.
  if (d.size() >= 32 && Le16(d.data()) == 0x9119) return d[10] == 8;
  if (d.size() >= 128) {
    int magic = Le16(d.data() + 4);
    return (magic == 0xaf12 || magic == 0xaf11) && Le16(d.data() + 12) <= 8;
  }
  return false;
}

Bitmap DecodeAutodesk(Bytes d) {
  if (d.size() >= 32 && Le16(d.data()) == 0x9119) return DecodeAnimator1(d);
  if (d.size() >= 128) return DecodeFlc(d);
  ThrowInvalid(kFamily);
}

}  // namespace vistrola::imaging
