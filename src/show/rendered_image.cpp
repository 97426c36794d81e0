#include "show/rendered_image.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cmath>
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

// The frame size from a JPEG's start-of-frame marker, or an invalid size.
QSize JpegFrameSize(const QByteArray &data) {
  const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
  const qsizetype n = data.size();
  qsizetype i = 2;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return QSize();
    const uint8_t marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    const int length = (p[i + 2] << 8) | p[i + 3];
    if (length < 2) return QSize();
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > n) return QSize();
      return QSize((p[i + 7] << 8) | p[i + 8], (p[i + 5] << 8) | p[i + 6]);
    }
    i += 2 + length;
  }
  return QSize();
}

// A JPEG much larger than its box decodes at the smallest DCT scale that still
// covers the box; the resampler then does the rest. Only content the loader
// would hand to the JPEG reader qualifies. A crop inside the picture is taken
// from the scaled decode (its edges then fall on the nearest scaled pixel); a
// crop reaching outside goes the ordinary way, which fills the outside black.
bool DecodeJpegForBox(const QByteArray &data, const std::string &name, const CropRect &crop, QSize box,
                      Bitmap &out) {
  int index = -1;
  if (!RecognisePictureExtension(name, &index) || index != kJpegIndex || !LooksLikeJpeg(data)) return false;
  const imaging::Bytes bytes(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
  if (imaging::FindContentFamily(bytes)) return false;
  const QSize full = JpegFrameSize(data);
  if (full.width() <= 0 || full.height() <= 0) return false;
  QRect cut(QPoint(0, 0), full);
  if (crop.right > 0) {
    cut = QRect(QPoint(crop.left, crop.top), QPoint(crop.right - 1, crop.bottom - 1));
    if (crop.left < 0 || crop.top < 0 || crop.right > full.width() || crop.bottom > full.height() ||
        cut.width() <= 0 || cut.height() <= 0)
      return false;
  }
  // The decode must cover the box within the cut.
  const int64_t needW = (int64_t(box.width()) * full.width() + cut.width() - 1) / cut.width();
  const int64_t needH = (int64_t(box.height()) * full.height() + cut.height() - 1) / cut.height();
  if (needW >= full.width() && needH >= full.height()) return false;  // no scale would help
  try {
    Bitmap decoded = imaging::DecodeJpegScaled(bytes, QSize(int(std::min<int64_t>(needW, full.width())),
                                                            int(std::min<int64_t>(needH, full.height()))));
    if (decoded.isNull()) return false;
    if (crop.right > 0) {
      const double fx = double(decoded.width()) / full.width(), fy = double(decoded.height()) / full.height();
      const int x0 = int(std::lround(cut.left() * fx)), y0 = int(std::lround(cut.top() * fy));
      const int x1 = std::max(x0 + 1, int(std::lround((cut.right() + 1) * fx)));
      const int y1 = std::max(y0 + 1, int(std::lround((cut.bottom() + 1) * fy)));
      decoded = decoded.copy(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(decoded.rect()));
      if (decoded.isNull()) return false;
    }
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
