// The formats without a reference library of their own go through GraphicsMagick
// with the coder named explicitly: the content tests already decided the format,
// so the library must not guess another one from the bytes.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <magick/api.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

// The library is loaded on first use: it brings some forty shared libraries
// that only the long-tail formats need, and every start would pay for them.
struct MagickApi {
  bool loaded = false;
  std::string error;
#define VISTROLA_MAGICK_FUNCTIONS(X)                                                                 \
  X(GetExceptionInfo) X(InitializeMagickEx) X(DestroyExceptionInfo) X(SetMagickResourceLimit)       \
  X(DestroyImageList) X(DestroyImageInfo) X(CloneImageInfo) X(PingBlob) X(BlobToImage) X(DispatchImage)
#define VISTROLA_MAGICK_POINTER(name) decltype(&::name) name = nullptr;
  VISTROLA_MAGICK_FUNCTIONS(VISTROLA_MAGICK_POINTER)
#undef VISTROLA_MAGICK_POINTER
};

MagickApi LoadMagick() {
  MagickApi api;
  void *lib = ::dlopen(VISTROLA_GRAPHICSMAGICK_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char *why = ::dlerror();
    api.error = why ? why : VISTROLA_GRAPHICSMAGICK_SONAME;
    return api;
  }
  bool missing = false;
#define VISTROLA_MAGICK_RESOLVE(name)                                            \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(lib, #name));          \
  if (!api.name && !missing) missing = true, api.error = std::string("no ") + #name;
  VISTROLA_MAGICK_FUNCTIONS(VISTROLA_MAGICK_RESOLVE)
#undef VISTROLA_MAGICK_RESOLVE
  if (missing) return api;
  ExceptionInfo ex;
  api.GetExceptionInfo(&ex);
  // The host process owns its signals.
  api.InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &ex);
  api.DestroyExceptionInfo(&ex);
  api.SetMagickResourceLimit(WidthResource, kMaxDimension);
  api.SetMagickResourceLimit(HeightResource, kMaxDimension);
  api.SetMagickResourceLimit(PixelsResource, kMaxPixels);
  api.SetMagickResourceLimit(ThreadsResource, 1);
  api.loaded = true;
  return api;
}

// The loaded library (thread-safe first call); throws when it is not there.
const MagickApi &Magick(const char *family) {
  static const MagickApi api = LoadMagick();
  if (!api.loaded)
    throw DecodeError(std::string("Cannot load image. The ") + family + " reader is not available (" + api.error +
                      ").");
  return api;
}

struct Guard {
  const MagickApi &gm;
  ExceptionInfo ex;
  ImageInfo *info = nullptr;
  Image *image = nullptr;
  explicit Guard(const MagickApi &api) : gm(api) { gm.GetExceptionInfo(&ex); }
  ~Guard() {
    if (image) gm.DestroyImageList(image);
    if (info) gm.DestroyImageInfo(info);
    gm.DestroyExceptionInfo(&ex);
  }
};

std::string Reason(const ExceptionInfo &ex) {
  std::string r;
  if (ex.reason) r = ex.reason;
  if (ex.description) r += std::string(r.empty() ? "" : ": ") + ex.description;
  return r;
}

[[noreturn]] void Fail(const char *family, const ExceptionInfo &ex) {
  std::string r = Reason(ex);
  throw DecodeError(std::string("Cannot load image. Invalid or unexpected ") + family +
                    " image format." + (r.empty() ? std::string() : " (" + r + ")"));
}

}  // namespace

// Reads the first image of `data` with coder `coder`. `max_pixels_per_byte`
// bounds the size a header may claim for the bytes present.
Bitmap DecodeWithMagick(Bytes data, const char *coder, const char *family, double max_pixels_per_byte) {
  if (data.empty()) ThrowInvalid(family);
  const MagickApi &gm = Magick(family);
  Guard g(gm);
  g.info = gm.CloneImageInfo(nullptr);
  std::snprintf(g.info->filename, MaxTextExtent, "%s:picture", coder);
  std::snprintf(g.info->magick, MaxTextExtent, "%s", coder);
  g.info->affirm = MagickTrue;
  // First frame only; Photo-CD keeps its default resolution (Base, 768 x 512)
  // as its sub-images are resolutions, not frames.
  if (std::strcmp(coder, "PCD") != 0) {
    g.info->subimage = 0;
    g.info->subrange = 1;
  }
  // Ping first: the header's size is checked before any pixel is allocated.
  g.image = gm.PingBlob(g.info, data.data(), data.size(), &g.ex);
  if (!g.image) Fail(family, g.ex);
  CheckDimensions(g.image->columns, g.image->rows, data.size(), max_pixels_per_byte, family);
  gm.DestroyImageList(g.image);
  g.image = nullptr;
  std::snprintf(g.info->filename, MaxTextExtent, "%s:picture", coder);
  g.image = gm.BlobToImage(g.info, data.data(), data.size(), &g.ex);
  if (!g.image || g.ex.severity >= ErrorException) Fail(family, g.ex);
  const unsigned long w = g.image->columns, h = g.image->rows;
  CheckDimensions(w, h, data.size(), max_pixels_per_byte, family);
  QImage img(int(w), int(h), QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError(std::string("Cannot load image. Not enough memory for the ") + family + " image.");
  // Images without a matte are dispatched as RGB: asking for alpha there gives
  // opacity values that do not mean "opaque".
  const bool matte = g.image->matte != MagickFalse;
  std::vector<uint8_t> row(size_t(w) * 4);
  for (unsigned long y = 0; y < h; ++y) {
    if (!gm.DispatchImage(g.image, 0, long(y), w, 1, matte ? "RGBA" : "RGB", CharPixel, row.data(), &g.ex))
      Fail(family, g.ex);
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    const uint8_t *p = row.data();
    for (unsigned long x = 0; x < w; ++x, p += matte ? 4 : 3)
      out[x] = qRgba(p[0], p[1], p[2], matte ? p[3] : 255);
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
