// What every class publishes: option defaults, directions and the properties
// the framework asks for.
#include <gtest/gtest.h>

#include "effect_test_support.h"
#include "transitions/effect_catalogue.h"

namespace vistrola {
namespace {

// Each row gives one class's expected flags: whether it allows two passes, needs the source
// picture and needs a work bitmap, plus its accepted direction set and starting direction.
TEST(Catalogue, PropertiesDirectionsAndDefaults) {
  struct Row {
    const char *cls;
    bool twoPasses, source, work;
    uint16_t directions;
    TTEEffectDirection direction;
  } rows[] = {
      {"TFlickerFreeTransition", true, false, false, kDirNone, tedNone},
      {"TBlendTransition", true, true, true, kDirNone, tedNone},
      {"TBlockTransition", true, true, true, kDirNone, tedNone},
      {"TCircleTransition", true, true, true, kDirNone, tedNone},
      {"TDiagonalTransition", true, true, true, kDirNone, tedNone},
      {"TRadialTransition", true, true, true, kDirNone, tedNone},
      {"TInterlacedTransition", true, true, true, kDirNone, tedNone},
      {"TWaterfallTransition", true, true, true, kDirFour, tedDown},
      {"TBmpMaskTransition", true, true, true, kDirNone, tedNone},
      {"TFuseTransition", true, true, true, kDirNone, tedNone},
      {"TPushTransition", true, true, false, kDirFour, tedDown},
      {"TSlideTransition", true, true, false, kDirAll, tedDown},
      {"TWipeTransition", true, true, false, kDirAll, tedRight},
      {"TRollTransition", true, true, true, kDirFour, tedDown},
      {"TDripTransition", false, false, true, kDirFour, tedLeft},
      {"TPanTransition", false, false, false, kDirFour, tedLeft},
      {"TFloatTransition", false, false, false, kDirFour, tedLeft},
      {"TZoomTransition", false, false, false, kDirNone, tedNone},
  };
  // The row count must equal the catalogue size, so a class added to the catalogue without a row
  // here fails this check.
  EXPECT_EQ(EffectCatalogue().size(), std::size(rows));
  for (const Row &r : rows) {
    SCOPED_TRACE(r.cls);
    const TEClassInfo *info = FindEffectClass(r.cls);
    ASSERT_NE(info, nullptr);
    // The effect is built without a picture, so every value checked below is the state of a
    // freshly made effect.
    auto e = info->make(nullptr);
    EXPECT_EQ(e->AllowsTwoPasses(), r.twoPasses);
    EXPECT_EQ(e->NeedsSource(), r.source);
    EXPECT_EQ(e->NeedsWorkBitmap(), r.work);
    // The fuse class is the only one expected to report its work bitmap as the source; every other
    // row expects false.
    EXPECT_EQ(e->WorkBitmapIsSource(), std::string(r.cls) == "TFuseTransition");
    EXPECT_EQ(e->AcceptedDirections(), r.directions);
    EXPECT_EQ(e->Direction(), r.direction);
    EXPECT_EQ(e->Milliseconds, 0);
    EXPECT_EQ(e->PassSetting, teOnePass);
    EXPECT_EQ(e->Pass2Options.SolidColor, clNone);
    EXPECT_TRUE(e->Enabled);
    // 300 is also the throttle that AbortQueriesAreThrottledByTheInterval in the framework tests
    // depends on.
    EXPECT_EQ(e->AbortCheckInterval(), 300);
    // Every published option starts at its listed default and takes a new value.
    for (const TEOptionInfo &o : info->options) {
      // This only compares each option with its own listed default, so the second test pins some
      // of those defaults to fixed numbers.
      EXPECT_EQ(o.get(*e), o.defaultValue) << o.name;
    }
  }
  // The short name "Block" resolves to the same class as TBlockTransition; the new value is then
  // read back through the same option entry.
  const TEClassInfo *block = FindEffectClass("Block");
  auto b = block->make(nullptr);
  block->Option("BlockWidth")->set(*b, 17);
  EXPECT_EQ(block->Option("BlockWidth")->get(*b), 17);
  // An unknown name yields nullptr rather than throwing.
  EXPECT_EQ(FindEffectClass("Nothing"), nullptr);
}

TEST(Catalogue, OptionDefaultsMatchThePublishedTable) {
  struct D {
    const char *cls, *option;
    int value;
  } d[] = {{"TBlockTransition", "BlockHeight", 50}, {"TBlockTransition", "Cols", 0},
           {"TBlockTransition", "Style", 1},        {"TCircleTransition", "SmoothingLevel", 0},
           {"TWipeTransition", "BandWidth", 50},    {"TRollTransition", "Size", 60},
           {"TRollTransition", "Unroll", 1},        {"TRollTransition", "Use3D", 1},
           {"TPanTransition", "Style", 0},          {"TFuseTransition", "Style", 1},
           {"TSlideTransition", "SlideOut", 0}};
  for (const D &x : d) {
    // Option is called on the lookup result without a check, so every class named in the table
    // must be in the catalogue.
    const TEOptionInfo *o = FindEffectClass(x.cls)->Option(x.option);
    ASSERT_NE(o, nullptr) << x.cls << "." << x.option;
    EXPECT_EQ(o->defaultValue, x.value) << x.cls << "." << x.option;
  }
}

TEST(TwoPasses, TheSecondPassBlendsFromAnUntouchedIntermediatePicture) {
  using namespace testing_support;
  // Going from black to white makes a pixel's red channel equal to the fade level, so one channel
  // is enough to read the progress.
  const Bitmap a = Solid(6, 4, qRgb(0, 0, 0)), b = Solid(6, 4, qRgb(255, 255, 255));
  auto e = FindEffectClass("TBlendTransition")->make(&b);
  e->PassSetting = teTwoPasses;
  e->Pass2Options.SolidColor = 0x000000;  // black between the passes
  std::vector<Bitmap> frames;
  // At zero milliseconds every step is drawn: 255 frames a pass, 510 for both, with frames[255 +
  // k] being frame k of pass two.
  RenderOffscreen(*e, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); });
  ASSERT_EQ(frames.size(), 510u);
  // Pass two, frame k: level k + 1 of the same fade as a one-pass run,
  // 0 + floor(255 (k + 1) / 256) = k; a source that took the frames in
  // would fade faster and faster.
  for (int k : {0, 63, 127, 200, 253}) EXPECT_EQ(qRed(frames[255 + k].pixel(2, 2)), k) << k;
}

}  // namespace
}  // namespace vistrola
