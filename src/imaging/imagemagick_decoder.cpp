// Windows metafiles are drawn by ImageMagick's metafile coder: it renders text
// with the URW base fonts the system installs, where GraphicsMagick's looks
// for font files under a path that no longer exists. The coder is named
// explicitly, so the library guesses no other format from the bytes.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <magick/MagickCore.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

// Loaded on first use, as GraphicsMagick is: it brings its own set of
// libraries that only metafiles need.
struct ImageMagickApi {
  bool loaded = false;
  std::string error;
#define VISTROLA_IM_FUNCTIONS(X)                                                                   \
  X(MagickCoreGenesis) X(AcquireExceptionInfo) X(DestroyExceptionInfo) X(SetMagickResourceLimit)   \
  X(GetMagickResourceLimit) X(CloneImageInfo) X(DestroyImageInfo) X(DestroyImageList) X(PingBlob)   \
  X(BlobToImage) X(ExportImagePixels) X(SetImageDepth)
#define VISTROLA_IM_POINTER(name) decltype(&::name) name = nullptr;
  VISTROLA_IM_FUNCTIONS(VISTROLA_IM_POINTER)
#undef VISTROLA_IM_POINTER
};

ImageMagickApi LoadImageMagick() {
  ImageMagickApi api;
  void *lib = ::dlopen(VISTROLA_IMAGEMAGICK_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char *why = ::dlerror();
    api.error = why ? why : VISTROLA_IMAGEMAGICK_SONAME;
    return api;
  }
  bool missing = false;
#define VISTROLA_IM_RESOLVE(name)                                                \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(lib, #name));          \
  if (!api.name && !missing) missing = true, api.error = std::string("no ") + #name;
  VISTROLA_IM_FUNCTIONS(VISTROLA_IM_RESOLVE)
#undef VISTROLA_IM_RESOLVE
  if (missing) return api;
  // The host process owns its signals.
  api.MagickCoreGenesis(nullptr, MagickFalse);
  api.SetMagickResourceLimit(WidthResource, kMaxDimension);
  api.SetMagickResourceLimit(HeightResource, kMaxDimension);
  api.SetMagickResourceLimit(AreaResource, kMaxPixels);
  api.SetMagickResourceLimit(ThreadResource, 1);
  api.loaded = true;
  return api;
}

const ImageMagickApi &ImageMagick(const char *family) {
  static const ImageMagickApi api = LoadImageMagick();
  if (!api.loaded)
    throw DecodeError(std::string("Cannot load image. The ") + family + " reader is not available (" + api.error +
                      ").");
  return api;
}

struct Guard {
  const ImageMagickApi &im;
  ExceptionInfo *ex = nullptr;
  ImageInfo *info = nullptr;
  Image *image = nullptr;
  explicit Guard(const ImageMagickApi &api) : im(api), ex(api.AcquireExceptionInfo()) {}
  ~Guard() {
    if (image) im.DestroyImageList(image);
    if (info) im.DestroyImageInfo(info);
    if (ex) im.DestroyExceptionInfo(ex);
  }
};

[[noreturn]] void Fail(const char *family, const ExceptionInfo *ex) {
  std::string r;
  if (ex && ex->reason) r = ex->reason;
  if (ex && ex->description) r += std::string(r.empty() ? "" : ": ") + ex->description;
  throw DecodeError(std::string("Cannot load image. Invalid or unexpected ") + family + " image format." +
                    (r.empty() ? std::string() : " (" + r + ")"));
}

}  // namespace

// Reads the first image of `data` with coder `coder`. `max_pixels_per_byte`
// bounds the size a header may claim for the bytes present.
Bitmap DecodeWithImageMagick(Bytes data, const char *coder, const char *family, double max_pixels_per_byte) {
  if (data.empty()) ThrowInvalid(family);
  const ImageMagickApi &im = ImageMagick(family);
  Guard g(im);
  if (!g.ex) throw DecodeError(std::string("Cannot load image. Not enough memory for the ") + family + " image.");
  g.info = im.CloneImageInfo(nullptr);
  std::snprintf(g.info->filename, MaxTextExtent, "%s:picture", coder);
  std::snprintf(g.info->magick, MaxTextExtent, "%s", coder);
  g.info->affirm = MagickTrue;
  // Ping first: the size is checked before any pixel is allocated.
  g.image = im.PingBlob(g.info, data.data(), data.size(), g.ex);
  if (!g.image) Fail(family, g.ex);
  CheckDimensions(int64_t(g.image->columns), int64_t(g.image->rows), data.size(), max_pixels_per_byte, family);
  // The system's policy may set the library tighter limits than ours; a size
  // past them is refused here, as the library's own refusal leaks memory.
  if (g.image->columns > im.GetMagickResourceLimit(WidthResource) ||
      g.image->rows > im.GetMagickResourceLimit(HeightResource) ||
      double(g.image->columns) * double(g.image->rows) > double(im.GetMagickResourceLimit(AreaResource)))
    throw DecodeError(std::string("Cannot load image. The ") + family + " image is too large (" +
                      std::to_string(g.image->columns) + " x " + std::to_string(g.image->rows) + ").");
  im.DestroyImageList(g.image);
  g.image = nullptr;
  std::snprintf(g.info->filename, MaxTextExtent, "%s:picture", coder);
  g.image = im.BlobToImage(g.info, data.data(), data.size(), g.ex);
  if (!g.image || g.ex->severity >= ErrorException) Fail(family, g.ex);
  const size_t w = g.image->columns, h = g.image->rows;
  CheckDimensions(int64_t(w), int64_t(h), data.size(), max_pixels_per_byte, family);
  QImage img(int(w), int(h), QImage::Format_ARGB32);
  if (img.isNull())
    throw DecodeError(std::string("Cannot load image. Not enough memory for the ") + family + " image.");
  // Rounded to 8 bits the library's own way, as its tools write the picture.
  im.SetImageDepth(g.image, 8);
  const bool matte = g.image->matte != MagickFalse;
  std::vector<uint8_t> row(w * 4);
  for (size_t y = 0; y < h; ++y) {
    if (!im.ExportImagePixels(g.image, 0, ssize_t(y), w, 1, matte ? "RGBA" : "RGB", CharPixel, row.data(), g.ex))
      Fail(family, g.ex);
    QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
    const uint8_t *p = row.data();
    for (size_t x = 0; x < w; ++x, p += matte ? 4 : 3) out[x] = qRgba(p[0], p[1], p[2], matte ? p[3] : 255);
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
