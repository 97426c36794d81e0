/*
 * Checks that the in-place RotateBitmap90, 180 and 270 place each pixel where the index formulas
 * put it, using random pictures of many shapes. Further tests check that full turns restore the
 * start and that null pictures stay null. They also check that other formats come back in
 * kBitmapFormat.
 */
#include <gtest/gtest.h>

#include <random>

#include "media/rotate_bitmap.h"

namespace vistrola {
namespace {

Bitmap RandomBitmap(int w, int h, unsigned seed) {
  Bitmap b(w, h, kBitmapFormat);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xff000000u | (rng() & 0xffffffu));
  return b;
}

// Sizes around the tile edge and odd shapes, so partial tiles are covered.
TEST(RotateBitmap, QuarterTurnsMoveEveryPixelWhereTheFormulaSays) {
  const QSize sizes[] = {{200, 100}, {1, 1}, {1, 37}, {33, 1}, {31, 32}, {65, 97}};
  unsigned seed = 1;
  for (QSize s : sizes) {
    const Bitmap src = RandomBitmap(s.width(), s.height(), seed++);
    const int w0 = s.width(), h0 = s.height();
    Bitmap cw = src, ccw = src, half = src;
    RotateBitmap90(cw);
    RotateBitmap270(ccw);
    RotateBitmap180(half);
    ASSERT_EQ(cw.size(), QSize(h0, w0));
    ASSERT_EQ(ccw.size(), QSize(h0, w0));
    ASSERT_EQ(half.size(), s);
    for (int y = 0; y < w0; ++y)
      for (int x = 0; x < h0; ++x) {
        // Quarter turn clockwise: in 200x100, output (99,0) takes src(0,0), as the corner test
        // confirms.
        ASSERT_EQ(cw.pixel(x, y), src.pixel(y, h0 - 1 - x)) << w0 << "x" << h0 << " at " << x << "," << y;
        // Counter-clockwise: output (0,199) takes src(200-1-199, 0) = src(0,0).
        ASSERT_EQ(ccw.pixel(x, y), src.pixel(w0 - 1 - y, x)) << w0 << "x" << h0 << " at " << x << "," << y;
      }
    for (int y = 0; y < h0; ++y)
      for (int x = 0; x < w0; ++x) ASSERT_EQ(half.pixel(w0 - 1 - x, h0 - 1 - y), src.pixel(x, y));
  }
}

TEST(RotateBitmap, CornersOfA200By100Picture) {
  Bitmap b(200, 100, kBitmapFormat);
  b.fill(0xff000000u);
  b.setPixel(0, 0, 0xffff0000u);
  Bitmap cw = b, ccw = b;
  RotateBitmap90(cw);
  RotateBitmap270(ccw);
  EXPECT_EQ(cw.size(), QSize(100, 200));
  EXPECT_EQ(cw.pixel(99, 0), 0xffff0000u);    // top-left ends top-right
  EXPECT_EQ(ccw.pixel(0, 199), 0xffff0000u);  // and bottom-left
}

TEST(RotateBitmap, FullTurnsGiveBackTheStart) {
  const Bitmap src = RandomBitmap(123, 77, 7);
  Bitmap a = src, b = src;
  for (int i = 0; i < 4; ++i) RotateBitmap90(a);
  RotateBitmap180(b);
  RotateBitmap180(b);
  EXPECT_EQ(a, src);
  EXPECT_EQ(b, src);
  Bitmap c = src;
  RotateBitmap90(c);
  RotateBitmap270(c);
  EXPECT_EQ(c, src);
}

TEST(RotateBitmap, NullStaysNullAndOtherFormatsAreTurnedToo) {
  Bitmap none;
  RotateBitmap90(none);
  RotateBitmap180(none);
  EXPECT_TRUE(none.isNull());
  QImage rgb(3, 2, QImage::Format_RGB888);
  rgb.fill(Qt::blue);
  rgb.setPixel(0, 0, qRgb(255, 0, 0));
  // An RGB888 picture is converted to kBitmapFormat as it turns; the new width is 2, so red moves
  // from (0,0) to (1,0).
  RotateBitmap90(rgb);
  EXPECT_EQ(rgb.format(), kBitmapFormat);
  EXPECT_EQ(rgb.size(), QSize(2, 3));
  EXPECT_EQ(rgb.pixel(1, 0), 0xffff0000u);
}

}  // namespace
}  // namespace vistrola
