#include "show/rendered_image.h"

#include <QBuffer>
#include <QFile>
#include <exception>

#include "gfx/colors.h"
#include "imaging/decoders.h"
#include "media/picture_loading.h"
#include "media/resample.h"
#include "media/rotate_bitmap.h"
#include "platform/paths.h"

namespace vistrola {
namespace {

constexpr int kJpegIndex = 3;

bool LooksLikeJpeg(const QByteArray &data) {
  return data.size() >= 3 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xD8 && uint8_t(data[2]) == 0xFF;
}

// A JPEG much larger than its box decodes at the smallest DCT scale that still
// covers the box; the resampler then does the rest. Only the content the
// loader would hand to the JPEG reader qualifies, and only without a crop
// (whose rectangle is in full-size pixels).
bool DecodeJpegForBox(const QByteArray &data, const std::string &name, const CropRect &crop, QSize box,
                      Bitmap &out) {
  int index = -1;
  if (crop.right > 0 || !RecognisePictureExtension(name, &index) || index != kJpegIndex || !LooksLikeJpeg(data))
    return false;
  const imaging::Bytes bytes(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
  if (imaging::FindContentFamily(bytes)) return false;
  try {
    Bitmap decoded = imaging::DecodeJpegScaled(bytes, box);
    if (decoded.isNull()) return false;
    out = ToBitmap(decoded);
    return true;
  } catch (const std::exception &) {
    return false;  // the ordinary loader reports the failure
  }
}

}  // namespace

void DrawPictureBorder(Bitmap &bitmap, int width, QRgb color) {
  if (bitmap.isNull() || width <= 0) return;
  const int t = (width + 1) / 2;
  const int w = bitmap.width(), h = bitmap.height();
  color |= 0xff000000u;
  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
    if (y < t || y >= h - t) {
      std::fill(line, line + w, color);
    } else {
      std::fill(line, line + std::min(t, w), color);
      std::fill(line + std::max(0, w - t), line + w, color);
    }
  }
}

bool IsVideo(const TSlide &slide) {
  int index = -1;
  return RecognisePictureExtension(slide.FileName, &index) && index == kVideoExtensionIndex;
}

Bitmap RotatedCopy(const TSlide &slide, const Bitmap &bitmap) {
  if (slide.Rotation == r0 || bitmap.isNull()) return Bitmap();
  try {
    Bitmap copy = ToBitmap(bitmap);
    switch (slide.Rotation) {
      case r90: RotateBitmap90(copy); break;
      case r180: RotateBitmap180(copy); break;
      case r270: RotateBitmap270(copy); break;
      default: return Bitmap();
    }
    return copy;
  } catch (...) {
    return Bitmap();
  }
}

TRenderedImage::TRenderedImage(TSlide &slide, bool loadPicture, QIODevice *stream) : FileName(slide.FileName) {
  const bool quarter = slide.Rotation == r90 || slide.Rotation == r270;
  const QSize box = quarter ? QSize(slide.PictureHeight, slide.PictureWidth)
                            : QSize(slide.PictureWidth, slide.PictureHeight);
  const bool boxOk = box.width() > 0 && box.height() > 0 &&
                     int64_t(box.width()) * box.height() <= kMaxPictureBoxPixels;
  vistrola::Bitmap picture;
  bool ok = false;
  try {
    if (!boxOk) {
      // Nothing sensible fits a box of no (or absurd) size.
    } else if (!loadPicture) {
      // Only the placed size matters without drawing; a turned blank is blank.
      picture = vistrola::Bitmap(slide.PictureWidth, slide.PictureHeight, kBitmapFormat);
      picture.fill(0xffffffffu);
      ok = !picture.isNull();
    } else {
      const CropRect crop{slide.CropRect.Left, slide.CropRect.Top, slide.CropRect.Right, slide.CropRect.Bottom};
      QByteArray data;
      bool haveData = false;
      int index = -1;
      if (stream) {
        data = stream->readAll();
        haveData = true;
      } else if (RecognisePictureExtension(FileName, &index) && index == kJpegIndex) {
        QFile file(QString::fromStdString(ResolveOnDisk(FileName)));
        if (file.open(QIODevice::ReadOnly)) {
          data = file.readAll();
          haveData = true;
        }
      }
      if (haveData && DecodeJpegForBox(data, FileName, crop, box, picture)) {
        LoadResult = kPictureLoaded;
      } else if (haveData) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        LoadResult = LoadPictureFromStream(buffer, FileName, picture, crop, &LoadError);
      } else {
        LoadResult = LoadPictureFromFile(FileName, picture, crop, &LoadError);
      }
      // An empty picture (a video without a first frame) has nothing to resample.
      if (LoadResult == kPictureLoaded && !picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        picture = ResampleHermite(ToBitmap(picture), box.width(), box.height());
        ok = !picture.isNull();
        if (ok && !IsVideo(slide)) {
          vistrola::Bitmap turned = RotatedCopy(slide, picture);
          if (!turned.isNull()) picture = std::move(turned);
        }
      }
    }
  } catch (const std::exception &e) {
    // Out of memory or a damaged crop: the slide goes on without its picture.
    LoadError = e.what();
    ok = false;
  }
  if (!ok) {
    slide.ZoomToPicture = 0;
    return;
  }
  Bitmap = std::move(picture);
  if (slide.BorderWidth != 0) DrawPictureBorder(Bitmap, slide.BorderWidth, ResolveColor(slide.BorderColor));
}

}  // namespace vistrola
