// The contract every effect class honours, run off screen from picture A to
// picture B for every style, substyle, direction and option family, at every
// display depth.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effect_test_support.h"
#include "gfx/pixel_format.h"
#include "transitions/effect_catalogue.h"

namespace vistrola {
namespace {

using namespace testing_support;

// A class name and option settings, applied in order through the catalogue's option entries; Name
// labels each SCOPED_TRACE, for example "TFuseTransition Style=3".
struct Config {
  std::string cls;
  std::vector<std::pair<std::string, int>> set;
  std::string Name() const {
    std::string s = cls;
    for (auto &[k, v] : set) s += " " + k + "=" + std::to_string(v);
    return s;
  }
};

std::vector<Config> AllConfigs() {
  std::vector<Config> out;
  auto add = [&](std::string cls, std::vector<std::pair<std::string, int>> set) { out.push_back({cls, set}); };
  add("TFlickerFreeTransition", {});
  add("TBlendTransition", {});
  add("TBmpMaskTransition", {});
  add("TBmpMaskTransition", {{"SmoothingLevel", 3}, {"Reversed", 1}});
  // Fuse styles 1 to 13, then 0; the two-pass test skips fuse entries whose first setting (Style)
  // exceeds 1, which leaves styles 1 and 0.
  for (int s = 1; s <= 13; ++s) add("TFuseTransition", {{"Style", s}});
  add("TFuseTransition", {{"Style", 0}});
  // Mask classes: every style and substyle, then smoothing on a few.
  const std::pair<const char *, std::vector<int>> masks[] = {
      {"TBlockTransition", {1, 8, 4, 4}},
      {"TCircleTransition", {2, 8, 8}},
      {"TDiagonalTransition", {4, 4}},
      {"TRadialTransition", {8, 8, 8, 8, 16, 8, 16}},
      {"TInterlacedTransition", {10, 1}},
  };
  // Each vector entry is the substyle count of style index + 1, so the block class gets 1 + 8 + 4
  // + 4 = 17 configurations and the radial class 72.
  for (auto &[cls, subs] : masks)
    for (size_t st = 1; st <= subs.size(); ++st)
      for (int sub = 1; sub <= subs[st - 1]; ++sub) add(cls, {{"Style", int(st)}, {"SubStyle", sub}});
  // Style 0 for each mask class comes after all the numbered styles, so these entries are not next
  // to their class's other configurations.
  for (auto &[cls, subs] : masks) add(cls, {{"Style", 0}});
  for (const char *cls : {"TCircleTransition", "TDiagonalTransition", "TRadialTransition", "TInterlacedTransition"})
    add(cls, {{"Style", 1}, {"SubStyle", 1}, {"SmoothingLevel", 2}});
  add("TRadialTransition", {{"Style", 5}, {"SubStyle", 12}, {"SmoothingLevel", 5}, {"Reversed", 1}});
  add("TBlockTransition", {{"Style", 2}, {"SubStyle", 5}, {"Dual", 1}});
  add("TBlockTransition", {{"Style", 3}, {"SubStyle", 1}, {"Puzzle", 1}, {"BlockWidth", 8}, {"BlockHeight", 8}});
  add("TBlockTransition", {{"Style", 4}, {"SubStyle", 3}, {"Cols", 5}, {"Rows", 3}, {"Dual", 1}, {"Puzzle", 1}});
  // The four-direction classes take directions numbered 1 to 4; wipe and slide, which accept every
  // direction, take 1 to 10 below.
  for (int d : {1, 2, 3, 4}) {
    add("TWaterfallTransition", {{"Direction", d}});
    add("TDripTransition", {{"Direction", d}});
    add("TPushTransition", {{"Direction", d}});
    add("TRollTransition", {{"Direction", d}});
    add("TRollTransition", {{"Direction", d}, {"Unroll", 0}, {"Use3D", 0}, {"Size", 8}});
    for (int st : {0, 1, 2}) add("TPanTransition", {{"Direction", d}, {"Style", st}});
    for (int st : {0, 1}) add("TFloatTransition", {{"Direction", d}, {"Style", st}});
  }
  for (int d = 1; d <= 10; ++d) {
    add("TWipeTransition", {{"Direction", d}});
    add("TWipeTransition", {{"Direction", d}, {"BandWidth", 8}, {"Reversed", 1}});
    add("TSlideTransition", {{"Direction", d}});
    add("TSlideTransition", {{"Direction", d}, {"SlideOut", 1}});
    add("TSlideTransition", {{"Direction", d}, {"ElasticDst", 1}, {"ElasticSrc", 1}});
    add("TSlideTransition", {{"Direction", d}, {"ElasticSrc", 1}, {"SlideOut", 1}});
  }
  add("TZoomTransition", {});
  return out;
}

// frames is what RenderOffscreen returns and callbacks counts the callback calls. last is filled
// through RenderOffscreen's final argument, and the effect is kept so that Aborted and
// WorkPixelFormat can be queried after the run.
struct RunResult {
  int frames = 0, callbacks = 0;
  Bitmap first, last;
  std::unique_ptr<TTransitionEffect> effect;
};

RunResult RunEffect(const Config &c, const Bitmap &a, const Bitmap &b, PixelFormat f, int passes = 1,
              std::function<void(TTransitionEffect &)> tweak = {}) {
  const TEClassInfo *info = FindEffectClass(c.cls);
  EXPECT_NE(info, nullptr) << c.cls;
  RunResult r;
  r.effect = info->make(&b);
  // A fixed seed makes randomised styles draw the same frames on every run.
  r.effect->SetRandomSeed(7);
  r.effect->SetDisplay({f, true});
  for (auto &[k, v] : c.set) {
    const TEOptionInfo *o = info->Option(k);
    EXPECT_NE(o, nullptr) << k;
    // A missing option is reported and skipped, so the run goes on with the rest.
    if (o) o->set(*r.effect, v);
  }
  if (passes == 2) {
    r.effect->PassSetting = teTwoPasses;
    // The green intermediate colour differs from both a and b.
    r.effect->Pass2Options.SolidColor = 0x00ff00;
  }
  // tweak runs after the options and pass settings, so it can override them.
  if (tweak) tweak(*r.effect);
  r.frames = RenderOffscreen(*r.effect, a, b, 0,
                             [&](const Bitmap &frame, void *) {
                               // Only the first frame is kept, but every call is counted, which
                               // lets the test compare callbacks with frames.
                               if (r.callbacks++ == 0) r.first = frame.copy();
                             },
                             &r.last);
  return r;
}

class EffectContract : public ::testing::Test {
 protected:
  // a is flat blue and b is textured in every channel, so the two pictures differ almost
  // everywhere.
  const Bitmap a = Solid(64, 48, qRgb(20, 40, 200));
  const Bitmap b = Textured(64, 48);
};

TEST_F(EffectContract, EveryConfigurationEndsOnTheNewPictureAndStartsNearTheOld) {
  for (const Config &c : AllConfigs()) {
    SCOPED_TRACE(c.Name());
    RunResult r = RunEffect(c, a, b, PixelFormat::pf32bit);
    ASSERT_GT(r.frames, 0);
    ASSERT_FALSE(r.last.isNull());
    EXPECT_EQ(r.last, b) << "last picture differs in " << CountDiffering(r.last, b) << " pixels";
    // Every frame went to the callback, the final copy of the new picture included.
    EXPECT_EQ(r.callbacks, r.frames);
    // With more than two frames, the first frame's difference from A must be under 30% of the
    // whole A-to-B difference (10 · d < 3 · D). Zoom is exempt.
    if (r.frames > 2 && c.cls != "TZoomTransition") {
      // The first of many frames has only begun the change.
      EXPECT_LT(AbsDiff(r.first, a) * 10, AbsDiff(b, a) * 3) << "first frame too far from the old picture";
    }
  }
}

TEST_F(EffectContract, EveryClassAtEveryDepthEndsOnTheNewPictureInThatDepth) {
  const PixelFormat formats[] = {PixelFormat::pf24bit, PixelFormat::pf16bit, PixelFormat::pf15bit,
                                 PixelFormat::pf8bit};
  std::vector<Config> one;
  // Only the first configuration of each run of consecutive same-class entries is kept, so a class
  // whose configurations are not adjacent, such as the mask classes with Style 0, appears again.
  for (const Config &c : AllConfigs())
    if (one.empty() || one.back().cls != c.cls) one.push_back(c);
  one.push_back({"TCircleTransition", {{"Style", 2}, {"SubStyle", 3}, {"SmoothingLevel", 2}}});
  one.push_back({"TWipeTransition", {{"Direction", 5}, {"BandWidth", 16}}});
  one.push_back({"TRollTransition", {{"Direction", 2}, {"Use3D", 1}}});
  for (PixelFormat f : formats)
    for (const Config &c : one) {
      SCOPED_TRACE(c.Name() + " at " + PixelFormatName(f));
      RunResult r = RunEffect(c, a, b, f);
      // B is taken into the effect's work format and back to 32 bits, so the loss from a 15-, 16-
      // or 8-bit depth is part of the expected result. The format is read after the run, so it
      // reflects the options actually used.
      const Bitmap expected = ToBitmap32(ToPixelFormat(b, r.effect->WorkPixelFormat()));
      EXPECT_EQ(r.last, expected);
      EXPECT_GT(r.frames, 0);
    }
}

TEST_F(EffectContract, TwoPassRunsEndOnTheNewPicture) {
  for (const Config &c : AllConfigs()) {
    if (c.cls == "TFuseTransition" && c.set[0].second > 1) continue;  // one fuse suffices
    SCOPED_TRACE(c.Name());
    // The second pass runs reversed, with the green intermediate colour that RunEffect sets for
    // two passes.
    RunResult r = RunEffect(c, a, b, PixelFormat::pf32bit, 2, [](TTransitionEffect &e) { e.Pass2Options.Reversed = true; });
    EXPECT_EQ(r.last, b);
  }
}

TEST_F(EffectContract, AnAbortDuringTheFramesEndsOnTheNewPicture) {
  for (const TEClassInfo &info : EffectCatalogue()) {
    SCOPED_TRACE(info.name);
    int queries = 0;
    Config c{info.name, {}};
    // With 8 by 8 blocks on a 64 by 48 picture there are enough frames for the fourth query to
    // fall inside the run.
    if (info.name == "TBlockTransition") c.set = {{"BlockWidth", 8}, {"BlockHeight", 8}};  // enough blocks
    RunResult r = RunEffect(c, a, b, PixelFormat::pf32bit, 1, [&](TTransitionEffect &e) {
      // An interval of 0 removes the time throttle, so every check point queries.
      e.SetAbortCheckInterval(0);
      // Two queries at the start of the pass; during the frames one per
      // frame from the second on (virtual time is one millisecond a frame).
      e.OnAbortQuery = [&](TTransitionEffect &, bool &abort) { abort = ++queries == 4; };
    });
    EXPECT_EQ(r.last, b);
    // The flicker-free class is only required to end on B; it is not checked for an abort or a
    // frame count.
    if (info.name != "TFlickerFreeTransition") {
      EXPECT_TRUE(r.effect->Aborted());
      EXPECT_EQ(r.frames, 4) << "three frames drawn, then the final picture";
    }
  }
}

}  // namespace
}  // namespace vistrola
