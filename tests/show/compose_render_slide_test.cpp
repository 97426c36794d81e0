// vistrola-tool render-slide end to end: a show file with pictures, borders,
// turns and a missing picture, composed as the presentation composes it. The
// geometry of what lands where is fixed; glyph pixels are not compared.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/show_writer.h"

namespace vistrola::test {
namespace {

constexpr int kTw = 15;  // twips per pixel at 96 dpi
int32_t Tw(int px) { return px * kTw; }
int32_t TwY(int px) { return -px * kTw; }  // y points up in twips

class RenderSlideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage quad(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        quad.setPixel(x, y, y < 15 ? (x < 20 ? 0xffff0000u : 0xff00ff00u) : (x < 20 ? 0xff0000ffu : 0xffffffffu));
    ASSERT_TRUE(quad.save(dir.path() + "/Quad.png", "PNG"));

    ShowDesc show;
    show.designWidth = Tw(800);
    show.designHeight = TwY(600);
    show.packaged = 1;  // pictures beside the show file
    SlideDesc turned;
    turned.folder = "C:\\Pictures\\";
    turned.name = "quad.png";
    turned.center = 0;
    turned.pictureLeft = Tw(100);
    turned.pictureTop = TwY(50);
    turned.pictureWidth = Tw(400);
    turned.pictureHeight = TwY(300);
    turned.rotation = 1;  // r90
    turned.borderWidth = 6;
    turned.borderColor = 0x00FFFF00;  // cyan
    turned.background.color = 0x404040;
    SlideDesc missing = turned;
    missing.name = "nothere.png";
    missing.rotation = 0;
    show.slides = {turned, missing};
    showPath = dir.path() + "/show.bld";
    ASSERT_TRUE(WriteShowFile(showPath.toStdString(), show));
  }

  int Render(int index, const QString &out, const QString &mask) {
    QProcess p;
    p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"),
            {"render-slide", showPath, QString::number(index), "-o", out, "--size", "800x600", "--region", mask});
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
  }

  static QRect Bounds(const QImage &img, QRgb colour) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xffffffu) == (colour & 0xffffffu)) r |= QRect(x, y, 1, 1);
    return r;
  }

  QTemporaryDir dir;
  QString showPath;
};

TEST_F(RenderSlideTest, TurnedBorderedPictureAndItsRegion) {
  const QString out = dir.path() + "/a.png", mask = dir.path() + "/a-mask.png";
  ASSERT_EQ(Render(0, out, mask), 0);
  const QImage img(out), region(mask);
  ASSERT_EQ(img.size(), QSize(800, 600));
  EXPECT_EQ(Bounds(region, 0xffffffffu), QRect(100, 50, 400, 300));
  EXPECT_EQ(Bounds(img, 0xff00ffffu), QRect(100, 50, 400, 300));  // the 3-pixel cyan frame
  EXPECT_EQ(img.pixel(102, 200) & 0xffffffu, 0x00ffffu);
  EXPECT_EQ(img.pixel(103, 60) & 0xffffffu, 0x0000ffu);   // blue ends top-left after a clockwise turn
  EXPECT_EQ(img.pixel(496, 60) & 0xffffffu, 0xff0000u);   // red top-right
  EXPECT_EQ(img.pixel(496, 340) & 0xffffffu, 0x00ff00u);  // green bottom-right
  EXPECT_EQ(img.pixel(99, 200) & 0xffffffu, 0x404040u);   // the background around it
}

TEST_F(RenderSlideTest, MissingPictureGetsTheCentredNotice) {
  const QString out = dir.path() + "/b.png", mask = dir.path() + "/b-mask.png";
  ASSERT_EQ(Render(1, out, mask), 0);
  const QImage img(out), region(mask);
  const QRect notice = Bounds(img, 0xffffff00u);
  ASSERT_FALSE(notice.isEmpty());
  EXPECT_LE(std::abs(notice.center().x() - 400), 1);
  EXPECT_LE(std::abs(notice.center().y() - 300), 1);
  EXPECT_GE(notice.width(), 400);  // half the canvas at least
  EXPECT_EQ(Bounds(region, 0xffffffffu), notice);  // the box is the only opaque area
}

TEST_F(RenderSlideTest, BadArguments) {
  QProcess p;
  for (const QStringList &args : {QStringList{"render-slide", showPath, "7", "-o", dir.path() + "/x.png"},
                                  QStringList{"render-slide", showPath, "0", "-o", dir.path() + "/x.png", "--size", "0x5"},
                                  QStringList{"render-slide", dir.path() + "/none.bld", "0", "-o", dir.path() + "/x.png"},
                                  QStringList{"render-slide", showPath}}) {
    p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace vistrola::test
