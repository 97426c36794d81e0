// TIFF (and fax-compressed TIFF) through libtiff, read from memory. The first
// page is taken, through libtiff's RGBA reader so that every photometric
// interpretation and compression it knows comes out the same way. Sample depths
// that reader refuses (grey, RGB, palette and CMYK of any depth up to 32 bits)
// and grey deeper than 8 bits, which it cuts to the high byte, go through the
// scanline and tile interfaces instead and are rounded to 8 bits. The
// Orientation tag is applied, all eight values of it.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <tiffio.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

constexpr double kTiffMaxPixelsPerByte = 32768;

struct Memory {
  Bytes data;
  toff_t pos = 0;
};

thread_local std::string t_tiff_error;

tsize_t Read(thandle_t h, tdata_t buf, tsize_t n) {
  auto *m = static_cast<Memory *>(h);
  if (m->pos >= m->data.size() || n <= 0) return 0;
  size_t take = std::min<size_t>(size_t(n), m->data.size() - m->pos);
  std::memcpy(buf, m->data.data() + m->pos, take);
  m->pos += take;
  return tsize_t(take);
}
tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t Seek(thandle_t h, toff_t off, int whence) {
  auto *m = static_cast<Memory *>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  toff_t target = base + off;
  if (target > m->data.size() * 2 + (toff_t(1) << 20)) return toff_t(-1);
  m->pos = target;
  return target;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<Memory *>(h)->data.size(); }
int Map(thandle_t h, tdata_t *base, toff_t *size) {
  auto *m = static_cast<Memory *>(h);
  *base = const_cast<uint8_t *>(m->data.data());
  *size = m->data.size();
  return 1;
}
void Unmap(thandle_t, tdata_t, toff_t) {}

void OnError(const char *, const char *fmt, va_list ap) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  t_tiff_error = buf;
}
void OnWarning(const char *, const char *, va_list) {}

struct TiffCloser {
  void operator()(TIFF *t) const { TIFFClose(t); }
};

[[noreturn]] void Fail() {
  std::string detail = t_tiff_error.empty() ? std::string() : " (" + t_tiff_error + ")";
  throw DecodeError("Cannot load image. Invalid or unexpected TIFF image format." + detail);
}

}  // namespace

bool IsTiff(Bytes d) {
  return StartsWith(d, "II*\0", 4) || StartsWith(d, "MM\0*", 4) || StartsWith(d, "II+\0", 4) ||
         StartsWith(d, "MM\0+", 4);
}

namespace {

// Sample `k` of a row of `bits`-bit samples: 16-, 24- and 32-bit ones come in
// host order from libtiff, other depths are packed most significant bit first.
inline uint32_t SampleAt(const uint8_t *row, size_t k, int bits) {
  if (bits == 16 || bits == 24 || bits == 32) {
    uint32_t v = 0;
    std::memcpy(&v, row + k * size_t(bits / 8), size_t(bits / 8));
    return v;
  }
  const size_t bit = k * size_t(bits);
  const uint8_t *p = row + bit / 8;
  uint64_t window = 0;
  for (int i = 0; i < 5; ++i) window = window << 8 | p[i];
  return uint32_t((window >> (40 - int(bit % 8) - bits)) & ((uint64_t{1} << bits) - 1));
}

struct Layout {
  uint32_t w, h;
  int bits, spp, photometric, alpha_kind;
  bool separate;
};

// Rows of each plane, `stride` bytes apart (with spare bytes so that packed
// samples can be read five bytes at a time). Interleaved strips are read a row
// at a time; tiles and separate planes are decoded whole first.
class PlaneRows {
 public:
  PlaneRows(TIFF *tif, const Layout &l) : tif_(tif) {
    const int planes = l.separate ? l.spp : 1, per_plane = l.separate ? 1 : l.spp;
    stride_ = (size_t(l.w) * size_t(per_plane) * size_t(l.bits) + 7) / 8;
    streaming_ = !TIFFIsTiled(tif) && planes == 1;
    if (streaming_) {
      const tmsize_t line = TIFFScanlineSize(tif);
      if (line <= 0) Fail();
      line_ = std::vector<uint8_t>(std::max(size_t(line), stride_) + 8, 0);
      return;
    }
    if (double(stride_) * l.h * planes > kMaxBufferedBytes)
      throw DecodeError("Cannot load image. The TIFF image is too large.");
    plane_.assign(size_t(planes), std::vector<uint8_t>(stride_ * l.h + 8, 0));
    if (TIFFIsTiled(tif)) {
      uint32_t tw = 0, th = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
      const tmsize_t tile_size = TIFFTileSize(tif), tile_row = TIFFTileRowSize(tif);
      if (tw == 0 || th == 0 || tile_size <= 0 || tile_row <= 0) Fail();
      std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
      for (int s = 0; s < planes; ++s)
        for (uint32_t ty = 0; ty < l.h; ty += th)
          for (uint32_t tx = 0; tx < l.w; tx += tw) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(s)) < 0) Fail();
            // Tile widths are multiples of 16, so a tile starts on a byte.
            const size_t at = size_t(tx) * size_t(per_plane) * size_t(l.bits) / 8;
            const size_t n = std::min(size_t(tile_row), stride_ - at);
            for (uint32_t r = 0; r < th && ty + r < l.h; ++r)
              std::memcpy(plane_[size_t(s)].data() + size_t(ty + r) * stride_ + at,
                          tile.data() + size_t(r) * size_t(tile_row), n);
          }
    } else {
      const tmsize_t line = TIFFScanlineSize(tif);
      if (line <= 0) Fail();
      std::vector<uint8_t> buf(static_cast<size_t>(line));
      for (int s = 0; s < planes; ++s)
        for (uint32_t y = 0; y < l.h; ++y) {
          if (TIFFReadScanline(tif, buf.data(), y, uint16_t(s)) < 0) Fail();
          std::memcpy(plane_[size_t(s)].data() + size_t(y) * stride_, buf.data(), std::min(size_t(line), stride_));
        }
    }
  }
  // Plane `s` of row `y`; rows are asked for in order.
  const uint8_t *Row(uint32_t y, int s) {
    if (!streaming_) return plane_[size_t(s)].data() + size_t(y) * stride_;
    if (y != streamed_) {
      if (TIFFReadScanline(tif_, line_.data(), y, 0) < 0) Fail();
      streamed_ = y;
    }
    return line_.data();
  }

 private:
  static constexpr double kMaxBufferedBytes = double(kMaxPixels) * 4;
  TIFF *tif_;
  size_t stride_ = 0;
  bool streaming_ = false;
  uint32_t streamed_ = UINT32_MAX;
  std::vector<uint8_t> line_;
  std::vector<std::vector<uint8_t>> plane_;
};

// Grey, RGB, palette and CMYK samples of 1 to 32 bits, with an optional alpha
// sample: the stored raster as ARGB, rows in stored order.
QImage ReadSamples(TIFF *tif, const Layout &l) {
  PlaneRows rows(tif, l);
  const uint64_t max = (uint64_t{1} << l.bits) - 1;
  const auto to8 = [max](uint64_t v) { return int((v * 255 + max / 2) / max); };
  const int colours = l.photometric == PHOTOMETRIC_RGB ? 3 : l.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (l.photometric == PHOTOMETRIC_PALETTE && !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    t_tiff_error = "no colour map";
    Fail();
  }
  QImage img(int(l.w), int(l.h), l.alpha_kind == EXTRASAMPLE_ASSOCALPHA ? QImage::Format_ARGB32_Premultiplied
                                                                       : QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the TIFF image.");
  uint32_t s[5] = {0, 0, 0, 0, 0};
  for (uint32_t y = 0; y < l.h; ++y) {
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    for (uint32_t x = 0; x < l.w; ++x) {
      const int n = colours + (l.alpha_kind ? 1 : 0);
      for (int c = 0; c < n; ++c)
        s[c] = l.separate ? SampleAt(rows.Row(y, c), x, l.bits)
                          : SampleAt(rows.Row(y, 0), size_t(x) * size_t(l.spp) + size_t(c), l.bits);
      const int a = l.alpha_kind ? to8(s[colours]) : 255;
      int r, g, b;
      switch (l.photometric) {
        case PHOTOMETRIC_RGB:
          r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
          break;
        case PHOTOMETRIC_PALETTE: {
          const size_t i = std::min<uint64_t>(s[0], max);
          r = to8(0), g = r, b = r;  // indices past the map: black
          if (i < (size_t(1) << std::min(l.bits, 16))) {
            const auto c8 = [](uint16_t v) { return (v + 128 - ((v + 128) >> 8)) >> 8; };
            r = c8(red[i]), g = c8(green[i]), b = c8(blue[i]);
          }
          break;
        }
        case PHOTOMETRIC_SEPARATED: {
          // Inks to light: (1 - c)(1 - k).
          const double k = 1.0 - double(s[3]) / double(max);
          r = int(255.0 * (1.0 - double(s[0]) / double(max)) * k + 0.5);
          g = int(255.0 * (1.0 - double(s[1]) / double(max)) * k + 0.5);
          b = int(255.0 * (1.0 - double(s[2]) / double(max)) * k + 0.5);
          break;
        }
        default:
          r = g = b = to8(l.photometric == PHOTOMETRIC_MINISWHITE ? max - s[0] : s[0]);
          break;
      }
      if (l.alpha_kind == EXTRASAMPLE_ASSOCALPHA) r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
      out[x] = qRgba(r, g, b, a);
    }
  }
  return img;
}

// The stored raster turned the way the Orientation tag says it is to be seen.
QImage Orient(const QImage &in, int orientation) {
  const int w = in.width(), h = in.height();
  switch (orientation) {
    case ORIENTATION_TOPRIGHT: return in.mirrored(true, false);
    case ORIENTATION_BOTRIGHT: return in.mirrored(true, true);
    case ORIENTATION_BOTLEFT: return in.mirrored(false, true);
    case ORIENTATION_LEFTTOP: case ORIENTATION_RIGHTTOP: case ORIENTATION_RIGHTBOT: case ORIENTATION_LEFTBOT: break;
    default: return in;
  }
  // The transposing four: output (x, y) comes from a stored (column, row).
  QImage out(h, w, in.format());
  if (out.isNull()) throw DecodeError("Cannot load image. Not enough memory for the TIFF image.");
  for (int y = 0; y < w; ++y) {
    QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < h; ++x) {
      int c = 0, r = 0;
      switch (orientation) {
        case ORIENTATION_LEFTTOP: c = y, r = x; break;                  // transpose
        case ORIENTATION_RIGHTTOP: c = y, r = h - 1 - x; break;         // 90 degrees clockwise
        case ORIENTATION_RIGHTBOT: c = w - 1 - y, r = h - 1 - x; break; // transverse
        default: c = w - 1 - y, r = x; break;                           // 90 degrees anticlockwise
      }
      o[x] = reinterpret_cast<const QRgb *>(in.constScanLine(r))[c];
    }
  }
  return out;
}

}  // namespace

Bitmap DecodeTiff(Bytes data) {
  TIFFSetErrorHandler(OnError);
  TIFFSetWarningHandler(OnWarning);
  t_tiff_error.clear();
  Memory mem{data, 0};
  // "m": no memory mapping of our own buffer is needed, but mapping saves a copy.
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpen("picture", "r", &mem, Read, Write, Seek, Close, Size, Map, Unmap));
  if (!tif) Fail();
  TIFF *t = tif.get();
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  CheckDimensions(w, h, data.size(), kTiffMaxPixelsPerByte, "TIFF");
  uint16_t orientation = ORIENTATION_TOPLEFT, bits = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
           format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
  const bool has_photometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  uint16_t extra_count = 0;
  uint16_t *extra = nullptr;
  int alpha_kind = 0;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0 && extra)
    alpha_kind = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA ? extra[0] : 0;

  uint16_t inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkset);
  // Depths the RGBA reader refuses, and grey it would cut to 8 bits, are read here.
  const int colours = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
  const bool plain = has_photometric && format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= 32 &&
                     (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                      photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE ||
                      (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK)) &&
                     (photometric != PHOTOMETRIC_PALETTE || bits <= 16) &&
                     spp >= colours && spp <= colours + 4;
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  const bool power_of_two_to_8 = bits <= 8 && (bits & (bits - 1)) == 0;
  const bool rgba_reader_depth = grey || photometric == PHOTOMETRIC_PALETTE
                                     ? power_of_two_to_8
                                     : bits == 8 || (bits == 16 && photometric == PHOTOMETRIC_RGB);
  QImage img;
  if (plain && !rgba_reader_depth) {
    img = ReadSamples(t, Layout{w, h, bits, spp, photometric, spp > colours ? alpha_kind : 0,
                                planar == PLANARCONFIG_SEPARATE});
  } else {
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(t, emsg)) {
      t_tiff_error = emsg;
      Fail();
    }
    // Asked for in the file's own orientation, the reader leaves rows and
    // columns as stored; turning them is done below for every reader alike.
    std::vector<uint32_t> raster(size_t(w) * h);
    const int stored = orientation >= 1 && orientation <= 8 ? orientation : ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), stored, 0)) Fail();
    // Associated alpha comes back premultiplied, unassociated straight.
    img = QImage(int(w), int(h), alpha_kind == EXTRASAMPLE_ASSOCALPHA ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_ARGB32);
    if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the TIFF image.");
    for (uint32_t y = 0; y < h; ++y) {
      QRgb *d = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
      const uint32_t *s = raster.data() + size_t(y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        d[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
      }
    }
  }
  return ToBitmap(Orient(img, orientation));
}

}  // namespace vistrola::imaging
