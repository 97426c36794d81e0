// vistrola-tool render-slide SHOW INDEX -o OUT.png [--size WxH] [--flags N] [--region OUT2.png] [-v]
//
// Composes one slide as the presentation does: the style sheet applied to a
// copy, the slides numbered, the picture read by the preparation worker, the
// notice caption when that fails, then Compose onto a black screen-sized canvas.
#include <QFileInfo>
#include <QBuffer>
#include <QImageWriter>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "media/image_load_thread.h"
#include "platform/messages.h"
#include "show/compose.h"
#include "show/compose_prepare.h"
#include "show/slide_show.h"
#include "tool/commands.h"

namespace vistrola::tool {
namespace {

// The flags may be combined; 3 draws picture and captions with no background.
constexpr char kUsage[] =
    "usage: vistrola-tool render-slide SHOW INDEX -o OUT.png [--size WxH] [--flags N] [--region OUT2.png] [-v]\n"
    "  INDEX counts from 0; --size is the screen size (default 1920x1080); --flags the compose\n"
    "  flags (1 picture, 2 captions, 4 background; default 7); --region writes the opaque area\n"
    "  as a white-on-black mask; -v prints what was composed.\n";

// sscanf returns 3 only when nothing follows the height. "800x600" gives 3, while "800x600p" fills
// extra and gives 4, so it is refused.
bool ParseSize(const std::string &s, int &w, int &h) {
  char x = 0, extra = 0;
  return std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) == 3 && (x == 'x' || x == 'X') && w > 0 &&
         h > 0 && w <= 16384 && h <= 16384;
}

bool Save(const QImage &image, const std::string &path) {
  QImageWriter writer(QString::fromStdString(path));
  // Fast zlib settings: the output is a working file, not an archive.
  if (writer.format().isEmpty() || writer.format() == "png") {
    writer.setFormat("png");
    writer.setQuality(90);
  }
  return writer.write(image);
}

}  // namespace

// Exit 2 means bad arguments, 1 means the show could not be opened or rendered or the output could
// not be written, and 0 means success.
int RunRenderSlide(const Args &args) {
  std::string showPath, out, regionOut;
  int index = -1, width = 1920, height = 1080, flags = kComposeAll;
  bool haveIndex = false, verbose = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (a == "--region" && i + 1 < args.size()) {
      regionOut = args[++i];
    } else if (a == "--size" && i + 1 < args.size()) {
      if (!ParseSize(args[++i], width, height)) {
        std::fprintf(stderr, "render-slide: --size wants WxH (1..16384)\n");
        return 2;
      }
    } else if (a == "--flags" && i + 1 < args.size()) {
      char *end = nullptr;
      // Base 0 also accepts forms such as 0x7. The cap of 255 matches the uint8_t it is passed as.
      long v = std::strtol(args[++i].c_str(), &end, 0);
      if (!end || *end || v < 0 || v > 255) {
        std::fprintf(stderr, "render-slide: --flags wants 0..255\n");
        return 2;
      }
      flags = int(v);
    } else if (showPath.empty()) {
      showPath = QFileInfo(QString::fromStdString(a)).absoluteFilePath().toStdString();  // pictures resolve from the show's folder
    } else if (!haveIndex) {
      char *end = nullptr;
      long v = std::strtol(a.c_str(), &end, 10);
      if (!end || *end || v < 0 || v > 1000000) {
        std::fprintf(stderr, "render-slide: INDEX must be a number from 0\n");
        return 2;
      }
      index = int(v);
      haveIndex = true;
    } else {
      std::fprintf(stderr, "render-slide: unexpected argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (showPath.empty() || !haveIndex || out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  ScreenInfo screen;
  screen.width = width;
  screen.height = height;
  RecordingMessageSink messages;
  TSlideShow show(screen, messages);
  try {
    if (!show.Open(showPath)) {
      std::fprintf(stderr, "render-slide: cannot open %s\n", showPath.c_str());
      return 1;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "render-slide: %s\n", e.what());
    return 1;
  }
  if (index >= show.SlideCount()) {
    std::fprintf(stderr, "render-slide: the show has %d slides\n", show.SlideCount());
    return 1;
  }
  show.NumberSlides();
  show.SetPlaying(true);

  // The black, opaque, screen-sized canvas stays black wherever the slide does not draw.
  Bitmap canvas(width, height, kBitmapFormat);
  canvas.fill(0xff000000u);
  QRegion region;
  int loadResult = 0;
  std::unique_ptr<TSlide> prepared;
  try {
    // The region is only collected when --region was given. loadResult 0 means the picture was
    // read, and the returned copy supplies the zoom area for -v.
    prepared = ComposeAsPresented(show, index, canvas, regionOut.empty() ? nullptr : &region, uint8_t(flags),
                                  nullptr, nullptr, &loadResult);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "render-slide: %s\n", e.what());
    return 1;
  }
  if (!Save(canvas, out)) {
    std::fprintf(stderr, "render-slide: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!regionOut.empty()) {
    // The mask is 255 inside each region rectangle, clipped to the canvas, and 0 elsewhere. A 4×2
    // rectangle sets 4 bytes on each of 2 rows.
    QImage mask(canvas.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const QRect &r : region) {
      const QRect c = r.intersected(mask.rect());
      // bottom() is inclusive, hence <=.
      for (int y = c.top(); y <= c.bottom(); ++y) std::memset(mask.scanLine(y) + c.left(), 255, size_t(c.width()));
    }
    if (!Save(mask, regionOut)) {
      std::fprintf(stderr, "render-slide: cannot write %s\n", regionOut.c_str());
      return 1;
    }
  }
  if (verbose) {
    std::printf("slide %d of %d\n", index, show.SlideCount());
    std::printf("size %dx%d\n", canvas.width(), canvas.height());
    std::printf("picture %s\n", loadResult == 0 ? "read" : "missing");
    const IntRect &zoom = prepared->ZoomArea;
    std::printf("zoom-area %d,%d,%d,%d\n", zoom.Left, zoom.Top, zoom.Right, zoom.Bottom);
  }
  return 0;
}

}  // namespace vistrola::tool
