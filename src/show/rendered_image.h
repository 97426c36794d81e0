#pragma once
// A slide's picture made ready to draw: loaded (from the prepared bytes or
// the file), cropped, resampled to the picture box, turned and bordered.
//
// Main thread only (decoding uses the loader's process-wide error text).
#include <QIODevice>
#include <string>

#include "gfx/bitmap.h"
#include "show/slide.h"

namespace vistrola {

// Picture boxes above this many pixels are refused as damage (a 16-bit box can
// ask for four gigabytes).
inline constexpr int64_t kMaxPictureBoxPixels = int64_t(1) << 26;

class TRenderedImage {
 public:
  // loadPicture false: a blank bitmap of the box. stream: the picture file's
  // bytes from its current position (used instead of opening FileName); may be
  // null. On failure Bitmap is null and the slide's ZoomToPicture is cleared.
  TRenderedImage(TSlide &slide, bool loadPicture, QIODevice *stream);

  vistrola::Bitmap Bitmap;  // null when the picture could not be made
  std::string FileName;
  // The loader's result code and message (for the caller's diagnostics).
  int LoadResult = 0;
  std::string LoadError;
};

// The picture turned by the slide's Rotation; null for r0 or when turning fails.
Bitmap RotatedCopy(const TSlide &slide, const Bitmap &bitmap);

// The slide's picture file is a video (its first frame is the picture, never turned).
bool IsVideo(const TSlide &slide);

// Pixels a classic wide solid pen covers around the rectangle (0, 0, w, h):
// (width + 1) / 2 on each side inside the bitmap.
void DrawPictureBorder(Bitmap &bitmap, int width, QRgb color);

}  // namespace vistrola
