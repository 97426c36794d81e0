// Large JPEG pictures are decoded at a reduced DCT scale before resampling.
// The shortcut must give what the full-size route gives, up to the small
// differences of filtering at another scale.
#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include "media/picture_loading.h"
#include "media/resample.h"
#include "platform/messages.h"
#include "show/rendered_image.h"
#include "show/slide_show.h"

namespace vistrola {
namespace {

QByteArray GradientJpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Gradients under a checker of 100-pixel squares: a misplaced crop shows at the edges.
      const int checker = ((x / 100 + y / 100) % 2) * 120;
      img.setPixel(x, y, qRgb(x * 120 / w + checker, y * 120 / h + checker, (x + y) * 255 / (w + h)));
    }
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  QImageWriter writer(&b, "jpeg");
  writer.setQuality(95);
  EXPECT_TRUE(writer.write(img));
  return bytes;
}

// The full-size route: decode, crop, resample.
Bitmap Exact(QByteArray bytes, const IntRect &crop, QSize box) {
  QBuffer b(&bytes);
  b.open(QIODevice::ReadOnly);
  Bitmap picture;
  EXPECT_EQ(LoadPictureFromStream(b, "p.jpg", picture, CropRect{crop.Left, crop.Top, crop.Right, crop.Bottom}),
            kPictureLoaded);
  return ResampleHermite(picture, box.width(), box.height());
}

struct Difference {
  double mean = 0;
  int max = 0;
};
Difference Compare(const Bitmap &a, const Bitmap &b) {
  Difference d;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int shift : {0, 8, 16}) {
        const int v = std::abs(int((a.pixel(x, y) >> shift) & 255) - int((b.pixel(x, y) >> shift) & 255));
        sum += v;
        d.max = std::max(d.max, v);
      }
  d.mean = sum / (3.0 * a.width() * a.height());
  return d;
}

TEST(ComposeJpeg, ScaledDecodingMatchesTheFullSizeRoute) {
  RecordingMessageSink messages;
  TSlideShow show(ScreenInfo{800, 600, 96}, messages);
  const QByteArray jpeg = GradientJpeg(1600, 1200);
  struct Case {
    IntRect crop;
    QSize box;
  } cases[] = {
      {{}, {200, 150}},                     // whole picture at 1/8
      {{200, 100, 1000, 700}, {160, 120}},  // a crop inside the picture
      {{1, 3, 1599, 1197}, {90, 70}},       // edges off the scaled grid
      {{1400, 1000, 1700, 1300}, {60, 60}},  // reaching outside: the ordinary route
  };
  for (const Case &c : cases) {
    TSlide slide(&show);
    slide.FileName = "p.jpg";
    slide.PictureWidth = int16_t(c.box.width());
    slide.PictureHeight = int16_t(c.box.height());
    slide.CropRect = c.crop;
    QByteArray bytes = jpeg;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TRenderedImage image(slide, true, &stream);
    ASSERT_EQ(image.Bitmap.size(), c.box);
    const Difference d = Compare(image.Bitmap, Exact(jpeg, c.crop, c.box));
    EXPECT_LT(d.mean, 1.8) << c.crop.Left;
    EXPECT_LE(d.max, 30) << c.crop.Left;
  }
}

}  // namespace
}  // namespace vistrola
