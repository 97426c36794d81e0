/*
 * Runs every transition row through RunTransition offscreen on seeded noise bitmaps and checks
 * that the canvas and the last frame end on the target picture. RunOffscreen fills the options
 * with a virtual clock, a fixed-seed generator and a 25 fps frame sink, and returns the frame
 * count, the last frame and the final canvas. It records each built effect's Description through
 * onEffect while still calling any hook the test set. The other tests cover random picks, raising
 * small block and band sizes, pan cropping and the default descriptor.
 */
#include <gtest/gtest.h>

#include <random>

#include "show/transition.h"
#include "show/transition_table.h"
#include "transitions/masked_effects.h"
#include "transitions/moving_effects.h"
#include "transitions/picture_control.h"
#include "presentation/transition_runner.h"

namespace vistrola {
namespace {

// Each pixel is opaque random RGB from a seeded mt19937, so the same seed always gives the same
// picture. Two different seeds almost surely differ pixel by pixel, which makes equality with the
// target a real check.
Bitmap Noise(int w, int h, uint32_t seed) {
  Bitmap b(w, h, kBitmapFormat);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<QRgb *>(b.scanLine(y));
    // The high byte is forced to 0xff so every pixel is opaque; only the low 24 bits come from the
    // generator.
    for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (rng() & 0xffffffu);
  }
  return b;
}

struct RunResult {
  int frames = 0;
  Bitmap last;
  Bitmap canvas;
  std::string effectClass;
};

// The options are taken by value, so the caller's copy is untouched. Their offscreen, clock and
// random fields are always overwritten here.
RunResult RunOffscreen(TTransition &d, const Bitmap &from, const Bitmap &to, RunTransitionOptions o = {}) {
  RunResult r;
  VirtualClock clock;
  // Seed 7 makes random picks repeatable from run to run.
  std::mt19937 random(7);
  OffscreenFrames frames;
  frames.fps = 25;
  frames.user = &r;
  // The lambda captures nothing, so the RunResult travels through the user pointer. Each frame
  // overwrites last, so after the run it holds the final frame, converted so it compares equal
  // with bitmaps made by Noise.
  frames.onFrame = [](const Bitmap &f, void *user) {
    static_cast<RunResult *>(user)->last = f.convertToFormat(kBitmapFormat);
  };
  o.offscreen = &frames;
  o.clock = &clock;
  o.random = &random;
  // The caller's hook is copied before onEffect is replaced. The new lambda captures r and
  // userHook by reference, and both live until RunTransition returns.
  auto userHook = o.onEffect;
  o.onEffect = [&](TTransitionEffect &e) {
    r.effectClass = e.Description();
    if (userHook) userHook(e);
  };
  // The control starts out showing from. Its Picture is passed as the old picture and read again
  // after the run as the finished canvas.
  TOffscreenPictureControl control(from);
  r.frames = RunTransition(d, to, control, control.Picture(), TransitionTarget{}, o);
  r.canvas = control.Picture();
  return r;
}

TEST(TransitionRunnerTest, EveryRowEndsExactlyOnTheNewPicture) {
  const Bitmap a = Noise(48, 32, 1), b = Noise(48, 32, 2);
  for (int row = 0; row < kTransitionCount; ++row) {
    SCOPED_TRACE(row);
    TTransition d;
    d.TransitionNumber = uint8_t(row);
    d.Milliseconds = 200;
    RunResult r = RunOffscreen(d, a, b);
    // The canvas check holds for every row, the zoom included; only the frame checks below are
    // skipped for it.
    EXPECT_EQ(r.canvas, b);
    // The zoom needs a previous slide; without one it is skipped by the runner.
    if (TransitionTable[row].Kind == TTransitionType::ttZoom) continue;
    ASSERT_GT(r.frames, 0);
    EXPECT_EQ(r.last, b) << r.effectClass;
  }
}

TEST(TransitionRunnerTest, RandomPicksAndTheirLimits) {
  const Bitmap a = Noise(32, 24, 3), b = Noise(32, 24, 4);
  TTransition d;
  d.TransitionNumber = kRandomTransition;
  EXPECT_EQ(d.TransitionType(), TTransitionType::ttBlend);
  // A list naming only the zoom, or nothing at all, shows the new picture at once.
  for (const std::vector<uint8_t> &list : {std::vector<uint8_t>{170}, std::vector<uint8_t>{}}) {
    RunTransitionOptions o;
    o.randomList = list;
    RunResult r = RunOffscreen(d, a, b, o);
    EXPECT_EQ(r.effectClass, "Flicker free cut");
    EXPECT_EQ(r.canvas, b);
  }
  // The zoom is never picked, even when listed beside others.
  RunTransitionOptions o;
  // Row 170 is listed twice beside 56, so every pick must be 56. Each of the five runs must report
  // the same description as a direct run of row 56.
  o.randomList = {170, 56, 170};
  TTransition fuse;
  fuse.TransitionNumber = 56;
  const std::string fuseName = RunOffscreen(fuse, a, b).effectClass;
  ASSERT_FALSE(fuseName.empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RunOffscreen(d, a, b, o).effectClass, fuseName);
  EXPECT_FALSE(RandomListUsable({170}));
  EXPECT_TRUE(RandomListUsable(DefaultRandomTransitions()));
  EXPECT_EQ(DefaultRandomTransitions().size(), 170u);
}

TEST(TransitionRunnerTest, SmallSizesAreRaisedToEight) {
  const Bitmap a = Noise(32, 24, 5), b = Noise(32, 24, 6);
  TTransition d;
  d.TransitionNumber = 1;  // blocks
  // Both sizes are below eight. The dynamic_cast throws std::bad_cast if the built effect is not a
  // TBlockTransition.
  d.BlockHeight = 0;
  d.BlockWidth = 3;
  int height = -1, width = -1;
  RunTransitionOptions o;
  o.onEffect = [&](TTransitionEffect &e) {
    auto &block = dynamic_cast<TBlockTransition &>(e);
    height = block.BlockHeight;
    width = block.BlockWidth;
  };
  RunOffscreen(d, a, b, o);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(width, 8);
  // The descriptor itself is left as stored.
  EXPECT_EQ(d.BlockHeight, 0);

  d.TransitionNumber = 151;  // wipe
  d.BandWidth = 0;
  int band = -1;
  o.onEffect = [&](TTransitionEffect &e) { band = dynamic_cast<TWipeTransition &>(e).BandWidth; };
  RunOffscreen(d, a, b, o);
  EXPECT_EQ(band, 8);
}

TEST(TransitionRunnerTest, PanCopiesThePartItsDirectionEndsOn) {
  // A tall picture (red top, blue bottom) and a wide one (green left, white right)
  // panned through a 40 x 30 control.
  Bitmap tall(40, 90, kBitmapFormat), wide(120, 30, kBitmapFormat);
  tall.fill(0xffff0000u);
  for (int y = 45; y < 90; ++y)
    for (int x = 0; x < 40; ++x) tall.setPixel(x, y, 0xff0000ffu);
  wide.fill(0xff00ff00u);
  for (int y = 0; y < 30; ++y)
    for (int x = 60; x < 120; ++x) wide.setPixel(x, y, 0xffffffffu);
  const Bitmap start = Noise(40, 30, 9);
  struct Case {
    uint8_t direction;
    const Bitmap *picture;
    QRgb expected;
  } cases[] = {
      {tedUp, &tall, 0xff0000ffu},     // the bottom part
      {tedDown, &tall, 0xffff0000u},   // the rectangle itself: the top
      {tedLeft, &wide, 0xffffffffu},   // the right-hand part
      {tedNone, &wide, 0xffffffffu},
      {tedRight, &wide, 0xff00ff00u},  // the rectangle itself: the left
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.direction));
    TTransition d;
    d.TransitionNumber = 166;
    d.Direction = c.direction;
    d.Milliseconds = 100;
    RunResult r = RunOffscreen(d, start, *c.picture);
    // Both the centre and the corner are checked, so a copy that is offset or only partial would
    // show.
    EXPECT_EQ(r.canvas.pixel(20, 15), c.expected);
    EXPECT_EQ(r.canvas.pixel(0, 0), c.expected);
  }
}

TEST(TransitionRunnerTest, FlickerFreeRowAndDefaults) {
  TTransition d;
  // A default descriptor has row 55, the flicker-free cut, so it must show the new picture at
  // once.
  EXPECT_EQ(d.TransitionNumber, 55);
  EXPECT_EQ(d.TransitionType(), TTransitionType::ttFlickerFree);
  EXPECT_EQ(TTransition::TtSlideIndex(), 150);
  const Bitmap a = Noise(16, 16, 10), b = Noise(16, 16, 11);
  RunResult r = RunOffscreen(d, a, b);
  EXPECT_EQ(r.effectClass, "Flicker free cut");
  EXPECT_EQ(r.canvas, b);
}

}  // namespace
}  // namespace vistrola
