// Alias/Wavefront (.rla, .rpf): a 740-byte header, a table of row offsets
// (bottom row first), and per row one run-length record for each colour and
// matte channel. A channel deeper than 8 bits is stored as byte planes, most
// significant first, each run-length encoded in turn inside the same record.
// Samples of n bits are widened to 16 by repeating their bits and then rounded
// to 8; floating-point samples (storage type 4) are stored raw. Colour is
// stored premultiplied by the matte.
#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

const char *const kFamily = "Alias/Wavefront";
// A run of 128 bytes takes two bytes, for each of up to 4 channels.
constexpr double kRlaPixelsPerByte = 64;
constexpr size_t kHeaderSize = 740;

// One channel's record: `planes` byte planes of `width` samples each.
bool DecodeRecord(const uint8_t *p, size_t n, int width, int planes, std::vector<uint32_t> &out) {
  std::fill(out.begin(), out.end(), 0u);
  size_t e = 0;
  for (int plane = 0; plane < planes; ++plane) {
    int x = 0;
    while (x < width && e < n) {
      const int count = int8_t(p[e++]);
      if (count >= 0) {
        if (e >= n) return false;
        const uint8_t v = p[e++];
        for (int i = 0; i <= count && x < width; ++i, ++x) out[size_t(x)] = out[size_t(x)] << 8 | v;
      } else {
        for (int i = 0; i < -count && x < width && e < n; ++i, ++x) out[size_t(x)] = out[size_t(x)] << 8 | p[e++];
      }
    }
    if (x < width) return false;
  }
  return true;
}

// n-bit sample to 8 bits: widened to 16 bits by repeating its bits, then rounded.
uint8_t To8(uint32_t v, int bits) {
  if (bits == 8) return uint8_t(v);
  uint32_t w;
  if (bits >= 16) {
    w = v >> (bits - 16);
  } else {
    w = v << (16 - bits);
    for (int filled = bits; filled < 16; filled *= 2) w |= w >> filled;
  }
  return uint8_t(((w & 0xffff) * 255 + 32767) / 65535);
}

}  // namespace

// Revision word of the 740-byte header: 0xFFFE for RLA, 0xFFFD for the RPF variant.
bool IsRla(Bytes d) {
  if (d.size() < kHeaderSize) return false;
  uint16_t rev = Be16(d.data() + 26);
  return rev == 0xfffe || rev == 0xfffd;
}

Bitmap DecodeRla(Bytes d) {
  if (!IsRla(d)) ThrowInvalid(kFamily);
  const uint8_t *h = d.data();
  const int64_t width = int64_t(int16_t(Be16(h + 10))) - int16_t(Be16(h + 8)) + 1;
  const int64_t height = int64_t(int16_t(Be16(h + 14))) - int16_t(Be16(h + 12)) + 1;
  // Storage type 4 is floating point; 0 to 2 are integers of the stated bits.
  int colour_type = int16_t(Be16(h + 18));
  const int matte_type = int16_t(Be16(h + 660));
  int colours = int16_t(Be16(h + 20)), mattes = int16_t(Be16(h + 22));
  int colour_bits = int16_t(Be16(h + 658)), matte_bits = int16_t(Be16(h + 662));
  if (colours == 0 && mattes > 0) {
    // A matte alone is shown as grey levels.
    colours = 1, mattes = 0, colour_bits = matte_bits, colour_type = matte_type;
  }
  const bool colour_floats = colour_type == 4, matte_floats = mattes > 0 && matte_type == 4;
  if (colours < 1 || colours > 3 || colours == 2 || mattes < 0 ||
      (!colour_floats && (colour_bits < 1 || colour_bits > 16)) ||
      (mattes > 0 && !matte_floats && (matte_bits < 1 || matte_bits > 16)))
    throw DecodeError("Cannot load image. This Alias/Wavefront image has channels that are not supported.");
  CheckDimensions(width, height, d.size(), kRlaPixelsPerByte, kFamily);
  if (uint64_t(height) * 4 > d.size() - kHeaderSize) ThrowInvalid(kFamily);

  const int w = int(width), ht = int(height);
  const int colour_planes = (colour_bits + 7) / 8, matte_planes = (matte_bits + 7) / 8;
  const bool alpha = mattes > 0;
  QImage img(w, ht, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Alias/Wavefront image.");
  img.fill(alpha ? 0u : 0xff000000u);
  std::vector<uint32_t> samples(static_cast<size_t>(w));
  std::vector<uint8_t> channel[4];
  for (auto &c : channel) c.resize(size_t(w));
  int rows_read = 0;
  for (int row = 0; row < ht; ++row) {
    // Rows whose records are damaged or cut off stay black.
    size_t pos = Be32(h + kHeaderSize + 4 * size_t(row));
    bool ok = pos >= kHeaderSize && pos < d.size();
    for (int c = 0; ok && c < colours + (alpha ? 1 : 0); ++c) {
      const bool matte = c == colours;
      ok = d.size() - pos >= 2;
      if (!ok) break;
      const size_t n = Be16(d.data() + pos);
      pos += 2;
      if (matte ? matte_floats : colour_floats) {
        // Floating-point samples are stored raw, not run-length encoded, in the
        // byte order of the machine that wrote them; the writers in use are
        // little-endian.
        ok = n <= d.size() - pos && n >= 4 * size_t(w);
        for (int x = 0; ok && x < w; ++x) {
          float f;
          const uint32_t bits = Le32(d.data() + pos + 4 * size_t(x));
          std::memcpy(&f, &bits, 4);
          channel[c][size_t(x)] = uint8_t(!(f > 0) ? 0 : f >= 1 ? 255 : int(f * 255.0f + 0.5f));
        }
        pos += n;
        continue;
      }
      ok = n <= d.size() - pos &&
           DecodeRecord(d.data() + pos, n, w, matte ? matte_planes : colour_planes, samples);
      pos += n;
      const int bits = matte ? matte_bits : colour_bits;
      for (int x = 0; ok && x < w; ++x) channel[c][size_t(x)] = To8(samples[size_t(x)], bits);
    }
    if (!ok) continue;
    ++rows_read;
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(ht - 1 - row));
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(x);
      const int r = channel[0][i], g = colours == 3 ? channel[1][i] : r, b = colours == 3 ? channel[2][i] : r;
      const int a = alpha ? channel[colours][i] : 255;
      out[x] = qRgba(std::min(r, a), std::min(g, a), std::min(b, a), a);
    }
  }
  if (rows_read == 0) ThrowInvalid(kFamily);
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
