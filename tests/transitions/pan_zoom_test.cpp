// The pan effect's rectangles and clip, and the zoom effect's set-up.
#include <gtest/gtest.h>

#include <vector>

#include "effect_test_support.h"
#include "transitions/effect_catalogue.h"
#include "transitions/pan_effect.h"
#include "transitions/zoom_effect.h"

namespace vistrola {
namespace {

using namespace testing_support;
using Edges = TPanTransition::Edges;

// Runs a pan off screen and records its state after Initialize and after
// each frame.
struct PanRun {
  std::vector<Edges> bands, sources;
  std::vector<int> offsets;
  std::vector<Bitmap> frames;
  Bitmap last;
  int frameCount = 0;
};

PanRun RunPan(TPanTransition &pan, const Bitmap &a, const Bitmap &b) {
  PanRun r;
  r.frameCount = RenderOffscreen(pan, a, b, 0, [&](const Bitmap &f, void *) {
    r.frames.push_back(f.copy());
    r.bands.push_back(pan.BandRect());
    r.sources.push_back(pan.SourceRect());
    r.offsets.push_back(pan.StripOffset());
  }, &r.last);
  // The moving frames only: the final one is the framework's copy of the new
  // picture (checked through r.last).
  if (!r.frames.empty()) {
    r.frames.pop_back();
    r.bands.pop_back();
    r.sources.pop_back();
    r.offsets.pop_back();
  }
  return r;
}

class Pan : public ::testing::Test {
 protected:
  static constexpr int W = 12, H = 8, PW = 20, PH = 14;
  Bitmap a = Solid(W, H, qRgb(9, 9, 9));
  Bitmap big = Textured(PW, PH, 3);
};

TEST_F(Pan, StyleZeroRectanglesForEveryDirection) {
  struct Case {
    TTEEffectDirection d;
    bool reversed;
    Edges band0, src0;  // after the first frame of one unit
    int units;
  } cases[] = {
      {tedRight, false, {0, 0, 2, H}, {PW - 1, 0, PW, H}, PW},
      {tedDown, false, {0, 0, W, 2}, {0, PH - 1, W, PH}, PH},
      {tedUp, false, {0, H - 1, W, H}, {0, 0, W, 2}, PH},
      {tedLeft, false, {W - 1, 0, W, H}, {0, 0, 2, H}, PW},
      {tedRight, true, {W - 1, 0, W, H}, {0, 0, 2, H}, PW},  // reversed: runs as tedLeft
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(DirectionName(c.d));
    TPanTransition pan(&big);
    pan.SetDirection(c.d);
    pan.SetReversed(c.reversed);
    PanRun r = RunPan(pan, a, Textured(W, H));
    ASSERT_EQ(r.frameCount, c.units) << "units are the pan picture's length";
    EXPECT_EQ(r.bands[0], c.band0);
    EXPECT_EQ(r.sources[0], c.src0);
    // Every frame moves the leading edges by one unit.
    const Edges &lb = r.bands.back(), &ls = r.sources.back();
    const int n = c.units - 1;
    switch (pan.EffectiveDirection()) {
      case tedRight: EXPECT_EQ(lb, (Edges{0, 0, 1 + n, H})); EXPECT_EQ(ls.left, PW - n); break;
      case tedDown: EXPECT_EQ(lb, (Edges{0, 0, W, 1 + n})); EXPECT_EQ(ls.top, PH - n); break;
      case tedUp: EXPECT_EQ(lb, (Edges{0, H - n, W, H})); EXPECT_EQ(ls.bottom, 1 + n); break;
      default: EXPECT_EQ(lb, (Edges{W - n, 0, W, H})); EXPECT_EQ(ls.right, 1 + n); break;
    }
  }
}

TEST_F(Pan, StyleZeroDrawsThePictureIntoTheBand) {
  TPanTransition pan(&big);
  pan.SetDirection(tedLeft);
  PanRun r = RunPan(pan, a, Textured(W, H));
  // After three units the band is the rightmost three columns and shows
  // the pan picture's first three columns; the rest is still the old picture.
  const Bitmap &f = r.frames[2];
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(f.pixel(x, y), x >= W - 3 ? big.pixel(x - (W - 3), y) : a.pixel(x, y)) << x << "," << y;
}

TEST_F(Pan, StyleOneScrollsAStripOfOldAndNew) {
  struct Case {
    TTEEffectDirection d;
    QSize strip;
    int start;
  } cases[] = {
      {tedRight, {PW + W, H}, PW}, {tedDown, {W, PH + H}, PH}, {tedUp, {W, PH + H}, 0}, {tedLeft, {PW + W, H}, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(DirectionName(c.d));
    TPanTransition pan(&big);
    pan.Style = 1;
    pan.SetDirection(c.d);
    PanRun r = RunPan(pan, a, Textured(W, H));
    EXPECT_EQ(pan.StripPicture().size(), c.strip);
    const int sign = c.d == tedRight || c.d == tedDown ? -1 : 1;
    for (size_t k = 0; k < r.offsets.size(); ++k) EXPECT_EQ(r.offsets[k], c.start + sign * int(k + 1));
    // The strip holds the old picture and the pan picture side by side.
    const QImage &s = pan.StripPicture();
    if (c.d == tedLeft) {
      EXPECT_EQ(s.pixel(0, 0), a.pixel(0, 0));
      EXPECT_EQ(s.pixel(W + 5, 3), big.pixel(5, 3));
      // Frame k shows the strip from offset k + 1.
      EXPECT_EQ(r.frames[4].pixel(0, 2), s.pixel(5, 2));
    }
    if (c.d == tedDown) {
      EXPECT_EQ(s.pixel(3, 4), big.pixel(3, 4));
      EXPECT_EQ(s.pixel(3, PH + 1), a.pixel(3, 1));
    }
  }
}

TEST_F(Pan, TheViewRectangleClipsEveryFrame) {
  for (int style : {0, 1}) {
    TPanTransition pan(&big);
    pan.Style = uint8_t(style);
    pan.SetViewRect(2, 1, 9, 6);
    PanRun r = RunPan(pan, a, Textured(W, H));
    for (const Bitmap &f : r.frames)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (x < 2 || x >= 9 || y < 1 || y >= 6) {
            ASSERT_EQ(f.pixel(x, y), a.pixel(x, y)) << x << "," << y;
          }
    EXPECT_NE(r.frames[r.frames.size() / 2], a) << "inside the view something moved";
  }
}

TEST_F(Pan, OtherStylesLeaveTheFramesAloneAndEndOnTheNewPicture) {
  TPanTransition pan(&big);
  pan.Style = 2;
  const Bitmap b = Textured(W, H);
  PanRun r = RunPan(pan, a, b);
  for (const Bitmap &f : r.frames) EXPECT_EQ(f, a);
  EXPECT_EQ(r.last, b);
}

TEST_F(Pan, APictureTheSizeOfTheAreaSlidesInOrPushes) {
  const Bitmap b = Textured(W, H);
  TPanTransition slide(&b), push(&b);
  slide.SetDirection(tedDown);
  push.SetDirection(tedDown);
  push.Style = 1;
  PanRun s = RunPan(slide, a, b), p = RunPan(push, a, b);
  // After k units: rows [0, k] (slide's band starts one row deep) or [0, k)
  // show the bottom of the new picture; below, the old picture, still or pushed.
  const int k = 3;
  for (int y = 0; y < H; ++y) {
    EXPECT_EQ(p.frames[k - 1].pixel(4, y), y < k ? b.pixel(4, H - k + y) : a.pixel(4, y - k));
    if (y >= k + 1) {
      EXPECT_EQ(s.frames[k - 1].pixel(4, y), a.pixel(4, y));
    }
    if (y < k) {
      EXPECT_EQ(s.frames[k - 1].pixel(4, y), b.pixel(4, H - k + y));
    }
  }
}

TEST_F(Pan, WithoutAPictureTheRunFails) {
  TPanTransition pan(nullptr);
  EXPECT_THROW(RenderOffscreen(pan, a, a, 0, {}), TransitionError);
  EXPECT_FALSE(pan.Prepared());
}

TEST(Zoom, ErrorsWithoutPictureOrRectangle) {
  TZoomTransition z;
  try {
    z.SourceRects();
    FAIL();
  } catch (const TransitionError &e) {
    EXPECT_STREQ(e.what(), "Bitmap to be zoomed not provided for Zoom transition.");
  }
  Bitmap pic = Textured(40, 20);
  z.SetZoomPicture(&pic);
  try {
    z.SourceRects();
    FAIL();
  } catch (const TransitionError &e) {
    EXPECT_STREQ(e.what(), "ZoomRectangle must be provided for Zoom transition.");
  }
  z.SetZoomRect(0, 0, 0, 10);
  EXPECT_THROW(z.SourceRects(), TransitionError);
}

TEST(Zoom, SourceRectanglesGrowOnTheFartherSideUntilTheWholePicture) {
  Bitmap pic = Textured(40, 20);
  TZoomTransition z;
  z.SetZoomPicture(&pic);
  z.SetZoomRect(0, 0, 40, 20);
  z.SetZoomSource(10, 4, 2);  // 10 x 5 at (4, 2): 4 from the left, 26 from the right
  const std::vector<QRect> r = z.SourceRects();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r.front(), QRect(4, 2, 10, 5));
  EXPECT_EQ(r[1], QRect(4, 2, 11, 6)) << "the right side is farther: it grows";
  EXPECT_EQ(r.back(), QRect(0, 0, 40, 20));
  // Once both sides are 4 from their edges they grow together.
  int both = 0;
  for (size_t i = 1; i < r.size(); ++i) {
    const int grew = r[i].width() - r[i - 1].width();
    EXPECT_TRUE(grew == 1 || grew == 2);
    both += grew == 2;
    EXPECT_EQ(r[i].height(), (r[i].width() * 20 + 20) / 40) << "height follows the aspect";
    EXPECT_TRUE(QRect(0, 0, 40, 20).contains(r[i]));
  }
  EXPECT_EQ(both, 4);
  EXPECT_EQ(r.size(), size_t(1 + 22 + 4));  // 22 single steps right, then 4 double steps
}

TEST(Zoom, FramesZoomOutInsideTheRectangleAndSkipTheRegion) {
  const Bitmap a = Solid(24, 16, qRgb(1, 2, 3)), pic = Textured(24, 16);
  TZoomTransition z;
  z.SetZoomPicture(&pic);
  z.SetZoomRect(4, 4, 20, 12);
  z.SetZoomSource(6, 9, 5);
  QRegion keep(QRect(4, 4, 3, 3));
  z.SetRegion(&keep);
  std::vector<Bitmap> frames;
  Bitmap last;
  RenderOffscreen(z, a, Textured(24, 16, 9), 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); }, &last);
  ASSERT_GT(frames.size(), 3u);
  for (const Bitmap &f : frames)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x)
        if (!QRect(4, 4, 16, 8).contains(x, y) || keep.contains(QPoint(x, y))) {
          ASSERT_EQ(f.pixel(x, y), a.pixel(x, y));
        }
  // The end: the whole picture stretched into the rectangle, around the region.
  EXPECT_EQ(last.pixel(19, 11), pic.pixel(23, 15));
  EXPECT_EQ(last.pixel(4, 8), pic.pixel(0, 9));
  EXPECT_EQ(last.pixel(5, 5), a.pixel(5, 5));
}

}  // namespace
}  // namespace vistrola
