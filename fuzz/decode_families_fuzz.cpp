// Fuzzes every decoder family and fallback reader directly (the first byte picks
// one), and the full dispatch by extension.
#include <QByteArray>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include "imaging/decoders.h"
#include "media/picture_loading.h"

using namespace vistrola;

namespace {
// Names whose extension steers DecodePicture's dispatch; a selector past the direct readers picks
// one by remainder.
const char *const kNames[] = {"a.bmp", "a.wmf", "a.ico", "a.jpg", "a.gif", "a.dib", "a.tga", "a.pcx",
                              "a.tif", "a.psd", "a.psp", "a.cel", "a.cut", "a.png", "a.sgi", "a.rla",
                              "a.pcd", "a.ppm"};
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

// The first byte selects the target and the rest is the input. With n families, 0 to n-1 go to a
// family, n to n+3 to the four named readers, and the rest to DecodePicture; selector 255 gives
// 255 % 18 = 3, "a.jpg".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An empty input has no selector byte.
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const imaging::Bytes body(data + 1, size - 1);
  auto families = imaging::ContentFamilies();
  const size_t n = families.size();
  try {
    if (selector < n) {
      // Straight into one decoder, whatever its content test would say.
      families[selector].accepts(body);
      // The result of accepts is dropped, so the decoder runs even on bytes its test refuses.
      families[selector].decode(body);
    } else if (selector < n + 4) {
      switch (selector - n) {
        case 0: imaging::DecodeWindowsBitmap(body); break;
        case 1: imaging::DecodeWindowsIcon(body); break;
        case 2: imaging::DecodeJpeg(body); break;
        case 3: imaging::DecodeJpegScaled(body, QSize(64, 48)); break;
      }
    } else {
      const QByteArray bytes(reinterpret_cast<const char *>(body.data()), qsizetype(body.size()));
      Bitmap picture;
      DecodePicture(bytes, kNames[selector % (sizeof kNames / sizeof *kNames)], picture);
    }
  } catch (const imaging::DecodeError &) {
  }
  return 0;
}
