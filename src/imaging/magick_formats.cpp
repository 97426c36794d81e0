// Content tests of the families read through GraphicsMagick, and their decoders;
// Windows metafiles, which ImageMagick draws.
#include "imaging/limits.h"

namespace vistrola::imaging {

Bitmap DecodeWithMagick(Bytes data, const char *coder, const char *family, double max_pixels_per_byte);
Bitmap DecodeWithImageMagick(Bytes data, const char *coder, const char *family, double max_pixels_per_byte);

namespace {
// Run-length formats: a run byte can stand for at most this many pixels.
constexpr double kRlePixelsPerByte = 256;
}  // namespace

bool IsPortableMap(Bytes d) {
  return d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' &&
         (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t' || d[2] == '#');
}
// Plain (ASCII) bitmaps take at least one byte for two pixels, binary ones pack eight.
Bitmap DecodePortableMap(Bytes d) { return DecodeWithMagick(d, "PNM", "Portable map", 8); }

// The image pack's information sector starts at 2048 with "PCD_IPI".
bool IsPhotoCd(Bytes d) { return d.size() > 2048 + 7 && std::memcmp(d.data() + 2048, "PCD_IPI", 7) == 0; }
Bitmap DecodePhotoCd(Bytes d) { return DecodeWithMagick(d, "PCD", "Kodak Photo-CD", 4); }

// Dr. Halo has no signature either: width, height, a zero word, then one
// length-prefixed run-length record per row. The whole stream is walked, so a
// file of another kind with a small header is not mistaken for one.
bool IsDrHalo(Bytes d) {
  if (d.size() < 8) return false;
  int w = Le16(d.data()), h = Le16(d.data() + 2);
  if (w == 0 || h == 0 || Le16(d.data() + 4) != 0) return false;
  size_t pos = 6;
  for (int y = 0; y < h; ++y) {
    if (pos + 2 > d.size()) return y > 0 && y >= h - 1;  // some writers drop the last row's record
    size_t len = Le16(d.data() + pos), end = pos + 2 + len;
    if (end > d.size()) return false;
    long x = 0;
    for (size_t p = pos + 2; p < end;) {
      int c = d[p++];
      if (c == 0) break;
      int n = c & 0x7f;
      if (c & 0x80) { p += 1; } else { p += size_t(n); }
      x += n;
    }
    if (x != w) return false;
    pos = end;
  }
  return true;
}
Bitmap DecodeDrHalo(Bytes d) { return DecodeWithMagick(d, "CUT", "Dr. Halo", kRlePixelsPerByte); }


// Metafiles are drawn at their own size; the bound is generous as a few records
// can fill any area. The record chain is walked first, so that the renderer
// only sees a header it knows and records that lie inside the file.
Bitmap DecodeWindowsMetafile(Bytes d) {
  const char *family = "Windows metafile";
  size_t pos = 0;
  if (d.size() >= 22 && Le32(d.data()) == 0x9AC6CDD7u) {
    // A placeable header: its frame must enclose something, in a unit of some size.
    const auto at = [&](size_t o) { return int16_t(Le16(d.data() + o)); };
    if (at(6) >= at(10) || at(8) >= at(12) || Le16(d.data() + 14) == 0) ThrowInvalid(family);
    pos = 22;
  }
  if (d.size() < pos + 18) ThrowInvalid(family);
  const uint8_t *h = d.data() + pos;
  const int type = Le16(h), header_words = Le16(h + 2), version = Le16(h + 4);
  if ((type != 1 && type != 2) || header_words != 9 || (version != 0x100 && version != 0x300)) ThrowInvalid(family);
  for (pos += 18; d.size() - pos >= 6;) {
    const uint64_t bytes = uint64_t(Le32(d.data() + pos)) * 2;
    const int function = Le16(d.data() + pos + 4);
    if (bytes < 6 || bytes > d.size() - pos) ThrowInvalid(family);
    if (function == 0) break;  // end of file
    pos += size_t(bytes);
  }
  return DecodeWithImageMagick(d, "WMF", family, 65536);
}

}  // namespace vistrola::imaging
