// Pixel routines: every fast routine, in every build the processor runs
// (baseline and AVX2), against its slow reference on seeded random input,
// plus the exact values the cross-fade is defined by.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gfx/blend.h"
#include "gfx/blit.h"
#include "gfx/mask.h"
#include "gfx/pattern_rop.h"
#include "gfx/pixel_format.h"
#include "gfx/simd_level.h"

namespace vistrola {

// Google Test looks up PrintTo in the parameter type's namespace, so parameter values and failure
// messages show the level's name instead of the enum's raw bytes.
void PrintTo(SimdLevel level, std::ostream *os) { *os << SimdLevelName(level); }

namespace {

// Overwrites every byte of each scanline, padding past the last pixel included, with one generator
// draw each, so the picture depends only on the generator's state and on how many draws came
// before.
QImage RandomPicture(QSize size, PixelFormat f, std::mt19937 &rng) {
  QImage img = NewPicture(size, f);
  for (int y = 0; y < img.height(); ++y) {
    uchar *p = img.scanLine(y);
    for (qsizetype i = 0; i < img.bytesPerLine(); ++i) p[i] = uint8_t(rng());
  }
  // The clearing has to follow the byte fill, because that fill may set bit 15 of any 16-bit pixel
  // word.
  if (f == PixelFormat::pf15bit)  // the unused top bit stays clear
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) reinterpret_cast<uint16_t *>(img.scanLine(y))[x] &= 0x7fff;
  return img;
}

// One generator draw per byte, cut to its low 8 bits; with the same seed and order of calls, every
// run gets the same input.
std::vector<uint8_t> RandomBytes(size_t n, std::mt19937 &rng) {
  std::vector<uint8_t> v(n);
  for (auto &b : v) b = uint8_t(rng());
  return v;
}

// Parameterised over the builds of the pixel loops; a build the processor
// cannot run is skipped, and says so.
class EveryBuild : public ::testing::TestWithParam<SimdLevel> {
 protected:
  // Skipping here stops the test body before it runs, so a build the processor lacks is reported
  // as skipped instead of executing its loops.
  void SetUp() override {
    if (!SimdLevelAvailable(GetParam())) GTEST_SKIP() << "the processor has no " << SimdLevelName(GetParam());
  }
};

using BlendBuild = EveryBuild;
using MaskBuild = EveryBuild;

// Runs all 257 levels from 0 to 256 inclusive through the chosen build and the reference, then
// blends in place with the destination aliasing the old frame and then the new frame.
TEST_P(BlendBuild, FastBytesMatchTheReferenceAtEveryLevel) {
  std::mt19937 rng(1);
  // Odd length so the vector loops have a tail.
  const size_t n = 4099;
  // Both buffers come from one generator in turn, so o takes the first 4099 draws and w the next
  // 4099, and the two differ.
  auto o = RandomBytes(n, rng), w = RandomBytes(n, rng);
  // Extremes where the difference is largest.
  o[0] = 0, w[0] = 255, o[1] = 255, w[1] = 0;
  for (int level = 0; level <= 256; ++level) {
    std::vector<uint8_t> fast(n), ref(n);
    BlendBytes(GetParam(), fast.data(), o.data(), w.data(), n, level);
    BlendBytesReference(ref.data(), o.data(), w.data(), n, level);
    ASSERT_EQ(fast, ref) << "level " << level;
  }
  // In place over either input, as the palette-free effects use it.
  for (int level : {3, 200}) {
    // onOld starts as a copy of o and onNew as a copy of w, so each in-place call reads an input
    // through the same pointer it writes.
    std::vector<uint8_t> ref(n), onOld(o), onNew(w);
    BlendBytesReference(ref.data(), o.data(), w.data(), n, level);
    BlendBytes(GetParam(), onOld.data(), onOld.data(), w.data(), n, level);
    BlendBytes(GetParam(), onNew.data(), o.data(), onNew.data(), n, level);
    EXPECT_EQ(onOld, ref);
    EXPECT_EQ(onNew, ref);
  }
}

TEST_P(BlendBuild, WholeFramesMatchTheReference) {
  std::mt19937 rng(9);
  // 2^21 + 37 gives 2,097,189 bytes.
  const size_t n = (size_t(1) << 21) + 37;  // beyond the streaming threshold, odd tail
  auto o = RandomBytes(n, rng), w = RandomBytes(n, rng);
  for (int level : {1, 77, 128, 254}) {
    // fast has 5 spare bytes, so the destination starts 5 bytes past the vector's start.
    std::vector<uint8_t> fast(n + 5), ref(n);
    BlendBytes(GetParam(), fast.data() + 5, o.data(), w.data(), n, level);  // unaligned destination
    BlendBytesReference(ref.data(), o.data(), w.data(), n, level);
    // Only the n bytes from offset 5 are compared; the 5 leading bytes are never checked.
    ASSERT_TRUE(std::equal(ref.begin(), ref.end(), fast.begin() + 5)) << "level " << level;
  }
}

// Uses the overload with no build argument and also the reference. Every expected value fits from
// + floor((to − from) × level / 256), rounding toward minus infinity: 255→0 at level 1 is 255 +
// floor(−0.996) = 254, and 101→100 at 255 is 101 − 1 = 100.
TEST(Blend, FormulaValues) {
  struct Case {
    uint8_t from, to;
    int level;
    uint8_t expect;
  } cases[] = {
      {0, 255, 128, 127},  // 0 + floor(127.5)
      {255, 0, 128, 127},  // 255 + floor(-127.5)
      {0, 255, 1, 0},      {255, 0, 1, 254},  {0, 255, 254, 253}, {255, 0, 254, 1},
      {100, 101, 255, 100}, {101, 100, 255, 100}, {10, 200, 0, 10},
  };
  for (const Case &c : cases) {
    uint8_t out = 0;
    BlendBytes(&out, &c.from, &c.to, 1, c.level);
    EXPECT_EQ(out, c.expect) << int(c.from) << "->" << int(c.to) << " at " << c.level;
    BlendBytesReference(&out, &c.from, &c.to, 1, c.level);
    EXPECT_EQ(out, c.expect);
  }
}

// fast is seeded with o, so any pixel a call leaves unwritten still holds o and must still match
// the reference.
TEST_P(BlendBuild, SixteenBitFastMatchesReferenceWithAndWithoutSkipping) {
  std::mt19937 rng(2);
  const size_t n = 1027;
  std::vector<uint16_t> o(n), w(n);
  for (size_t i = 0; i < n; ++i) {
    // When i % 3 is 0 (i = 0, 3, 6, …), w copies o, so one pixel in three is the same in both
    // frames; these are the pixels skipping can act on.
    o[i] = uint16_t(rng()), w[i] = i % 3 ? uint16_t(rng()) : o[i];
  }
  // The 555 inputs are masked copies, because a 15-bit pixel leaves bit 15 clear.
  std::vector<uint16_t> o15(o), w15(w);
  for (auto &v : o15) v &= 0x7fff;
  for (auto &v : w15) v &= 0x7fff;
  for (int level = 0; level <= 32; ++level) {
    for (bool skip : {false, true}) {
      std::vector<uint16_t> fast(o), ref(n);
      Blend565(GetParam(), fast.data(), o.data(), w.data(), n, level, skip);
      // The reference takes no skip flag, and its last argument is true for 565 and false for 555,
      // so both skip settings must give the same output.
      Blend16Reference(ref.data(), o.data(), w.data(), n, level, true);
      ASSERT_EQ(fast, ref) << "565 level " << level;
      std::vector<uint16_t> fast15(o15), ref15(n);
      Blend555(GetParam(), fast15.data(), o15.data(), w15.data(), n, level, skip);
      Blend16Reference(ref15.data(), o15.data(), w15.data(), n, level, false);
      ASSERT_EQ(fast15, ref15) << "555 level " << level;
    }
  }
  // Level 16 of 32 is the 8-bit formula's level 128 on each channel.
  uint16_t black = 0, white = 0xffff, out = 0;
  // Black to white at 16 of 32: red gives floor(31 × 16/32) = 15, green floor(63 × 16/32) = 31,
  // and blue 15.
  Blend565(GetParam(), &out, &black, &white, 1, 16, false);
  EXPECT_EQ(out, uint16_t((15 << 11) | (31 << 5) | 15));
}

// The name generator turns each level into a test-name suffix, so SimdLevelName must return a
// string Google Test accepts as a name.
INSTANTIATE_TEST_SUITE_P(Builds, BlendBuild, ::testing::Values(SimdLevel::kBaseline, SimdLevel::kAvx2),
                         [](const auto &info) { return std::string(SimdLevelName(info.param)); });

// The numbers fit 4-byte words. 40 bytes are 10 words, and bytes 0 and 39 fall in words 0 and 9,
// so 8 of 10 words match, giving 80. Three bytes hold no whole word, giving 0.
TEST(Blend, EqualShareCountsWholeWords) {
  std::vector<uint8_t> a(40, 7), b(40, 7);
  b[0] = 1;                                   // word 0 differs
  b[39] = 9;                                  // word 9 differs
  EXPECT_EQ(EqualSharePercent(a.data(), b.data(), 40), 80);
  EXPECT_EQ(EqualSharePercent(a.data(), b.data(), 3), 0);  // no whole word
  EXPECT_EQ(EqualSharePercent(a.data(), a.data(), 41), 100);
}

// Covers five formats, with 20 trials each, all from one generator, so every trial's input depends
// on the draws of the trials before it.
TEST(PatternRop, FastMatchesReferenceAtEveryDepthAndOffset) {
  std::mt19937 rng(3);
  for (PixelFormat f : {PixelFormat::pf32bit, PixelFormat::pf24bit, PixelFormat::pf16bit, PixelFormat::pf15bit,
                        PixelFormat::pf8bit}) {
    for (int trial = 0; trial < 20; ++trial) {
      Pattern8 p;
      for (int i = 0; i < int(rng() % 64); ++i) p.SetBlack(int(rng() % 8), int(rng() % 8));
      // The random cells are drawn before this reset, so they still use up generator output and
      // the later trials stay reproducible.
      if (trial == 0) p = Pattern8();
      if (trial == 1)
        for (int y = 0; y < 8; ++y) p.Line(0, y, 8, y);
      QImage dst = RandomPicture(QSize(37, 19), f, rng), src = RandomPicture(QSize(37, 19), f, rng);
      QImage fast = dst.copy(), ref = dst.copy();
      // The rectangle's origin is 0–8 by 0–4 and its size 5–34 by 3–18, so it can reach past the
      // 37×19 picture (8 + 34 = 42), which tests clipping.
      QRect r(int(rng() % 9), int(rng() % 5), 5 + int(rng() % 30), 3 + int(rng() % 16));
      PatternCopy(fast, src, p, r);
      PatternCopyReference(ref, src, p, r);
      ASSERT_EQ(fast, ref) << PixelFormatName(f) << " trial " << trial;
      // Outside the rectangle nothing changed; inside, black pattern pixels
      // show the source.
      for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
          const bool inside = r.contains(x, y);
          const QImage &want = inside && p.IsBlack(x, y) ? src : dst;
          ASSERT_EQ(fast.pixel(x, y), want.pixel(x, y)) << x << "," << y;
        }
    }
  }
}

// The horizontal line sets all 8 bits of row 2. The vertical line covers y 0 to 2. The diagonal
// from (−2,0) to (6,8) passes through (−2,0), (−1,1), (0,2) up to (5,7), with (6,8) left out; the
// first two points are off the pattern, leaving 6 black.
TEST(PatternRop, LinesLeaveOutTheirEndPoint) {
  Pattern8 p;
  p.Line(0, 2, 8, 2);
  EXPECT_EQ(p.Row(2), 0xff);
  Pattern8 q;
  q.Line(3, 0, 3, 3);
  EXPECT_TRUE(q.IsBlack(3, 0) && q.IsBlack(3, 2));
  EXPECT_FALSE(q.IsBlack(3, 3));
  Pattern8 d;
  d.Line(-2, 0, 6, 8);  // clipped diagonal
  EXPECT_EQ(d.BlackCount(), 6);
  EXPECT_TRUE(d.IsBlack(0, 2) && d.IsBlack(5, 7));
}

// A 70-pixel row needs 3 words, which fits 32-bit words (70/32 rounded up). Density 0 sets
// nothing, 1 about one pixel in five, 2 about half, and 3 every pixel.
TEST(Masks, BitMaskFastMatchesReferenceAtEveryDepth) {
  std::mt19937 rng(4);
  for (PixelFormat f : {PixelFormat::pf32bit, PixelFormat::pf24bit, PixelFormat::pf16bit, PixelFormat::pf8bit}) {
    for (int trial = 0; trial < 20; ++trial) {
      const QSize size(70, 13);
      BitMask m(size.width(), size.height());
      EXPECT_EQ(m.WordsPerRow(), 3);
      const int density = int(rng() % 4);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
          if (density == 3 || (density > 0 && rng() % (density == 1 ? 5 : 2) == 0)) m.Set(x, y);
      // 64 columns are exactly two 32-bit words.
      if (trial == 1) m.SetRect(QRect(0, 0, 64, 13));  // whole words
      QImage work = RandomPicture(size, f, rng), from = RandomPicture(size, f, rng);
      QImage fast = work.copy(), ref = work.copy();
      // The origin is 0–39 by 0–5 and the size 1–70 by 1–13, so the rectangle may run past the
      // 70×13 picture.
      QRect r(int(rng() % 40), int(rng() % 6), int(rng() % 70) + 1, int(rng() % 13) + 1);
      ApplyBitMask(fast, from, m, r);
      ApplyBitMaskReference(ref, from, m, r);
      ASSERT_EQ(fast, ref) << PixelFormatName(f) << " trial " << trial;
    }
  }
}

// Covers 45 columns, with a stride of 48.
TEST_P(MaskBuild, GreyMaskFastMatchesReferenceAndEndsExact) {
  std::mt19937 rng(5);
  // Wider than a vector of every build, with a tail.
  const QSize size(45, 17);
  GreyMask m(size.width(), size.height());
  EXPECT_EQ(m.Stride(), 48);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) m.At(x, y) = uint8_t(rng());
  // Mask 0 and mask 255 must give the old and the new pixel exactly, which is checked after the
  // blend.
  m.At(0, 0) = 0, m.At(1, 0) = 255;
  QImage o = RandomPicture(size, PixelFormat::pf32bit, rng), n = RandomPicture(size, PixelFormat::pf32bit, rng);
  QImage fast = o.copy(), ref = o.copy();
  ApplyGreyMask(GetParam(), fast, o, n, m, QRect(QPoint(0, 0), size));
  ApplyGreyMaskReference(ref, o, n, m, QRect(QPoint(0, 0), size));
  ASSERT_EQ(fast, ref);
  EXPECT_EQ(fast.pixel(0, 0), o.pixel(0, 0));
  EXPECT_EQ(fast.pixel(1, 0), n.pixel(1, 0));
  // A part of the area, starting off a vector boundary.
  QImage partFast = o.copy(), partRef = o.copy();
  // The part covers columns 3 to 39 and rows 2 to 12.
  const QRect part(3, 2, 37, 11);
  ApplyGreyMask(GetParam(), partFast, o, n, m, part);
  ApplyGreyMaskReference(partRef, o, n, m, part);
  EXPECT_EQ(partFast, partRef);
}

INSTANTIATE_TEST_SUITE_P(Builds, MaskBuild, ::testing::Values(SimdLevel::kBaseline, SimdLevel::kAvx2),
                         [](const auto &info) { return std::string(SimdLevelName(info.param)); });

TEST(PixelFormats, RoundTripsAndPalette) {
  std::mt19937 rng(6);
  QImage rgb = RandomPicture(QSize(9, 7), PixelFormat::pf32bit, rng);
  // Alpha is forced to 0xff, so a 24-bit round trip, which stores no alpha, can compare equal to
  // the source.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) rgb.setPixel(x, y, rgb.pixel(x, y) | 0xff000000u);
  EXPECT_EQ(ToBitmap32(ToPixelFormat(rgb, PixelFormat::pf24bit)), rgb);
  EXPECT_EQ(ToBitmap32(ToPixelFormat(rgb, PixelFormat::pf32bit)), rgb);
  // 16 and 15 bits keep the top bits of each channel.
  QImage six = ToPixelFormat(rgb, PixelFormat::pf16bit);
  EXPECT_EQ(six.format(), QImage::Format_RGB16);
  const uint16_t v = reinterpret_cast<const uint16_t *>(six.constScanLine(0))[0];
  // Red sits in bits 11–15 as its top 5 bits, and green in bits 5–10 as its top 6 bits.
  EXPECT_EQ(v >> 11, qRed(rgb.pixel(0, 0)) >> 3);
  EXPECT_EQ((v >> 5) & 63, qGreen(rgb.pixel(0, 0)) >> 2);
  // Palette: pure colours and greys map onto themselves.
  for (QRgb c : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(51, 102, 153)})
    EXPECT_EQ(SystemPalette()[PaletteIndex(c)], c);
  EXPECT_EQ(SystemPalette().size(), 256);
}

TEST(Blits, CopiesAreClippedAndOverlapSafe) {
  QImage img = NewPicture(QSize(8, 8), PixelFormat::pf32bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) img.setPixel(x, y, qRgb(x, y, 0));
  QImage copy = img.copy();
  // Source rows 0–6 land on rows 1–7 of the same image, so the copy must read every row before it
  // overwrites it. copy keeps the original for the check.
  CopyRect(img, QPoint(0, 1), img, QRect(0, 0, 8, 7));  // scroll down by one
  for (int y = 1; y < 8; ++y) EXPECT_EQ(img.pixel(3, y), copy.pixel(3, y - 1));
  QImage dst = NewPicture(QSize(4, 4), PixelFormat::pf32bit);
  dst.fill(0xff000000u);
  // The origin (−2,−2) shifts the 8×8 source by 2 pixels, so destination pixel (0,0) receives
  // source pixel (2,2), and only a 4×4 window lands.
  CopyRect(dst, QPoint(-2, -2), copy, QRect(0, 0, 8, 8));  // reaches outside on every side
  EXPECT_EQ(dst.pixel(0, 0), copy.pixel(2, 2));
  EXPECT_EQ(dst.pixel(3, 3), copy.pixel(5, 5));
  // Stretching the same size is the identity; doubling repeats pixels.
  QImage same = NewPicture(QSize(8, 8), PixelFormat::pf32bit);
  StretchRect(same, same.rect(), copy, copy.rect());
  EXPECT_EQ(same, copy);
  QImage big = NewPicture(QSize(16, 16), PixelFormat::pf32bit);
  StretchRect(big, big.rect(), copy, copy.rect());
  // The scale is 16/8 = 2, so destination (5,9) maps to source (5/2, 9/2) = (2,4).
  EXPECT_EQ(big.pixel(5, 9), copy.pixel(2, 4));
}

}  // namespace
}  // namespace vistrola
