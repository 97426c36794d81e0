/*
 * Checks slide composition against flat-coloured pictures, so one pixel tells which part of a
 * source landed where. It covers ScaleToTarget shrinking a slide's geometry for a preview, and
 * Compose placing pictures, backgrounds and captions into a target bitmap and reporting their
 * opaque region and zoom area. It also covers TRenderedImage resampling, turning and framing a
 * picture, DrawBackground brushes and textures, and slide tiles. ComposeTest owns one TSlideShow
 * on an 800x600, 96 dpi screen with a recording message sink and a fixed clock. AddSlide appends
 * slides to it, and Run hands Compose a PNG through an in-memory stream with the chosen flags.
 */
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "gfx/hatch.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "show/compose.h"
#include "show/rendered_image.h"
#include "show/slide_show.h"
#include "show/slide_tile.h"

namespace vistrola {
namespace {

// Opaque ARGB values, the form pixel() returns from the 32-bit targets these are compared against.
constexpr QRgb kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu;

// A picture of four flat quadrants: red top-left, green top-right, blue
// bottom-left, white bottom-right.
QByteArray QuadrantPng(int w, int h) {
  // The split is at w / 2 and h / 2 with integer division, so an odd size gives the right or
  // bottom quadrant the extra column or row; RGB32 has no alpha, so every pixel is opaque.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
  // Encoding to PNG in memory lets the picture reach Compose and TRenderedImage through the same
  // stream path a file would take.
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return bytes;
}

class ComposeTest : public ::testing::Test {
 protected:
  // The sink is passed to the show by reference; it is declared before show, so it is already
  // constructed when show's constructor runs.
  ComposeTest() : show(ScreenInfo{800, 600, 96}, messages), clock(EncodeDateTime(2024, 1, 2)) {}

  // A slide of the show with a picture box; the picture comes from `png`.
  TSlide &AddSlide(int left, int top, int width, int height, bool centre) {
    auto s = std::make_unique<TSlide>(&show);
    s->FileName = "pic.png";
    // Picture geometry is 16-bit, hence the casts; every box used in these tests fits, 32000
    // included.
    s->PictureLeft = int16_t(left);
    s->PictureTop = int16_t(top);
    s->PictureWidth = int16_t(width);
    s->PictureHeight = int16_t(height);
    // With Center set, the stored left and top are ignored and the box is centred on the screen,
    // as the centring test shows with left 7 and top 9.
    s->Center = centre;
    // Grey with a clear brush: wherever the background is drawn, the target reads 0xff808080.
    s->Background.Color = 0x808080;
    s->Background.Brush_Style = bsClear;
    // The reference is taken before ownership moves into the show; only the pointer moves, so the
    // TSlide keeps its address and the reference stays valid.
    TSlide &ref = *s;
    show.AddSlide(std::move(s), show.SlideCount());
    return ref;
  }
  Bitmap Target(QRgb fill = 0xff000000u) {
    Bitmap t(800, 600, kBitmapFormat);
    t.fill(fill);
    return t;
  }
  void Run(TSlide &slide, Bitmap &target, uint8_t flags, QRegion *region, const QByteArray &png,
           Bitmap *drawnPicture = nullptr) {
    // QBuffer needs a non-const array, so it reads from a copy, and each Run starts at byte zero
    // of its own copy.
    QByteArray copy = png;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    // The target is passed by reference, and the pan cases show Compose may replace it with a
    // wider bitmap.
    Compose(slide, show.ScreenSize, target, flags, region, &stream, &show, &clock, drawnPicture);
  }

  RecordingMessageSink messages;
  TSlideShow show;
  FixedClock clock;
};

TEST_F(ComposeTest, ScaleToAPreviewDividesEveryPositionAndSize) {
  TSlide &s = AddSlide(400, 200, 320, 240, false);
  s.ZoomRect = {40, 80, 400, 480};
  s.ZoomTarget = 400;
  s.ZoomPoint = {100, 60};
  s.Transition.BlockWidth = 100;
  s.Transition.BlockHeight = 60;
  TSlideCaption visible = s.NewCaption(), hidden = s.NewCaption();
  visible.Left = 80, visible.Top = 120, visible.Width = 200, visible.FontSize = 12;
  hidden = visible;
  hidden.Visible = 0;
  s.Captions = {visible, hidden};
  // 800x600 down to 200x150 is a factor of 4: the box 400,200,320,240 becomes 100,50,80,60 and
  // blocks 100,60 become 25,15. The visible caption's 12 points are 16 pixels at 96 dpi, a quarter
  // of that is 4, stored as a negative font height, while the hidden caption keeps its place and
  // width and gets no font height.
  ScaleToTarget(s, QSize(200, 150));
  EXPECT_EQ((IntRect{s.PictureLeft, s.PictureTop, s.PictureWidth, s.PictureHeight}), (IntRect{100, 50, 80, 60}));
  EXPECT_EQ(s.ZoomRect, (IntRect{10, 20, 100, 120}));
  EXPECT_EQ(s.ZoomTarget, 100);
  EXPECT_EQ(s.ZoomPoint, (IntPoint{25, 15}));
  EXPECT_EQ(s.Transition.BlockWidth, 25);
  EXPECT_EQ(s.Transition.BlockHeight, 15);
  EXPECT_EQ((IntRect{s.Captions[0].Left, s.Captions[0].Top, s.Captions[0].Width, s.Captions[0].FontHeight}),
            (IntRect{20, 30, 50, -4}));  // 12 points = 16 pixels
  EXPECT_EQ((IntRect{s.Captions[1].Left, s.Captions[1].Top, s.Captions[1].Width, s.Captions[1].FontHeight}),
            (IntRect{80, 120, 200, 0}));

  TSlide &none = AddSlide(400, 200, 320, 240, false);
  // -1 marks a slide without a zoom target and is not divided.
  none.ZoomTarget = -1;
  ScaleToTarget(none, QSize(200, 150));
  EXPECT_EQ(none.ZoomTarget, -1);
  ScaleToTarget(none, QSize(800, 600));  // full screen: nothing changes
  // The second call scales by 1, so PictureWidth still holds the 80 the first call produced.
  EXPECT_EQ(none.PictureWidth, 80);
}

// Centring puts the box at ((800 - w) / 2, (600 - h) / 2) with C++ integer division: w 1000 gives
// -100, 801 gives -1 / 2 = 0, 803 gives -3 / 2 = -1, and 400 gives 200.
TEST_F(ComposeTest, CentredPicturesSplitTheExcessTruncatingTowardZero) {
  struct Case {
    int w, h;
    QPoint at;
  } cases[] = {{1000, 800, {-100, -100}}, {801, 601, {0, 0}}, {803, 600, {-1, 0}}, {400, 300, {200, 150}}};
  const QByteArray png = QuadrantPng(40, 20);
  for (const Case &c : cases) {
    TSlide &s = AddSlide(7, 9, c.w, c.h, true);
    // Makes ZoomArea record the placed box as left, top, right, bottom.
    s.ZoomToPicture = 1;
    Bitmap target = Target();
    QRegion region;
    Run(s, target, kComposeAll, &region, png);
    const QRect placed(c.at, QSize(c.w, c.h));
    // The region is not clipped to the 800x600 target: a 1000x800 box reaches from -100 to 900.
    EXPECT_EQ(region, QRegion(placed).intersected(QRect(-5000, -5000, 10000, 10000))) << c.w;
    EXPECT_EQ(s.ZoomArea, (IntRect{placed.left(), placed.top(), placed.left() + c.w, placed.top() + c.h}));
    // Pixel checks clamp to the target; the clamped top-left corner still lies in the red quadrant
    // and the clamped bottom-right corner in the white one.
    EXPECT_EQ(target.pixel(std::max(0, c.at.x()), std::max(0, c.at.y())), kRed) << c.w;
    EXPECT_EQ(target.pixel(std::min(799, c.at.x() + c.w - 1), std::min(599, c.at.y() + c.h - 1)), kWhite);
  }
}

TEST_F(ComposeTest, WithoutThePictureFlagThePlacedBoxIsStoredBack) {
  TSlide &s = AddSlide(0, 0, 1000, 800, true);
  Bitmap target = Target(kGreen);
  QRegion region;
  // Only the captions flag: the centred placement is still worked out and written back into the
  // slide, but no picture, background or region is produced.
  Run(s, target, kComposeCaptions, &region, QuadrantPng(4, 4));
  EXPECT_EQ((IntRect{s.PictureLeft, s.PictureTop, s.PictureWidth, s.PictureHeight}),
            (IntRect{-100, -100, 1000, 800}));
  EXPECT_EQ(target, Target(kGreen));  // neither picture nor background
  EXPECT_TRUE(region.isEmpty());
}

TEST_F(ComposeTest, QuarterTurnedBoxIsResampledThenTurned) {
  TSlide &s = AddSlide(0, 0, 400, 300, true);
  s.Rotation = r90;
  // A quarter turn swaps width and height, so the 30x40 source takes the 400x300 box's 4:3 shape
  // once turned.
  QByteArray png = QuadrantPng(30, 40);
  QBuffer stream(&png);
  stream.open(QIODevice::ReadOnly);
  TRenderedImage image(s, true, &stream);
  ASSERT_EQ(image.Bitmap.size(), QSize(400, 300));
  // Clockwise: the source's left column becomes the top row.
  EXPECT_EQ(image.Bitmap.pixel(390, 10), kRed);
  // Source top-right green lands bottom-right, bottom-left blue lands top-left, and bottom-right
  // white lands bottom-left.
  EXPECT_EQ(image.Bitmap.pixel(390, 290), kGreen);
  EXPECT_EQ(image.Bitmap.pixel(10, 10), kBlue);
  EXPECT_EQ(image.Bitmap.pixel(10, 290), kWhite);
}

TEST_F(ComposeTest, PictureBorderAndFailures) {
  TSlide &s = AddSlide(0, 0, 50, 40, true);
  // Each side gets half of BorderWidth: x 0 to 2 and 47 to 49 are frame, and x 3 is already
  // picture.
  s.BorderWidth = 6;
  s.BorderColor = 0xFF0000;  // blue
  QByteArray png = QuadrantPng(50, 40);
  QBuffer stream(&png);
  stream.open(QIODevice::ReadOnly);
  TRenderedImage image(s, true, &stream);
  ASSERT_EQ(image.Bitmap.size(), QSize(50, 40));
  for (int x : {0, 2, 47, 49}) EXPECT_EQ(image.Bitmap.pixel(x, 20), kBlue) << x;
  EXPECT_EQ(image.Bitmap.pixel(3, 5), kRed);
  EXPECT_EQ(image.Bitmap.pixel(46, 36), kWhite);

  // Unreadable bytes, a box of no size, and an absurd box leave no picture.
  for (QSize box : {QSize(50, 40), QSize(0, 40), QSize(32000, 32000)}) {
    s.PictureWidth = int16_t(box.width());
    s.PictureHeight = int16_t(box.height());
    // Reset on each pass, so every failure must clear ZoomToPicture on its own.
    s.ZoomToPicture = 1;
    // Only the 50x40 case gets bytes that are not an image; the other two carry a valid picture,
    // so their failure comes from the box size alone.
    QByteArray junk = box.width() == 50 ? QByteArray("not a picture at all") : QuadrantPng(4, 4);
    QBuffer js(&junk);
    js.open(QIODevice::ReadOnly);
    TRenderedImage failed(s, true, &js);
    EXPECT_TRUE(failed.Bitmap.isNull()) << box.width();
    EXPECT_EQ(s.ZoomToPicture, 0);
  }
}

TEST_F(ComposeTest, SpacerAndOverlayKeepWhatWasThere) {
  const QByteArray png = QuadrantPng(10, 10);
  TSlide &spacer = AddSlide(10, 10, 100, 100, false);
  // A spacer draws nothing, not even its background, and adds nothing to the region.
  spacer.Spacer = 1;
  Bitmap target = Target(kGreen);
  QRegion region;
  Run(spacer, target, kComposeAll, &region, png);
  EXPECT_EQ(target, Target(kGreen));
  EXPECT_TRUE(region.isEmpty());

  TSlide &overlay = AddSlide(10, 10, 100, 100, false);
  // An overlay draws its picture on what the target already holds: (500, 500) stays green while
  // (12, 12), inside the box at 10,10, shows the red quadrant. The region pointer may be null.
  overlay.Overlay = 1;
  Run(overlay, target, kComposeAll, nullptr, png);
  EXPECT_EQ(target.pixel(500, 500), kGreen);
  EXPECT_EQ(target.pixel(12, 12), kRed);

  TSlide &floating = AddSlide(10, 10, 100, 100, false);
  // A floating transition also keeps the target's background; the row is the first catalogue row
  // of that kind, narrowed to the byte the transition number is stored in.
  floating.Transition.TransitionNumber = uint8_t(FirstRowOfKind(TTransitionType::ttFloat));
  target = Target(kGreen);
  Run(floating, target, kComposeAll, nullptr, png);
  EXPECT_EQ(target.pixel(500, 500), kGreen);

  TSlide &plain = AddSlide(10, 10, 100, 100, false);
  target = Target(kGreen);
  Run(plain, target, kComposeAll, nullptr, png);
  // A plain slide paints its grey background over the whole target.
  EXPECT_EQ(target.pixel(500, 500), 0xff808080u);
  Run(plain, target, kComposeCaptions | kComposePicture, nullptr, png);  // no background flag
  EXPECT_EQ(target.pixel(500, 500), 0xff808080u);
}

TEST_F(ComposeTest, ZoomAreaFollowsTheLastZoomingItem) {
  TSlide &s = AddSlide(100, 50, 200, 100, false);
  s.ZoomRect = {1, 2, 3, 4};
  Bitmap target = Target();
  Run(s, target, kComposeAll, nullptr, QuadrantPng(8, 8));
  // Without ZoomToPicture or a zooming caption, ZoomArea is a copy of ZoomRect.
  EXPECT_EQ(s.ZoomArea, (IntRect{1, 2, 3, 4}));
  s.ZoomToPicture = 1;
  TSlideCaption c = s.NewCaption();
  c.Lines = {"zoom here"};
  c.Left = 500, c.Top = 400;
  c.ZoomToCaption = 1;
  s.Captions = {c};
  Run(s, target, kComposeAll, nullptr, QuadrantPng(8, 8));
  EXPECT_EQ(s.ZoomArea.Left, 500);  // the caption is drawn after the picture
  EXPECT_EQ(s.ZoomArea.Top, 400);
  s.Captions[0].ZoomToCaption = 0;
  Run(s, target, kComposeAll, nullptr, QuadrantPng(8, 8));
  // With the caption no longer zooming, the picture box sets ZoomArea as left, top, left + width,
  // top + height: 100, 50, 300, 150.
  EXPECT_EQ(s.ZoomArea, (IntRect{100, 50, 300, 150}));
}

TEST_F(ComposeTest, PanLayoutShiftsAndWidens) {
  // The assertion guards the index used below in case no pan row is found.
  const int pan = FirstRowOfKind(TTransitionType::ttPan);
  ASSERT_LT(pan, kTransitionCount);
  struct Case {
    uint8_t direction;
    int left, width;
    int drawnAt, targetWidth;
  } cases[] = {
      {tedRight, 100, 600, 100, 800},  // margin 100, needs 800: no shift
      {tedRight, 300, 400, 100, 800},  // margin 100, needs 600: shift -200
      {tedLeft, 300, 400, 300, 1000},  // needs maxRight + minLeft = 1000
  };
  for (const Case &c : cases) {
    TSlide &s = AddSlide(c.left, 100, c.width, 200, false);
    s.Transition.TransitionNumber = uint8_t(pan);
    s.Transition.Direction = c.direction;
    Bitmap target = Target();
    Run(s, target, kComposeAll, nullptr, QuadrantPng(8, 8));
    // Red at drawnAt and grey one pixel left of it show where the picture's left edge moved and
    // that the background filled the widened target.
    EXPECT_EQ(target.width(), c.targetWidth) << c.left;
    EXPECT_EQ(target.pixel(c.drawnAt, 150), kRed) << c.left;
    EXPECT_EQ(target.pixel(c.drawnAt - 1, 150), 0xff808080u) << c.left;
  }
}

TEST_F(ComposeTest, DrawnPictureAndShowCaptions) {
  TSlide &s = AddSlide(0, 0, 64, 48, true);
  s.Number = 4;
  show.StyleSheet.ShowCaption1.Lines = {"Slide \xABs\xBB"};
  show.StyleSheet.ShowCaption1.Visible = 0;  // drawn all the same
  show.StyleSheet.ShowCaption2.Lines = {};
  Bitmap target = Target();
  QRegion region;
  Run(s, target, kComposeAll, &region, QuadrantPng(8, 8));
  // The show caption sits at the top edge, centred, and is opaque.
  EXPECT_TRUE(region.contains(QPoint(400, 300)));  // the picture
  // Points at the top centre belong to the show caption, whose box counts as opaque in the region
  // and reads white in the target.
  EXPECT_TRUE(region.contains(QPoint(400, 5)));
  EXPECT_EQ(target.pixel(400, 3), kWhite);

  // The picture as drawn in its box is handed out for a zoom into this slide,
  // but only when it was drawn.
  target = Target();
  Bitmap drawn;
  // drawnPicture receives the picture at its box size, 64x48, not the 8x8 source size.
  Run(s, target, kComposeAll, nullptr, QuadrantPng(8, 8), &drawn);
  EXPECT_EQ(drawn.size(), QSize(64, 48));
  Bitmap none;
  // Without the picture flag nothing is drawn, and the out bitmap is left null.
  Run(s, target, kComposeCaptions, nullptr, QuadrantPng(8, 8), &none);
  EXPECT_TRUE(none.isNull());
}

class BackgroundTest : public ::testing::Test {
 protected:
  // Temporary folder for the texture files the texture test writes.
  QTemporaryDir dir;
};

TEST_F(BackgroundTest, BrushStylesPaintInsideTheOutline) {
  // 0xCC6633 as stored has red in the low byte, so it reads back as ARGB 0xff3366cc.
  const QRgb colour = 0xff3366ccu;
  struct Case {
    uint8_t style;
    int hatch;  // -1: none; 6: solid
  } cases[] = {{bsClear, -1},   {bsSolid, 6},    {bsHorizontal, 0}, {bsVertical, 1},
               {bsFDiagonal, 2}, {bsBDiagonal, 3}, {bsCross, 4},      {bsDiagCross, 5}};
  for (const Case &c : cases) {
    TBackground bg;
    bg.Color = 0xCC6633;
    bg.Brush_Style = c.style;
    Bitmap canvas(21, 13, kBitmapFormat);
    // The canvas starts black, so in the clear case every pixel reading the colour shows the whole
    // canvas was painted.
    canvas.fill(0xff000000u);
    DrawBackground(bg, canvas, 21, 13);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) {
        // The one-pixel outline always takes the colour. Inside it, solid expects black
        // everywhere, and a hatch expects black where its 8x8 pattern sets a bit, with the pattern
        // anchored at the canvas origin and bit 0x80 at x % 8 == 0. Every other pixel is the
        // colour.
        const bool edge = x == 0 || y == 0 || x == 20 || y == 12;
        bool black = false;
        if (!edge && c.hatch == 6) black = true;
        if (!edge && c.hatch >= 0 && c.hatch < 6) black = HatchRow(HatchStyle(c.hatch), y) & (0x80 >> (x & 7));
        ASSERT_EQ(canvas.pixel(x, y), black ? 0xff000000u : colour) << int(c.style) << " at " << x << "," << y;
      }
  }
}

TEST_F(BackgroundTest, TexturesTiledOrCentredAndMissingOnesSkipped) {
  QImage tex(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tex.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
  const QString path = dir.path() + "/Paper.BMP";
  ASSERT_TRUE(tex.save(path, "BMP"));
  TBackground bg;
  bg.Color = 0x00FF00;
  bg.Use_Texture = 1;
  bg.Texture = dir.path().toStdString() + "/paper.bmp";  // any letter case finds it
  Bitmap canvas(8, 5, kBitmapFormat);
  DrawBackground(bg, canvas, 8, 5);
  // Tiling starts at the canvas origin: canvas (x, y) takes texel (x % 3, y % 2).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(canvas.pixel(x, y), tex.pixel(x % 3, y % 2)) << x << "," << y;

  // Centred on a 10x9 canvas, the 3x2 texture starts at ((10 - 3) / 2, (9 - 2) / 2) = (3, 3), so
  // it covers x 3..5 and y 3..4 with the fill colour around it.
  bg.Texture_Tiled = 0;
  Bitmap centred(10, 9, kBitmapFormat);
  DrawBackground(bg, centred, 10, 9);
  EXPECT_EQ(centred.pixel(3, 3), tex.pixel(0, 0));
  EXPECT_EQ(centred.pixel(5, 4), tex.pixel(2, 1));
  // 0x00FF00 is green in either byte order, so the fill matches kGreen.
  EXPECT_EQ(centred.pixel(2, 3), kGreen);
  EXPECT_EQ(centred.pixel(6, 4), kGreen);

  // A missing texture falls back to the plain colour without an error.
  bg.Texture = dir.path().toStdString() + "/absent.bmp";
  DrawBackground(bg, centred, 10, 9);
  EXPECT_EQ(centred.pixel(3, 3), kGreen);

  QFile junk(dir.path() + "/junk.bmp");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a bitmap file");
  junk.close();
  bg.Texture = dir.path().toStdString() + "/junk.bmp";
  // A file that exists but is not a bitmap throws instead.
  EXPECT_THROW(DrawBackground(bg, centred, 10, 9), std::exception);
}

TEST(SlideTile, LabelsAreShortenedWithAnEllipsis) {
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  // Text that fits comes back unchanged; longer text becomes a prefix of itself plus three dots,
  // no wider than the limit.
  EXPECT_EQ(FitLabel(f, "a.jpg", 200), "a.jpg");
  const QString fitted = FitLabel(f, "a_very_long_picture_name.jpeg", 60);
  EXPECT_TRUE(fitted.endsWith("..."));
  EXPECT_TRUE(QString("a_very_long_picture_name.jpeg").startsWith(fitted.chopped(3)));
  EXPECT_LE(QFontMetrics(f).horizontalAdvance(fitted), 60);
}

TEST_F(ComposeTest, SpacerTileIsHatchedAndNumbered) {
  TSlide &s = AddSlide(0, 0, 10, 10, false);
  // An empty file name together with Spacer makes the tile draw the hatched spacer thumbnail.
  s.FileName.clear();
  s.Spacer = 1;
  QImage canvas(100, 110, QImage::Format_RGB32);
  canvas.fill(0xffc0c0c0u);
  QPainter p(&canvas);
  p.setBrush(QColor(0xc0, 0xc0, 0xc0));
  DrawSlideTile(p, s, 0, show.StyleSheet, false, IntRect{0, 0, 100, 110});
  // The painter must end before the canvas pixels are read.
  p.end();
  // Thumbnail rectangle: x = (100 - 60) / 2, y = (60 - 60 + 10) / 2.
  int black = 0, white = 0;
  // The pattern is anchored at the thumbnail's top-left corner (20, 5); a pixel scores when it is
  // black on a pattern bit or white elsewhere, so a total of 3600 means all 60x60 pixels match.
  for (int y = 5; y < 65; ++y)
    for (int x = 20; x < 80; ++x) {
      const bool line = HatchRow(HatchStyle::BDiagonal, y - 5) & (0x80 >> ((x - 20) & 7));
      (line ? black : white) += canvas.pixel(x, y) == (line ? 0xff000000u : kWhite);
    }
  EXPECT_EQ(black + white, 60 * 60);
}

}  // namespace
}  // namespace vistrola
