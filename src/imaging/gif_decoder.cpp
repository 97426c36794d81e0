// GIF through giflib: the first frame, placed on the logical screen. Pixels the
// frame leaves uncovered, and transparent ones, stay transparent (black once
// flattened into a bitmap).
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

// Passed to CheckDimensions for both the screen and the frame; LZW data can describe far more
// pixels than it has bytes.
constexpr double kGifMaxPixelsPerByte = 32768;

struct Memory {
  Bytes data;
  size_t pos = 0;
};

// giflib's input callback: copies up to n bytes from the cursor and returns how many it copied,
// which is 0 once the data is used up.
int Read(GifFileType *gif, GifByteType *buf, int n) {
  auto *m = static_cast<Memory *>(gif->UserData);
  if (n <= 0 || m->pos >= m->data.size()) return 0;
  size_t take = std::min<size_t>(size_t(n), m->data.size() - m->pos);
  std::memcpy(buf, m->data.data() + m->pos, take);
  m->pos += take;
  return int(take);
}

struct GifCloser {
  void operator()(GifFileType *g) const {
    int err = 0;
    // Close errors are ignored; this runs as the unique_ptr deleter, also during unwinding.
    DGifCloseFile(g, &err);
  }
};

[[noreturn]] void Fail(int code) {
  const char *text = GifErrorString(code);
  throw DecodeError(std::string("Cannot load image. Invalid or unexpected GIF image format.") +
                    (text ? std::string(" (") + text + ")" : std::string()));
}

}  // namespace

bool IsGif(Bytes d) { return StartsWith(d, "GIF87a", 6) || StartsWith(d, "GIF89a", 6); }

Bitmap DecodeGif(Bytes data) {
  Memory mem{data, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&mem, Read, &err));
  if (!gif) Fail(err);
  // The colour index made transparent by the last graphics control block seen before the image, or
  // -1 when there is none.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) Fail(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) ThrowInvalid("GIF");  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) Fail(gif->Error);
      while (ext) {
        // ext[0] is the sub-block length, and a graphics control block needs 4 bytes.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
          GraphicsControlBlock gcb;
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        }
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) Fail(gif->Error);
      }
      continue;
    }
    // Any other record type is passed over, and the loop reads the next record.
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) Fail(gif->Error);
    const GifImageDesc &d = gif->Image;
    int sw = gif->SWidth, sh = gif->SHeight;
    // A zero screen size falls back to the frame's own extent, measured from the origin.
    if (sw <= 0 || sh <= 0) sw = d.Left + d.Width, sh = d.Top + d.Height;
    CheckDimensions(sw, sh, data.size(), kGifMaxPixelsPerByte, "GIF");
    CheckDimensions(d.Width, d.Height, data.size(), kGifMaxPixelsPerByte, "GIF");
    // The local colour map wins over the global one; with neither, an index is shown as that grey
    // level.
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    QImage img(sw, sh, QImage::Format_ARGB32);
    if (img.isNull()) throw DecodeError("Cannot load image. Not enough memory for the GIF image.");
    img.fill(Qt::transparent);
    std::vector<GifPixelType> line(size_t(d.Width));
    // Interlaced frames arrive in four passes of rows.
    std::vector<int> order;
    order.reserve(size_t(d.Height));
    if (d.Interlace) {
      // Pass order for a height of 5: rows 0, 4, 2, then 1, 3.
      static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = kStart[p]; y < d.Height; y += kStep[p]) order.push_back(y);
    } else {
      for (int y = 0; y < d.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // A broken data stream keeps the rows decoded so far, as viewers show them.
      if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) break;
      int sy = d.Top + y;
      if (sy < 0 || sy >= sh) continue;
      QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(sy));
      for (int x = 0; x < d.Width; ++x) {
        int sx = d.Left + x, idx = line[size_t(x)];
        // Off-screen pixels and transparent ones keep the transparent fill; so does an index past
        // the map's ColorCount.
        if (sx < 0 || sx >= sw || idx == transparent) continue;
        if (map && idx < map->ColorCount) {
          const GifColorType &c = map->Colors[idx];
          row[sx] = qRgb(c.Red, c.Green, c.Blue);
        } else if (!map) {
          row[sx] = qRgb(idx, idx, idx);
        }
      }
    }
    // Returns after the first image, so later frames are never read.
    return ToBitmap(img);
  }
}

}  // namespace vistrola::imaging
