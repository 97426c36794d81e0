// Pattern (mask) effects: style rules, reversed counterparts, distinct
// patterns, units, smoothing, and the bitmap mask.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "effect_test_support.h"
#include "transitions/effect_catalogue.h"
#include "transitions/masked_effects.h"

namespace vistrola {
namespace {

using namespace testing_support;

TEST(MaskStyles, SettingStyleAndSubStyle) {
  // A new effect starts at style 1, substyle 1.
  TCircleTransition c;
  EXPECT_EQ(c.Style(), 1);
  EXPECT_EQ(c.SubStyle(), 1);
  c.SetSubStyle(2);
  c.SetStyle(4);  // only 3 exist
  // Setting a style that does not exist is ignored, and the substyle chosen earlier is kept.
  EXPECT_EQ(c.Style(), 1);
  EXPECT_EQ(c.SubStyle(), 2);
  c.SetSubStyle(3);  // style 1 has 2
  // A substyle beyond the current style's count is ignored: style 1 has only 2.
  EXPECT_EQ(c.SubStyle(), 2);
  c.SetStyle(2);
  EXPECT_EQ(c.SubStyle(), 1) << "a new style starts at substyle 1";
  c.SetSubStyle(8);
  EXPECT_EQ(c.SubStyle(), 8);
  c.SetStyle(0);
  // Style 0 forces the substyle to 0 and ignores later SetSubStyle calls.
  EXPECT_EQ(c.SubStyle(), 0);
  c.SetSubStyle(1);
  EXPECT_EQ(c.SubStyle(), 0) << "style 0 has no substyles";
  EXPECT_EQ(c.SubStyleCount(0), 0);
  EXPECT_EQ(c.SubStyleCount(9), 1);
}

TEST(MaskStyles, RandomStyleAndSubStyleAreDrawnOnceAndKept) {
  std::set<std::pair<int, int>> seen;
  // With 40 seeds the drawn style must stay in 1..7 and the substyle within that style's count.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    TRadialTransition r;
    r.SetRandomSeed(seed);
    r.SetStyle(0);
    const int s = r.StyleInUse(), sub = r.SubStyleInUse();
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 7);
    EXPECT_GE(sub, 1);
    EXPECT_LE(sub, r.SubStyleCount(s));
    const Bitmap a = Solid(16, 12, qRgb(0, 0, 0)), b = Textured(16, 12);
    RenderOffscreen(r, a, b, 0, {});
    // The drawn pair is not drawn again by the run, unlike the fuse effect's style 0, which is
    // redrawn every run.
    EXPECT_EQ(r.StyleInUse(), s) << "kept for the effect's life";
    EXPECT_EQ(r.SubStyleInUse(), sub);
    seen.insert({s, sub});
  }
  EXPECT_GT(seen.size(), 10u);
  // A row with a style and substyle 0 draws only the substyle.
  TBlockTransition b;
  b.SetStyle(2);
  b.SetSubStyle(0);
  EXPECT_EQ(b.StyleInUse(), 2);
  const int sub = b.SubStyleInUse();
  EXPECT_TRUE(sub >= 1 && sub <= 8);
}

TEST(MaskStyles, ReversedCounterparts) {
  struct Case {
    std::string cls;
    int style;
    std::vector<std::pair<int, int>> pairs;  // sub -> reversed sub
  } cases[] = {
      {"TBlockTransition", 2, {{1, 2}, {2, 1}, {3, 4}, {5, 6}, {8, 7}}},
      {"TBlockTransition", 3, {{1, 2}, {4, 3}}},
      {"TBlockTransition", 1, {{1, 1}}},
      {"TCircleTransition", 1, {{1, 2}, {2, 1}}},
      {"TCircleTransition", 3, {{1, 5}, {4, 8}, {6, 2}}},
      {"TDiagonalTransition", 1, {{1, 2}, {3, 4}}},
      {"TDiagonalTransition", 2, {{1, 3}, {2, 4}, {4, 2}}},
      {"TInterlacedTransition", 1, {{1, 1}, {2, 2}, {3, 4}, {9, 10}, {10, 9}}},
      {"TInterlacedTransition", 2, {{1, 1}}},
      {"TRadialTransition", 5, {{1, 9}, {16, 8}}},
      {"TRadialTransition", 4, {{2, 6}}},
  };
  for (const Case &c : cases)
    for (auto [sub, rev] : c.pairs) {
      SCOPED_TRACE(c.cls + " " + std::to_string(c.style) + "/" + std::to_string(sub));
      auto e = FindEffectClass(c.cls)->make(nullptr);
      // A cast to a reference throws std::bad_cast if the named class is not a TMaskedTransition.
      auto &m = dynamic_cast<TMaskedTransition &>(*e);
      m.SetStyle(c.style);
      m.SetSubStyle(sub);
      EXPECT_EQ(m.SubStyleInUse(), sub);
      m.SetReversed(true);
      EXPECT_EQ(m.SubStyleInUse(), rev);
    }
}

// All frames of a run, and the one half way through.
struct Frames {
  QByteArray all;
  Bitmap mid;
};
Frames RunAll(TTransitionEffect &e, const Bitmap &a, const Bitmap &b) {
  std::vector<Bitmap> frames;
  RenderOffscreen(e, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
  Frames out;
  // The raw bytes of every frame are joined, so two runs compare equal only if every frame of both
  // matches byte for byte.
  for (const Bitmap &f : frames) out.all.append(reinterpret_cast<const char *>(f.constBits()), f.sizeInBytes());
  out.mid = frames[frames.size() / 2];
  return out;
}

TEST(MaskStyles, EveryStyleAndSubStyleDrawsItsOwnPattern) {
  const Bitmap a = Solid(48, 32, qRgb(0, 0, 0)), b = Solid(48, 32, qRgb(255, 255, 255));
  const std::pair<const char *, std::vector<int>> classes[] = {
      {"TBlockTransition", {1, 8, 4, 4}}, {"TCircleTransition", {2, 8, 8}},   {"TDiagonalTransition", {4, 4}},
      {"TRadialTransition", {8, 8, 8, 8, 16, 8, 16}}, {"TInterlacedTransition", {10, 1}},
  };
  for (auto &[cls, subs] : classes) {
    std::map<QByteArray, std::string> seen;
    for (size_t st = 1; st <= subs.size(); ++st)
      for (int sub = 1; sub <= subs[st - 1]; ++sub) {
        auto e = FindEffectClass(cls)->make(nullptr);
        auto &m = dynamic_cast<TMaskedTransition &>(*e);
        // Blocks are set to 8 by 8 so the 48 by 32 picture holds a grid of them. A block larger
        // than the picture gives a one-unit run with nothing in between.
        if (auto *blk = dynamic_cast<TBlockTransition *>(&m)) blk->BlockWidth = blk->BlockHeight = 8;
        m.SetStyle(int(st));
        m.SetSubStyle(sub);
        const Frames run = RunAll(m, a, b);
        const Bitmap &mid = run.mid;
        // Hard masks: every pixel is old or new, and some of each.
        int news = 0;
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 48; ++x) {
            const QRgb p = mid.pixel(x, y);
            // Without smoothing the masks are hard, so no pixel may be a mix of the two colours.
            ASSERT_TRUE(p == a.pixel(0, 0) || p == b.pixel(0, 0));
            news += p == b.pixel(0, 0);
          }
        const std::string name = std::string(cls) + " " + std::to_string(st) + "/" + std::to_string(sub);
        EXPECT_GT(news, 0) << name;
        EXPECT_LT(news, 48 * 32) << name;
        // emplace fails when the same frame bytes were seen before, and it->second then names the
        // substyle that drew them first.
        auto [it, fresh] = seen.emplace(run.all, name);
        EXPECT_TRUE(fresh) << name << " draws the same as " << it->second;
      }
  }
}

TEST(MaskUnits, BlocksCountUnitsAndDualHalvesThem) {
  const Bitmap a = Solid(40, 30, qRgb(0, 0, 0)), b = Textured(40, 30);
  struct Case {
    int bw, bh, cols, rows;
    bool dual;
    int frames;
  } cases[] = {
      {10, 10, 0, 0, false, 12}, {10, 10, 0, 0, true, 6}, {8, 8, 0, 0, false, 20},
      {10, 10, 4, 5, false, 20}, {50, 50, 0, 0, false, 1},
  };
  for (const Case &c : cases) {
    TBlockTransition t;
    t.BlockWidth = c.bw, t.BlockHeight = c.bh, t.Cols = c.cols, t.Rows = c.rows, t.Dual = c.dual;
    t.SetStyle(2);
    EXPECT_EQ(RenderOffscreen(t, a, b, 0, {}), c.frames);
  }
}

TEST(MaskSmoothing, GreyMasksAddFadeUnitsAndMixPixels) {
  const Bitmap a = Solid(32, 24, qRgb(0, 0, 0)), b = Solid(32, 24, qRgb(255, 255, 255));
  TDiagonalTransition hard, soft;
  soft.SmoothingLevel = 2;
  const int hardFrames = RenderOffscreen(hard, a, b, 0, {});
  std::vector<Bitmap> frames;
  const int softFrames = RenderOffscreen(soft, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
  // Smoothing adds fade units on top of the hard run: 255 / SmoothingLevelCount(2) − 1 of them.
  EXPECT_EQ(softFrames, hardFrames + 255 / SmoothingLevelCount(2) - 1);
  std::set<int> greys;
  // Frame 20 is inside the soft run, so one row across a diagonal edge should hold several grey
  // levels.
  for (int x = 0; x < 32; ++x) greys.insert(qRed(frames[20].pixel(x, 0)));
  EXPECT_GT(greys.size(), 3u) << "edges pass through grey levels";
  EXPECT_FALSE(soft.Player().Grey().Width() == 0);

  // Smoothing works in 32 bits whatever the display, but not on a palette
  // display or without MMX.
  soft.SetDisplay({PixelFormat::pf16bit, true});
  EXPECT_EQ(soft.WorkPixelFormat(), PixelFormat::pf32bit);
  soft.SetDisplay({PixelFormat::pf8bit, true});
  EXPECT_FALSE(soft.Smoothing());
  EXPECT_EQ(soft.WorkPixelFormat(), PixelFormat::pf8bit);
  soft.SetDisplay({PixelFormat::pf24bit, false});
  EXPECT_FALSE(soft.Smoothing());
  // Higher levels fade over more units.
  EXPECT_LT(SmoothingFadeUnits(1), SmoothingFadeUnits(2));
  EXPECT_LT(SmoothingFadeUnits(4), SmoothingFadeUnits(9));
}

TEST(MaskSmoothing, MaskPaddingFollowsTheMaskKind) {
  const Bitmap a = Solid(37, 5, qRgb(0, 0, 0)), b = Textured(37, 5);
  TCircleTransition hard, soft;
  soft.SmoothingLevel = 1;
  RenderOffscreen(hard, a, b, 0, {});
  RenderOffscreen(soft, a, b, 0, {});
  // On a 37-pixel-wide picture the bit mask pads each row to whole 32-bit words (two words, 64
  // bits), while the grey mask's stride rounds up to 40.
  EXPECT_EQ(hard.Player().Mask().WordsPerRow() * 32, 64);
  EXPECT_EQ(soft.Player().Grey().Stride(), 40);
}

TEST(BmpMask, RefusesMasksThatAreNotEightBitAndEmptyOnes) {
  TBmpMaskTransition m;
  try {
    // A mask in a 32-bit format is refused before it is stored, with a TransitionError naming the
    // bit depth.
    m.SetMask(QImage(4, 4, QImage::Format_RGB32));
    FAIL();
  } catch (const TransitionError &e) {
    EXPECT_STREQ(e.what(), "Transition mask should have 8 bits per pixel");
  }
  try {
    // A null QImage is refused with its own message.
    m.SetMask(QImage());
    FAIL();
  } catch (const TransitionError &e) {
    EXPECT_STREQ(e.what(), "Transition mask is empty");
  }
  const Bitmap a = Solid(8, 8, qRgb(0, 0, 0)), b = Textured(8, 8);
  // Rendering before any mask has been set throws rather than drawing.
  EXPECT_THROW(RenderOffscreen(m, a, b, 0, {}), TransitionError) << "a run without a mask";
}

TEST(BmpMask, DarkerMaskPixelsChangeFirst) {
  QImage mask(2, 1, QImage::Format_Grayscale8);
  // The 2 by 1 mask spans the 8 by 4 picture: its left value, 10, governs x = 0 and its right
  // value, 200, governs x = 7.
  mask.scanLine(0)[0] = 10;
  mask.scanLine(0)[1] = 200;
  const Bitmap a = Solid(8, 4, qRgb(0, 0, 0)), b = Solid(8, 4, qRgb(255, 255, 255));
  for (bool reversed : {false, true}) {
    TBmpMaskTransition m;
    m.SetMask(mask);
    m.SetReversed(reversed);
    std::vector<Bitmap> frames;
    RenderOffscreen(m, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
    // One frame for each of the 256 mask levels.
    ASSERT_EQ(frames.size(), 256u);
    const Bitmap &mid = frames[100];  // level 100 reached
    // At level 100 the pixel under mask value 10 has changed and the one under 200 has not.
    // Reversed, the order flips and lighter mask values go first.
    EXPECT_EQ(mid.pixel(0, 1), reversed ? a.pixel(0, 0) : b.pixel(0, 0));
    EXPECT_EQ(mid.pixel(7, 1), reversed ? b.pixel(0, 0) : a.pixel(0, 0));
  }
}

}  // namespace
}  // namespace vistrola
