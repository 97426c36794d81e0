// The framework on virtual time: the paced loop, passes, aborts, notifications
// and the life cycle of a preparation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_test_support.h"
#include "transitions/effect_catalogue.h"
#include "transitions/timed_effect.h"

namespace vistrola {
namespace {

using namespace testing_support;

// Records what the loop asks of it; each frame costs `cost` virtual ms.
class ProbeEffect : public TTimedTransitionEffect {
 public:
  // units is the step count Initialize reports, minStep is what MinimumStep returns, and cost is
  // the virtual time each RenderStep spends when a clock is set.
  int units = 10, minStep = 1;
  double cost = 0;
  VirtualClock *clock = nullptr;
  std::vector<int> positions, deltas, msAtInitialize;
  std::vector<bool> reversedAtInitialize;
  int finalized = 0;
  std::string Description() const override { return "probe"; }
  int MinimumStep() const override { return minStep; }
  // The base Initialize runs first and units then overwrites u. Milliseconds and EffectiveReversed
  // are recorded on each call, which is once per pass.
  void Initialize(TTETransitionData &data, int &u) override {
    TTimedTransitionEffect::Initialize(data, u);
    u = units;
    msAtInitialize.push_back(Milliseconds);
    reversedAtInitialize.push_back(EffectiveReversed());
  }
  void Finalize(TTETransitionData &data) override {
    ++finalized;
    TTimedTransitionEffect::Finalize(data);
  }
  void RenderStep(TTETransitionData &data, int p, int q, int u, int d) override {
    TTimedTransitionEffect::RenderStep(data, p, q, u, d);
    // p is the new position and q the previous one, so every delta the loop passes must equal
    // their difference.
    EXPECT_EQ(p - q, d);
    positions.push_back(p);
    deltas.push_back(d);
    // Advancing the shared clock inside RenderStep makes drawing look slow to the paced loop.
    if (clock) clock->Advance(cost);
  }
};

class Framework : public ::testing::Test {
 protected:
  Bitmap a = Solid(16, 12, qRgb(0, 0, 0)), b = Textured(16, 12);
  VirtualClock clock;
  TOffscreenPictureControl control{a};

  // On screen, on the virtual clock.
  void RunOnScreen(TTransitionEffect &e) {
    e.SetClock(&clock);
    // Prepare captures the control while it shows a; the picture is changed to b only after that,
    // and Execute then animates between them.
    ASSERT_TRUE(e.Prepare(control, control.ClientRect()));
    control.Picture() = b;
    e.Execute();
  }
};

// The loop draws m, 2m and so on below units but never units itself; for m = 3 that is 3, 6, 9,
// and the final picture comes from the framework.
TEST_F(Framework, ZeroMillisecondsDrawsEveryStep) {
  for (int m : {1, 3}) {
    ProbeEffect e;
    e.minStep = m;
    RunOnScreen(e);
    std::vector<int> want;
    for (int p = m; p < e.units; p += m) want.push_back(p);
    EXPECT_EQ(e.positions, want);
    EXPECT_EQ(control.Screen(), b);
  }
}

TEST_F(Framework, CheapFramesWaitAndDrawEveryStep) {
  ProbeEffect e;
  e.Milliseconds = 100;
  RunOnScreen(e);
  // 100 ms over 10 units is 10 ms a unit; frames that cost nothing leave time over, so the loop
  // waits and draws each step.
  EXPECT_EQ(e.positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_GT(clock.Now(), 0) << "the loop waited between frames";
}

TEST_F(Framework, ASlowRendererGrowsTheStep) {
  ProbeEffect e;
  e.Milliseconds = 100;
  e.cost = 25;  // four frames' worth of the planned ten
  e.clock = &clock;
  RunOnScreen(e);
  // The three frames cost 75 of the 100 ms, and the step grew from 1 to 3 after the first slow
  // frame; the final picture ends the run.
  EXPECT_EQ(e.positions, (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(e.deltas, (std::vector<int>{1, 3, 3}));
  EXPECT_EQ(control.Screen(), b);
}

TEST_F(Framework, OnceTimeIsUpTheNextFrameIsTheFinalPicture) {
  ProbeEffect e;
  e.Milliseconds = 100;
  e.units = 50;
  e.cost = 150;  // the first frame already overruns the whole time
  e.clock = &clock;
  RunOnScreen(e);
  EXPECT_EQ(e.positions, (std::vector<int>{1}));
  EXPECT_EQ(control.Screen(), b);
}

TEST_F(Framework, MinimumStepsRoundUpToMultiples) {
  ProbeEffect e;
  e.Milliseconds = 100;
  e.units = 40;
  e.minStep = 4;
  e.cost = 15;
  e.clock = &clock;
  RunOnScreen(e);
  ASSERT_FALSE(e.positions.empty());
  // Every delta, including a grown one, stays a multiple of the minimum step 4.
  for (int d : e.deltas) EXPECT_EQ(d % 4, 0) << d;
}

TEST_F(Framework, TwoPassesWithDistributedTimeHalveTheTime) {
  ProbeEffect e;
  e.Milliseconds = 3001;
  e.PassSetting = teTwoPasses;
  e.Pass2Options.DistributedTime = true;
  e.Pass2Options.Reversed = true;
  std::vector<std::string> events;
  e.OnStartTransition = [&](TTransitionEffect &) { events.push_back("start"); };
  e.OnEndTransition = [&](TTransitionEffect &) { events.push_back("end"); };
  e.OnFinalizeTransition = [&](TTransitionEffect &, TTETransitionData &) { events.push_back("finalize"); };
  RunOnScreen(e);
  // Distributed time gives each pass 3001 / 2 = 1500 ms in integer division, and Milliseconds is
  // back to 3001 afterwards.
  EXPECT_EQ(e.msAtInitialize, (std::vector<int>{1500, 1500}));
  EXPECT_EQ(e.Milliseconds, 3001);
  // With Pass2Options.Reversed the first pass runs reversed and the second forward.
  EXPECT_EQ(e.reversedAtInitialize, (std::vector<bool>{true, false}));
  EXPECT_EQ(e.finalized, 2);
  // Finalize runs once per pass, but each notification fires once per run.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "finalize"}));
  EXPECT_EQ(control.Screen(), b);
}

TEST_F(Framework, PassesFollowTheSettingAndTheDisplay) {
  ProbeEffect e;
  EXPECT_EQ(e.Passes(), 1);
  e.PassSetting = teTwoPasses;
  EXPECT_EQ(e.Passes(), 2);
  // The palette-dependent setting gives two passes only on an 8-bit display.
  e.PassSetting = tePaletteDependent;
  EXPECT_EQ(e.Passes(), 1);
  e.SetDisplay({PixelFormat::pf8bit, true});
  EXPECT_EQ(e.Passes(), 2);
}

TEST_F(Framework, TheSecondPassRunsThroughTheSolidColour) {
  // Pass one goes to the intermediate colour, pass two from it to B.
  auto e = FindEffectClass("TBlendTransition")->make(&b);
  e->PassSetting = teTwoPasses;
  e->Pass2Options.SolidColor = 0x0000ff;  // red in 0x00BBGGRR
  std::vector<Bitmap> frames;
  Bitmap last;
  RenderOffscreen(*e, a, b, 0, [&](const Bitmap &f, void *) { frames.push_back(f.copy()); }, &last);
  ASSERT_EQ(frames.size(), 2u * 255);
  // Frame 254, the last of pass one, already shows the intermediate colour everywhere.
  EXPECT_EQ(frames[254], Solid(16, 12, qRgb(255, 0, 0)));
  EXPECT_EQ(last, b);
}

TEST_F(Framework, AbortQueriesAreThrottledByTheInterval) {
  ProbeEffect e;
  e.units = 20;
  e.cost = 100;
  e.clock = &clock;
  std::vector<int> askedAtFrame;
  e.OnAbortQuery = [&](TTransitionEffect &, bool &) { askedAtFrame.push_back(int(e.positions.size())); };
  RunOnScreen(e);
  // Twice unthrottled as the pass starts, then whenever more than 300 ms
  // have passed since the last query.
  EXPECT_EQ(askedAtFrame, (std::vector<int>{0, 0, 4, 8, 12, 16}));
}

TEST_F(Framework, AnAbortAtTheStartDrawsNothingButTheControlShowsTheNewPicture) {
  ProbeEffect e;
  e.OnAbortQuery = [](TTransitionEffect &, bool &abort) { abort = true; };
  RunOnScreen(e);
  // An abort at the start skips both RenderStep and Finalize, yet the screen still ends on b.
  EXPECT_TRUE(e.positions.empty());
  EXPECT_EQ(e.finalized, 0) << "aborted before anything was set up";
  EXPECT_EQ(control.Screen(), b);
}

TEST_F(Framework, ClicksAndEscapeAbortOnlyWhenAsked) {
  for (bool onClick : {false, true}) {
    ProbeEffect e;
    e.units = 50;
    e.AbortOnClick = onClick;
    e.AbortOnEscape = !onClick;
    e.SetAbortCheckInterval(0);
    e.cost = 1;
    e.clock = &clock;
    // The click is queued before the run; only the effect with AbortOnClick set stops, and both
    // runs end on b.
    control.QueueClick();
    RunOnScreen(e);
    EXPECT_EQ(e.Aborted(), onClick);
    EXPECT_EQ(control.Screen(), b);
  }
}

TEST_F(Framework, NotificationsComeInOrderAndZeroUnitsIsAnError) {
  ProbeEffect e;
  std::vector<std::string> events;
  e.OnBeforeTransition = [&](TTransitionEffect &) { events.push_back("before"); };
  e.OnStartTransition = [&](TTransitionEffect &) { events.push_back("start"); };
  e.OnEndTransition = [&](TTransitionEffect &) { events.push_back("end"); };
  e.OnFinalizeTransition = [&](TTransitionEffect &, TTETransitionData &d) {
    events.push_back("finalize");
    // At finalize time the canvas already holds the new picture.
    EXPECT_EQ(*d.Canvas, b);
  };
  e.OnAfterTransition = [&](TTransitionEffect &) { events.push_back("after"); };
  RunOnScreen(e);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "start", "end", "finalize", "after"}));
  EXPECT_FALSE(e.Prepared());

  ProbeEffect none;
  none.units = 0;
  none.SetClock(&clock);
  ASSERT_TRUE(none.Prepare(control, control.ClientRect()));
  // Zero units makes Execute throw TransitionError, but Finalize has still run once and the
  // preparation is released.
  EXPECT_THROW(none.Execute(), TransitionError);
  EXPECT_EQ(none.finalized, 1);
  EXPECT_FALSE(none.Prepared());
}

TEST_F(Framework, PreparationRules) {
  ProbeEffect e, other;
  TOffscreenPictureControl hidden(a);
  hidden.SetVisible(false);
  // A hidden control, or a rectangle wholly outside the control, cannot be prepared; one that only
  // partly overlaps is accepted.
  EXPECT_FALSE(e.Prepare(hidden, hidden.ClientRect()));
  EXPECT_FALSE(e.Prepare(control, QRect(100, 100, 5, 5)));  // outside the control
  ASSERT_TRUE(e.Prepare(control, QRect(-4, -4, 10, 10)));
  // While e holds the control, a second effect's Prepare fails until e calls UnPrepare.
  EXPECT_FALSE(other.Prepare(control, control.ClientRect())) << "one preparation at a time";
  e.UnPrepare();
  e.UnPrepare();  // harmless when not prepared
  EXPECT_TRUE(other.Prepare(control, control.ClientRect()));
  other.UnPrepare();

  // Not prepared: Execute only notifies.
  int notes = 0;
  e.OnBeforeTransition = e.OnAfterTransition = [&](TTransitionEffect &) { ++notes; };
  e.Execute();
  EXPECT_EQ(notes, 2);
  EXPECT_TRUE(e.positions.empty());

  // Disabled: nothing to prepare unless the cut still goes through the surface.
  ProbeEffect off;
  off.Enabled = false;
  // A disabled effect prepares only when FlickerFreeWhenDisabled is set; the run then draws no
  // steps and shows b.
  EXPECT_FALSE(off.Prepare(control, control.ClientRect()));
  off.FlickerFreeWhenDisabled = true;
  RunOnScreen(off);
  EXPECT_TRUE(off.positions.empty());
  EXPECT_EQ(control.Screen(), b);
}

TEST_F(Framework, APartialRectangleAnimatesOnlyThatPart) {
  auto e = FindEffectClass("TBlendTransition")->make(&b);
  e->SetClock(&clock);
  const QRect r(4, 2, 8, 6);
  ASSERT_TRUE(e->Prepare(control, r));
  control.Picture() = b;
  e->Execute();
  Bitmap want = a.copy();
  // QRect's right and bottom are inclusive, hence <=; pixels outside r keep a.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) want.setPixel(x, y, b.pixel(x, y));
  EXPECT_EQ(control.Screen(), want);
  // More than one present means frames were shown, not just the final picture.
  EXPECT_GT(control.Presents(), 1);
}

TEST_F(Framework, OptionsChangedAfterPrepareMayChangeTheWorkFormat) {
  // Smoothing switched on after Prepare moves a 16-bit run to 32 bits.
  auto e = FindEffectClass("TCircleTransition")->make(nullptr);
  e->SetDisplay({PixelFormat::pf16bit, true});
  e->SetClock(&clock);
  ASSERT_TRUE(e->Prepare(control, control.ClientRect()));
  FindEffectClass("TCircleTransition")->Option("SmoothingLevel")->set(*e, 2);
  control.Picture() = b;
  e->Execute();
  EXPECT_EQ(control.Screen(), b);
}

// OppositeOf pairs each direction with its reverse in both ways and maps tedNone to itself.
TEST(Directions, OppositesAcceptedSetsAndEffectiveDirection) {
  const std::pair<TTEEffectDirection, TTEEffectDirection> pairs[] = {
      {tedRight, tedLeft}, {tedDown, tedUp}, {tedDownRight, tedUpLeft}, {tedDownLeft, tedUpRight}, {tedIn, tedOut}};
  for (auto [x, y] : pairs) {
    EXPECT_EQ(OppositeOf(x), y);
    EXPECT_EQ(OppositeOf(y), x);
  }
  EXPECT_EQ(OppositeOf(tedNone), tedNone);

  auto push = FindEffectClass("TPushTransition")->make(nullptr);
  auto slide = FindEffectClass("TSlideTransition")->make(nullptr);
  push->SetDirection(tedLeft);
  // Push accepts only four directions, so tedDownRight is ignored and tedLeft stays; slide accepts
  // the diagonal but ignores the out-of-range value 16.
  push->SetDirection(tedDownRight);
  EXPECT_EQ(push->Direction(), tedLeft);
  slide->SetDirection(tedDownRight);
  EXPECT_EQ(slide->Direction(), tedDownRight);
  slide->SetDirection(TTEEffectDirection(16));
  EXPECT_EQ(slide->Direction(), tedDownRight);
  push->SetReversed(true);
  // A reversed push that is set to left runs right.
  EXPECT_EQ(push->EffectiveDirection(), tedRight);
  // ParseDirection accepts an enum name or a number and returns nullopt for anything else.
  EXPECT_EQ(ParseDirection("tedUpLeft"), tedUpLeft);
  EXPECT_EQ(ParseDirection("4"), tedUp);
  EXPECT_EQ(ParseDirection("sideways"), std::nullopt);
}

}  // namespace
}  // namespace vistrola
