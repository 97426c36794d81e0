// Exact pixels of the fuse patterns and of the cross-fade.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "effect_test_support.h"
#include "gfx/pixel_format.h"
#include "transitions/blend_effect.h"
#include "transitions/effect_catalogue.h"
#include "transitions/fuse_effect.h"

namespace vistrola {
namespace {

using namespace testing_support;

// The pattern after units 1..c of a style, as rows of '#' (black) and '.'.
std::vector<std::string> Drawn(int style, int c) {
  // Drawn builds the cumulative pattern: DrawUnit is called for every unit from 1 up to c in turn,
  // each adding its cells to the same Pattern8, so the result is the state after c steps of a
  // style with U units.
  Pattern8 p;
  const int U = TFuseTransition::UnitsOf(style);
  for (int i = 1; i <= c; ++i) TFuseTransition::DrawUnit(p, style, i, U);
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string r;
    // Each row string reads x = 0 to 7 left to right, and rows are stored top first, so index y of
    // the result is row y.
    for (int x = 0; x < 8; ++x) r += p.IsBlack(x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

// Worked reading: style 2 blackens rows from the top (3 units give 3 rows) and style 3 from the
// bottom. Style 4's first unit is column 0 and style 5's is column 7. Style 6 grows a square from
// the top-left, 3 by 3 after 3 units.
TEST(FusePatterns, RowsColumnsAndSquares) {
  EXPECT_EQ(Drawn(2, 3), (std::vector<std::string>{"########", "########", "########", "........", "........",
                                                   "........", "........", "........"}));
  EXPECT_EQ(Drawn(3, 2), (std::vector<std::string>{"........", "........", "........", "........", "........",
                                                   "........", "########", "########"}));
  EXPECT_EQ(Drawn(4, 1)[5], "#.......");
  EXPECT_EQ(Drawn(5, 1)[0], ".......#");
  EXPECT_EQ(Drawn(6, 3), (std::vector<std::string>{"###.....", "###.....", "###.....", "........", "........",
                                                   "........", "........", "........"}));
  // Style 7 fills the outer square first.
  EXPECT_EQ(Drawn(7, 1), (std::vector<std::string>{".......#", ".......#", ".......#", ".......#", ".......#",
                                                   ".......#", ".......#", "########"}));
}

TEST(FusePatterns, DitherAndSpiralOrders) {
  // Style 1: unit 1 is (4, 4), unit 2 is (0, 0), unit 64 is (2, 5).
  EXPECT_EQ(Drawn(1, 1)[4], "....#...");
  // The dither order puts unit 2 at the top-left corner, far from unit 1 at (4, 4).
  EXPECT_EQ(Drawn(1, 2)[0], "#.......");
  // After 63 of 64 units only the last cell, (2, 5), is still white, which is the '.' at x = 2 of
  // row 5.
  EXPECT_EQ(Drawn(1, 63)[5], "##.#####");
  // Style 8: the spiral starts at (4, 3) and turns down, left, up.
  EXPECT_EQ(Drawn(8, 1)[3], "....#...");
  // Unit 2 sits at (4, 4), one step down from (4, 3). Unit 3 is (3, 4), one step left, and unit 5
  // reaches (3, 2) after turning up.
  EXPECT_EQ(Drawn(8, 2)[4], "....#...");
  EXPECT_EQ(Drawn(8, 3)[4], "...##...");
  EXPECT_EQ(Drawn(8, 5)[2], "...#....");
  // The last unit is (0, 0); style 9 starts there.
  EXPECT_EQ(Drawn(8, 63)[0], ".#######");
  EXPECT_EQ(Drawn(9, 1)[0], "#.......");
  // Every one of the 64 units must be drawn for the pattern to be fully black, so each of these
  // styles has exactly one unit per cell.
  for (int s : {1, 8, 9}) EXPECT_EQ(Drawn(s, 64), std::vector<std::string>(8, "########")) << s;
}

TEST(FusePatterns, DiagonalStripes) {
  // Unit 1 of style 10: lines (-7,0)-(1,8) and (1,0)-(9,8).
  EXPECT_EQ(Drawn(10, 1), (std::vector<std::string>{".#......", "..#.....", "...#....", "....#...", ".....#..",
                                                    "......#.", ".......#", "#......."}));
  EXPECT_EQ(Drawn(12, 1)[0], "#.......");
  EXPECT_EQ(Drawn(12, 1)[1], ".......#");
  // All the row, column, square and stripe styles cover the whole 8 by 8 pattern in 8 units.
  // Styles 8 and 9 are skipped because they take 64.
  for (int s = 2; s <= 13; ++s) {
    if (s == 8 || s == 9) continue;
    EXPECT_EQ(Drawn(s, 8), std::vector<std::string>(8, "########")) << "style " << s;
  }
}

TEST(FuseEffect, StyleRulesReversedPairsAndRandomLifetime) {
  TFuseTransition f;
  // A new effect starts at style 1, and setting 14 is ignored, so the range ends at 13.
  EXPECT_EQ(f.Style(), 1);
  f.SetStyle(14);
  EXPECT_EQ(f.Style(), 1);
  f.SetStyle(3);
  f.SetReversed(true);
  // When reversed, a style is swapped for its partner: 3 runs as 2 and 13 as 12.
  EXPECT_EQ(f.StyleInUse(), 2);
  f.SetStyle(1);
  EXPECT_EQ(f.StyleInUse(), 1) << "style 1 has no partner";
  f.SetStyle(13);
  EXPECT_EQ(f.StyleInUse(), 12);
  f.SetReversed(false);

  // Style 0: drawn once per run, redrawn for the next one.
  TFuseTransition r;
  // A fixed seed makes the random draw repeatable from run to run of the test.
  r.SetRandomSeed(11);
  r.SetStyle(0);
  const int first = r.StyleInUse();
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 13);
  // Asking again without a run returns the same style, so the draw happens once per run, not once
  // per query.
  EXPECT_EQ(r.StyleInUse(), first);
  std::set<int> seen;
  const Bitmap a = Solid(16, 8, qRgb(0, 0, 0)), b = Solid(16, 8, qRgb(255, 255, 255));
  // Over 30 runs more than three different styles must appear, which shows each run draws again
  // rather than keeping the first choice.
  for (int run = 0; run < 30; ++run) {
    RenderOffscreen(r, a, b, 0, {});
    seen.insert(r.StyleInUse());
  }
  EXPECT_GT(seen.size(), 3u);
}

// Records the style each pass runs.
class FuseProbe : public TFuseTransition {
 public:
  std::vector<int> styles;
  // Initialize is called once per pass, so the size of styles counts the passes, and each entry is
  // the style that pass ran with.
  void Initialize(TTETransitionData &data, int &units) override {
    styles.push_back(StyleInUse());
    TFuseTransition::Initialize(data, units);
  }
};

TEST(FuseEffect, BothPassesOfATwoPassRunShareTheRandomStyle) {
  const Bitmap a = Solid(8, 8, qRgb(0, 0, 0)), b = Solid(8, 8, qRgb(255, 255, 255));
  std::set<int> firsts;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    FuseProbe f;
    f.SetRandomSeed(seed);
    f.SetStyle(0);
    f.PassSetting = teTwoPasses;
    Bitmap last;
    RenderOffscreen(f, a, b, 0, {}, &last);
    ASSERT_EQ(f.styles.size(), 2u);
    EXPECT_EQ(f.styles[0], f.styles[1]);
    // The last frame of the second pass must be the new picture, whatever style was drawn.
    EXPECT_EQ(last, b);
    firsts.insert(f.styles[0]);
  }
  EXPECT_GT(firsts.size(), 2u);
}

TEST(FuseEffect, FramesShowTheNewPictureUnderTheTiledPattern) {
  const Bitmap a = Solid(20, 12, qRgb(0, 0, 0)), b = Textured(20, 12);
  for (auto [style, reversed] : {std::pair{2, false}, std::pair{3, false}, std::pair{2, true}, std::pair{8, false}}) {
    SCOPED_TRACE(style);
    TFuseTransition f;
    f.SetStyle(style);
    f.SetReversed(reversed);
    // Reversed style 2 runs its partner, style 3, so the expected frames are built from style 3.
    const int used = reversed ? 3 : style;
    std::vector<Bitmap> frames;
    // Each frame is copied because the bitmap passed to the callback may be reused for the next
    // frame.
    RenderOffscreen(f, a, b, 0, [&](const Bitmap &fr, void *) { frames.push_back(fr.copy()); });
    const int U = TFuseTransition::UnitsOf(used);
    ASSERT_EQ(int(frames.size()), U);  // U - 1 pattern frames and the final copy
    for (int k = 0; k < U - 1; ++k) {
      Pattern8 p;
      // Frame k should show the pattern after units 1..k+1, and IsBlack is asked at full picture
      // coordinates, so the 8 by 8 pattern must repeat across the 20 by 12 picture.
      for (int c = 1; c <= k + 1; ++c) TFuseTransition::DrawUnit(p, used, c, U);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(frames[k].pixel(x, y), (p.IsBlack(x, y) ? b : a).pixel(x, y)) << k << ": " << x << "," << y;
    }
    EXPECT_EQ(frames.back(), b);
  }
}

TEST(FuseEffect, ADeltaOfSeveralUnitsDrawsThemAll) {
  // 4 frames a second over 1 s of virtual time: steps grow past one unit.
  TFuseTransition f;
  f.SetStyle(1);
  f.Milliseconds = 1000;
  const Bitmap a = Solid(8, 8, qRgb(0, 0, 0)), b = Solid(8, 8, qRgb(255, 255, 255));
  std::vector<int> blacks;
  // The third argument, 4, is the frame rate, so frames come about a quarter second apart. The
  // count of pixels already showing b is how many of style 1's 64 units have been drawn.
  RenderOffscreen(f, a, b, 4, [&](const Bitmap &fr, void *) {
    int n = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) n += fr.pixel(x, y) == b.pixel(x, y);
    blacks.push_back(n);
  });
  ASSERT_GE(blacks.size(), 3u);
  // Between 3 and 9 frames for 64 units means most frames must draw several units at once.
  ASSERT_LT(blacks.size(), 10u);
  for (size_t i = 1; i < blacks.size(); ++i) EXPECT_GT(blacks[i], blacks[i - 1]);
  EXPECT_EQ(blacks.back(), 64);
}

// Channels sets every channel to the same level v, so qRed of a pixel reads the blend level
// directly.
Bitmap Channels(int w, int h, int v) {
  Bitmap b(w, h, kBitmapFormat);
  b.fill(qRgb(v, v, v));
  return b;
}

TEST(BlendEffect, FramesFollowTheFormulaExactly) {
  const Bitmap a = Channels(8, 4, 0), b = Channels(8, 4, 255);
  TBlendTransition e;
  std::vector<Bitmap> up, down;
  RenderOffscreen(e, a, b, 0, [&](const Bitmap &f, void *) { up.push_back(f.copy()); });
  RenderOffscreen(e, b, a, 0, [&](const Bitmap &f, void *) { down.push_back(f.copy()); });
  // 255 frames in a 32-bit work format: 254 blended levels and then the final copy of the target.
  ASSERT_EQ(up.size(), 255u);
  // Frame k shows level k + 1.
  EXPECT_EQ(qRed(up[0].pixel(3, 2)), 0);
  // The values agree with 255 × level / 256 rounded down. Level 128 gives 127, and fading the
  // other way, level 1 leaves 254 and level 254 leaves 1.
  EXPECT_EQ(qRed(up[127].pixel(3, 2)), 127);
  EXPECT_EQ(qRed(up[253].pixel(3, 2)), 253);
  EXPECT_EQ(qRed(down[0].pixel(3, 2)), 254);
  EXPECT_EQ(qRed(down[127].pixel(3, 2)), 127);
  EXPECT_EQ(qRed(down[253].pixel(3, 2)), 1);
  EXPECT_EQ(up.back(), b);
  EXPECT_EQ(down.back(), a);
}

// Each row gives a display and MMX flag, the frames expected and the work format. 32-bit without
// MMX works in 24 bits, 16- and 15-bit displays take 32 levels, and a palette display takes 64.
TEST(BlendEffect, UnitsAndWorkFormatByDisplay) {
  struct Case {
    PixelFormat display;
    bool mmx;
    int frames;
    PixelFormat work;
  } cases[] = {
      {PixelFormat::pf32bit, true, 255, PixelFormat::pf32bit}, {PixelFormat::pf32bit, false, 255, PixelFormat::pf24bit},
      {PixelFormat::pf24bit, true, 255, PixelFormat::pf24bit}, {PixelFormat::pf16bit, true, 32, PixelFormat::pf16bit},
      {PixelFormat::pf15bit, true, 32, PixelFormat::pf15bit},  {PixelFormat::pf8bit, true, 64, PixelFormat::pf8bit},
  };
  const Bitmap a = Solid(12, 6, qRgb(0, 0, 0)), b = Textured(12, 6);
  for (const Case &c : cases) {
    SCOPED_TRACE(PixelFormatName(c.display));
    TBlendTransition e;
    e.SetDisplay({c.display, c.mmx});
    EXPECT_EQ(e.WorkPixelFormat(), c.work);
    EXPECT_EQ(e.WorkBitmapIsSource(), c.display == PixelFormat::pf8bit);
    Bitmap last;
    EXPECT_EQ(RenderOffscreen(e, a, b, 0, {}, &last), c.frames);
    // The last frame equals the target converted into the work format and back, so formats with
    // fewer bits change the final picture.
    EXPECT_EQ(last, ToBitmap32(ToPixelFormat(b, c.work)));
    const bool measured = c.display == PixelFormat::pf16bit || c.display == PixelFormat::pf15bit || !c.mmx;
    // EqualShare is negative unless the display is 16- or 15-bit or MMX is off.
    EXPECT_EQ(e.EqualShare() >= 0, measured);
  }
}

TEST(BlendEffect, SixteenBitFramesBlendEachChannel) {
  const Bitmap a = Channels(4, 2, 0), b = Channels(4, 2, 255);
  TBlendTransition e;
  e.SetDisplay({PixelFormat::pf16bit, true});
  std::vector<Bitmap> frames;
  RenderOffscreen(e, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
  ASSERT_EQ(frames.size(), 32u);
  // Level 16 of 32: 5-bit channels at 15, the 6-bit one at 31.
  QImage sixteen = ToPixelFormat(frames[15], PixelFormat::pf16bit);
  // Level 16 of 32 on full-bright channels: the 5-bit channels go from 31 to 15 (31 × 16 / 32
  // rounded down) and the 6-bit green from 63 to 31.
  EXPECT_EQ(reinterpret_cast<const uint16_t *>(sixteen.constScanLine(0))[0], (15 << 11) | (31 << 5) | 15);
}

TEST(BlendEffect, PaletteDisplayDissolvesInTheDitherOrder) {
  const Bitmap a = Solid(8, 8, qRgb(0, 0, 0)), b = Solid(8, 8, qRgb(255, 255, 255));
  TBlendTransition e;
  e.SetDisplay({PixelFormat::pf8bit, true});
  std::vector<Bitmap> frames;
  RenderOffscreen(e, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
  ASSERT_EQ(frames.size(), 64u);
  for (int k : {0, 1, 31, 62}) {
    int white = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // On a palette display frame k turns on every pixel whose dither rank is at most k + 1.
        // 0xffffffff is opaque white and 0xff000000 opaque black.
        const bool on = kDitherOrder[y][x] <= k + 1;
        EXPECT_EQ(frames[k].pixel(x, y), on ? 0xffffffffu : 0xff000000u);
        white += on;
      }
    // The count of white pixels equals k + 1, one more pixel each frame.
    EXPECT_EQ(white, k + 1);
  }
}

}  // namespace
}  // namespace vistrola
