#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include "platform/messages.h"
#include "show/slide_show.h"
#include "show/thumbnail_list.h"
#include "startup/screen_saver_preview.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

TEST(FloodFillTest, FillsConnectedSurfaceOnly) {
  Bitmap b(8, 6, kBitmapFormat);
  b.fill(0xffffffffu);
  QPainter(&b).fillRect(2, 0, 1, 6, Qt::black);  // a wall: the right part is cut off
  FloodFillSurface(b, 0, 0, 0xffffffffu, 0xff00ff00u);
  EXPECT_EQ(b.pixel(1, 5), 0xff00ff00u);
  EXPECT_EQ(b.pixel(2, 3), 0xff000000u);
  EXPECT_EQ(b.pixel(5, 3), 0xffffffffu);
  FloodFillSurface(b, 2, 2, 0xffffffffu, 0xff0000ffu);  // seed not on the surface: nothing
  EXPECT_EQ(b.pixel(2, 2), 0xff000000u);
}

class PreviewTest : public testing::Test {
 protected:
  // Slide 0: red thumbnail with a white stripe touching its edge; slide 1: no
  // thumbnail; background colours blue (0x00FF0000 as stored) and green.
  void SetUp() override {
    test::ShowDesc desc;
    desc.thumbnailSize = 20;
    test::SlideDesc a, b;
    a.background.color = 0xFF0000;
    QImage t(20, 20, QImage::Format_RGB888);
    t.fill(Qt::red);
    QPainter(&t).fillRect(0, 8, 20, 2, Qt::white);
    a.thumbnail = Bmp(t);
    b.background.color = 0x00FF00;
    desc.slides = {a, b};
    std::string path = dir.path() + "s.sho";
    ASSERT_TRUE(test::WriteShowFile(path, desc));
    show = std::make_unique<TSlideShow>(ScreenInfo{}, messages, &thumbs);
    ASSERT_TRUE(show->Open(path));
  }
  static std::vector<uint8_t> Bmp(const QImage &img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return {bytes.begin(), bytes.end()};
  }
  test::TempDir dir;
  RecordingMessageSink messages;
  ThumbnailList thumbs;
  std::unique_ptr<TSlideShow> show;
};

TEST_F(PreviewTest, FramesTakeTheBackgroundAroundTheThumbnail) {
  Bitmap f = RenderPreviewFrame(*show, 0, 40, 30);
  const QRgb blue = 0xff0000ffu;
  EXPECT_EQ(f.pixel(0, 0), blue);
  EXPECT_EQ(f.pixel(39, 29), blue);
  EXPECT_EQ(f.pixel(15, 10), 0xffff0000u);  // thumbnail at (10, 5)
  EXPECT_EQ(f.pixel(20, 14), blue);         // its white stripe reaches the margin
  // Larger than the frame: drawn from the top-left corner.
  Bitmap small = RenderPreviewFrame(*show, 0, 10, 10);
  EXPECT_EQ(small.pixel(0, 0), 0xffff0000u);
  // No thumbnail: the background colour alone.
  Bitmap plain = RenderPreviewFrame(*show, 1, 16, 16);
  EXPECT_EQ(plain.pixel(8, 8), 0xff00ff00u);
}

TEST_F(PreviewTest, TimerCyclesThroughSlides) {
  TScreenSaverPreviewForm form(*show, nullptr);
  EXPECT_EQ(form.width(), 164);
  EXPECT_EQ(form.NextIndex(), 1);  // the first frame is drawn at once
  form.Tick();
  EXPECT_EQ(form.NextIndex(), 0);
  form.Tick();
  EXPECT_EQ(form.NextIndex(), 1);
}

}  // namespace
}  // namespace vistrola
