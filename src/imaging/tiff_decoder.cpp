// TIFF (and fax-compressed TIFF) through libtiff, read from memory. The first
// page is taken, through libtiff's RGBA reader so that every photometric
// interpretation and compression it knows comes out the same way.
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

Bitmap DecodeTiff(Bytes data) {
  TIFFSetErrorHandler(OnError);
  TIFFSetWarningHandler(OnWarning);
  t_tiff_error.clear();
  Memory mem{data, 0};
  // "m": no memory mapping of our own buffer is needed, but mapping saves a copy.
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpen("picture", "r", &mem, Read, Write, Seek, Close, Size, Map, Unmap));
  if (!tif) Fail();
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  CheckDimensions(w, h, data.size(), kTiffMaxPixelsPerByte, "TIFF");
  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), emsg)) {
    t_tiff_error = emsg;
    Fail();
  }
  std::vector<uint32_t> raster(size_t(w) * h);
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) Fail();
  // Associated alpha comes back premultiplied, unassociated straight.
  uint16_t extra_count = 0;
  uint16_t *extra = nullptr;
  bool premultiplied = false;
  if (TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0 && extra)
    premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  QImage img(int(w), int(h), premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the TIFF image.");
  for (uint32_t y = 0; y < h; ++y) {
    QRgb *d = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    const uint32_t *s = raster.data() + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = s[x];
      uint32_t a = TIFFGetA(p);
      d[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(a));
    }
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
