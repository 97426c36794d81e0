// Photoshop: the merged (composite) image through OpenImageIO's reader, fed
// from memory. Only the composite is read; layers are not composed again.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <vector>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {
constexpr double kPsdPixelsPerByte = 256;  // PackBits
}

bool IsPhotoshop(Bytes d) {
  if (d.size() < 26 || !StartsWith(d, "8BPS", 4)) return false;
  int version = Be16(d.data() + 4);
  return version == 1 || version == 2;
}

Bitmap DecodePhotoshop(Bytes data) {
  const char *family = "Photoshop";
  // The header is checked here as well: the library trusts it for its buffers.
  if (!IsPhotoshop(data)) ThrowInvalid(family);
  CheckDimensions(Be32(data.data() + 18), Be32(data.data() + 14), data.size(), kPsdPixelsPerByte, family);
  OIIO::Filesystem::IOMemReader mem(data.data(), data.size());
  OIIO::ImageSpec config;
  void *proxy = &mem;
  config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
  auto in = OIIO::ImageInput::create("psd", false, &config, &mem);
  if (!in) ThrowInvalid(family);
  OIIO::ImageSpec spec;
  if (!in->open("picture.psd", spec, config)) {
    std::string err = in->geterror();
    throw DecodeError(std::string("Cannot load image. Invalid or unexpected Photoshop image format.") +
                      (err.empty() ? "" : " (" + err + ")"));
  }
  CheckDimensions(spec.width, spec.height, data.size(), kPsdPixelsPerByte, family);
  const int nch = spec.nchannels;
  if (nch < 1 || nch > 64) ThrowInvalid(family);
  std::vector<uint8_t> pixels(size_t(spec.width) * size_t(spec.height) * size_t(nch));
  if (!in->read_image(0, 0, 0, nch, OIIO::TypeDesc::UINT8, pixels.data())) {
    std::string err = in->geterror();
    throw DecodeError(std::string("Cannot load image. Invalid or unexpected Photoshop image format.") +
                      (err.empty() ? "" : " (" + err + ")"));
  }
  in->close();
  const int alpha = spec.alpha_channel;
  const bool colour = nch >= 3 && alpha != 1 && alpha != 2;
  QImage img(spec.width, spec.height, QImage::Format_ARGB32);
  if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the Photoshop image.");
  for (int y = 0; y < spec.height; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    const uint8_t *p = pixels.data() + size_t(y) * size_t(spec.width) * size_t(nch);
    for (int x = 0; x < spec.width; ++x, p += nch) {
      int a = alpha >= 0 && alpha < nch ? p[alpha] : 255;
      row[x] = colour ? qRgba(p[0], p[1], p[2], a) : qRgba(p[0], p[0], p[0], a);
    }
  }
  return ToBitmap(img);
}

}  // namespace vistrola::imaging
