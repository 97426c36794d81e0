/*
 * Tests the sound object against an audio engine whose output is captured into memory and whose
 * timers only move when a test advances them, so each test sets virtual time by hand and then
 * reads both the sound's state and the captured samples. The fixture starts the engine with a
 * capture output before each test, writes tone files under a temporary folder, and counts end
 * notifications. The cases cover closing at volume zero, sync and stop points, how a fade is
 * planned and the volume steps it lands on, looping, marked files, unreadable files, and freeing a
 * sound inside or outside its handlers.
 */
#include "media/sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/audio_engine.h"
#include "media/audio_output.h"
#include "media/picture_loading.h"
#include "platform/scheduler.h"
#include "media/wav_fixture.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

using test::TempDir;
using test::WriteTone;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the unique_ptr is moved into the engine, which then holds
    // the output; the fixture only reads captured samples through this pointer.
    auto c = std::make_unique<CaptureAudioOutput>(timers);
    capture = c.get();
    ASSERT_TRUE(engine.Start(std::move(c)));
  }
  // Each call writes a new file (s0.wav, s1.wav, ...) through the files counter, so sounds made in
  // one test never share a file.
  std::shared_ptr<TSound> Sound(int ms, int kind = 0, int amplitude = 20000) {
    return TSound::Create(engine, WriteTone(dir.path() + "s" + std::to_string(files++) + ".wav", ms, amplitude), kind);
  }
  // Counts OnEnd calls.
  void CountEnds(TSound &s) {
    s.OnEnd = [this](TSound &) { ++ends; };
  }
  // Peak over a 5 ms window starting at ms; PeakAt(100), for example, covers the frames from 100
  // to 105 ms.
  int PeakAt(double ms) const { return capture->Peak(capture->FrameAt(ms), capture->FrameAt(ms + 5)); }

  TempDir dir;
  int files = 0;
  // Must stay declared before engine: members are built in declaration order, and engine{timers}
  // binds to this scheduler.
  VirtualScheduler timers;
  AudioEngine engine{timers};
  CaptureAudioOutput *capture = nullptr;
  int ends = 0;
};

// A 5000 ms sound is cut at 100 ms, so a silent peak at 200 ms shows nothing was mixed after the
// close.
TEST_F(SoundTest, VolumeZeroClosesTheSoundAndNotifiesOnce) {
  auto s = Sound(5000);
  CountEnds(*s);
  ASSERT_TRUE(s->Play(200, 0, 0, false));
  timers.Advance(100);
  s->SetVolume(0);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(s->IsOpen());
  EXPECT_FALSE(s->Playing);
  EXPECT_EQ(s->GetPosition(), -1);
  s->Close(false);  // a second close finds the handler gone
  timers.Advance(6000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(PeakAt(200), 0);
  EXPECT_EQ(timers.PendingTimers(), 1u);  // only the output's pump is left
}

TEST_F(SoundTest, SyncPointAfterAStartPointFiresOnceWhenHeard) {
  auto s = Sound(20000);
  ASSERT_TRUE(s->Play(255, 3000, 0, false));
  int syncs = 0;
  // The returned delay is counted from the current position: 8000 - 3000 (start point) = 5000
  // here, and at 10000 ms after the start the position is 13000, so a point at 15000 would return
  // 2000.
  EXPECT_EQ(s->SetSyncPoint(8000, [&](TSound &) { ++syncs; }), 5000);
  timers.Advance(4999);
  EXPECT_EQ(syncs, 0);
  timers.Advance(1);
  EXPECT_EQ(s->GetPosition(), 8000);
  EXPECT_EQ(syncs, 1);
  timers.Advance(5000);
  EXPECT_EQ(syncs, 1);
  EXPECT_TRUE(s->OnSync);  // stays set
  // A handler that goes away cancels: sync at 0 with none.
  EXPECT_EQ(s->SetSyncPoint(15000, [&](TSound &) { ++syncs; }), 2000);
  s->SetSyncPoint(0, nullptr);
  timers.Advance(6000);
  EXPECT_EQ(syncs, 1);
}

TEST_F(SoundTest, StopPointBecomesTheEndOnlyInsideTheSound) {
  // endPoint takes the stop point only when start < stop < the 3000 ms length; a stop of 0, one at
  // or before the start, one equal to the length, or one past it leaves the end at 3000.
  struct Case {
    int start, stop, endPoint;
  } cases[] = {{0, 0, 3000},    {1000, 1000, 3000}, {1000, 500, 3000}, {0, 3000, 3000},
               {0, 9000, 3000}, {0, 1200, 1200},    {500, 2000, 2000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.stop);
    auto s = Sound(3000);
    CountEnds(*s);
    ends = 0;
    ASSERT_TRUE(s->Play(255, c.start, c.stop, false));
    EXPECT_EQ(s->EndPoint, c.endPoint);
    // The sound ends when its end point is heard, not a moment before.
    timers.Advance(c.endPoint - c.start - 1);
    EXPECT_EQ(ends, 0);
    timers.Advance(1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(s->IsOpen());
  }
}

// Shared traits of the rows: steps carries the direction, interval * |steps| never exceeds ms (285
// * 7 = 1995, 392 * 255 = 99960), and |steps * delta| never exceeds the difference (7 * 36 = 252
// of 255); zero ms, equal volumes, or ms shorter than the difference give the empty plan.
TEST(FadePlanTest, WorkedExamples) {
  struct Case {
    int from, to, ms;
    FadePlan plan;
  } cases[] = {
      {255, 0, 2000, {-7, 285, -36}},
      {4, 200, 3000, {15, 200, 13}},
      {0, 255, 100000, {255, 392, 1}},
      {255, 0, 200, {0, 0, 0}},    // shorter than the difference: at once
      {120, 120, 1000, {0, 0, 0}}, // nothing to fade
      {10, 200, 0, {0, 0, 0}},
      {100, 103, 1000, {3, 333, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " in " << c.ms);
    const FadePlan p = PlanFade(c.from, c.to, c.ms);
    EXPECT_EQ(p.steps, c.plan.steps);
    EXPECT_EQ(p.interval, c.plan.interval);
    EXPECT_EQ(p.delta, c.plan.delta);
  }
}

// Volumes each pass of a fade sets, with the moment it lands.
std::vector<std::pair<int, int>> Schedule(VirtualScheduler &timers, TSound &s, int untilMs) {
  std::vector<std::pair<int, int>> seen;
  const double t0 = timers.NowMs();
  int last = s.GetVolume();
  for (int t = 0; t <= untilMs; ++t) {
    // The first pass advances by 0 so that work due at once, such as a fade's first step, is
    // recorded at time 0; after that each 1 ms step gives every change its exact landing time.
    timers.Advance(t == 0 ? 0 : 1);
    const int v = s.GetVolume();
    if (v != last) seen.push_back({int(timers.NowMs() - t0), v});
    last = v;
  }
  return seen;
}

TEST_F(SoundTest, FadeDownToZeroLandsOnItsStepsAndEndsTheSound) {
  auto s = Sound(10000);
  CountEnds(*s);
  ASSERT_TRUE(s->Play(255, 0, 0, false));
  s->FadeDown(2000, 0);
  const auto seen = Schedule(timers, *s, 2500);
  // From 255 the first step of -36 lands at once (219), then one every 285 ms down to 3 at 1710;
  // the remainder is cleared by a last step to 0 at 1995, which closes the sound.
  const std::vector<std::pair<int, int>> want{{0, 219},    {285, 183},  {570, 147}, {855, 111},
                                              {1140, 75},  {1425, 39},  {1710, 3},  {1995, 0}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(s->IsOpen());
  EXPECT_FALSE(s->Fading());
  // What was heard follows the same steps.
  EXPECT_EQ(PeakAt(100), 20000 * 219 / 255 + 0);
  EXPECT_NEAR(PeakAt(1800), 20000 * 3 / 255, 1);
  EXPECT_EQ(PeakAt(2000), 0);
}

TEST_F(SoundTest, FadeUpAndFadeDownAreTheSameFade) {
  for (int up = 0; up < 2; ++up) {
    auto s = Sound(10000);
    ASSERT_TRUE(s->Play(4, 0, 0, false));
    if (up) s->FadeUp(3000, 200);
    else s->FadeDown(3000, 200);
    const auto seen = Schedule(timers, *s, 3100);
    ASSERT_EQ(seen.size(), 16u);
    // From 4 each step adds 13: 17 at 0 ms, 30 at 200 ms, up to 199 at 2800 ms, then 200 exactly
    // at 3000 ms; FadeDown toward a higher target rises just the same.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(seen[i], std::make_pair(200 * i, 17 + 13 * i));
    EXPECT_EQ(seen.back(), std::make_pair(3000, 200));
    EXPECT_TRUE(s->IsOpen());
    EXPECT_FALSE(s->Fading());
  }
}

TEST_F(SoundTest, SetVolumeWaitsForTheFadeButApplyVolumeWrites) {
  auto s = Sound(10000);
  ASSERT_TRUE(s->Play(255, 0, 0, false));
  s->FadeDown(2000, 100);
  timers.Advance(10);
  s->SetVolume(30);
  // A SetVolume during a fade does not change the volume, while ApplyVolume writes it at once, and
  // the fade continues from 60 toward 100.
  EXPECT_NE(s->GetVolume(), 30);
  s->ApplyVolume(60);
  EXPECT_EQ(s->GetVolume(), 60);
  // The fade goes on from where the volume stands.
  timers.Advance(2000);
  EXPECT_EQ(s->GetVolume(), 100);
  s->SetVolume(30);
  EXPECT_EQ(s->GetVolume(), 30);

  // Equal volumes: set once, over at once; a short fade to 0 ends the sound at once.
  s->FadeUp(5000, 30);
  // A fade from 30 to 30 plans nothing, so advancing by zero is enough for it to be over.
  timers.Advance(0);
  EXPECT_FALSE(s->Fading());
  CountEnds(*s);
  s->ApplyVolume(255);
  s->FadeDown(200, 0);
  // 200 ms is shorter than the 255 difference, so the volume goes to 0 at once, but the end is
  // delivered only on the next timer pass.
  EXPECT_EQ(ends, 0);  // never inside the call that asked for it
  timers.Advance(0);
  EXPECT_EQ(ends, 1);
}

TEST_F(SoundTest, ALoopingSoundOutlivesItsEndPoint) {
  auto s = Sound(1000);
  CountEnds(*s);
  s->SetLooping(true);
  ASSERT_TRUE(s->Play(255, 0, 0, false));
  timers.Advance(3500);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(s->Playing);
  // 3500 ms of a looping 1000 ms sound leave the position at 3500 mod 1000 = 500.
  EXPECT_EQ(s->GetPosition(), 500);
  EXPECT_EQ(PeakAt(3400), 20000);
  // Looping switched off while it plays: it ends at the next end of the sound.
  s->SetLooping(false);
  // With looping switched off, WatchEnd arms the end for the 500 ms left to the sound's end.
  s->WatchEnd();
  timers.Advance(499);
  EXPECT_EQ(ends, 0);
  timers.Advance(1);
  EXPECT_EQ(ends, 1);
}

TEST_F(SoundTest, AScrambledSoundPlaysFromByte14) {
  const std::string plain = WriteTone(dir.path() + "plain.wav", 400, 15000);
  const std::string scrambled = dir.path() + "scrambled.wav";
  // The marked file is the marker followed by the plain file's bytes, so both sounds should
  // produce the same samples.
  test::WriteFileBytes(scrambled, std::string(ScrambleMarker, kScrambleMarkerLength) + test::ReadFileBytes(plain));
  auto a = TSound::Create(engine, plain, 0);
  ASSERT_TRUE(a->Play(255, 0, 0, false));
  timers.Advance(500);
  auto b = TSound::Create(engine, scrambled, 1);
  ASSERT_TRUE(b->Play(255, 0, 0, false));
  EXPECT_EQ(b->EndPoint, 400);
  timers.Advance(500);
  const auto &all = capture->Samples();
  // Two captured samples per frame; the first half holds the plain sound (0 to 500 ms), the second
  // the marked one (500 to 1000 ms), and each ends in 100 ms of silence.
  const size_t half = size_t(capture->FrameAt(500)) * 2;
  ASSERT_GE(all.size(), 2 * half);
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + ptrdiff_t(half), all.begin() + ptrdiff_t(half)));
  EXPECT_EQ(capture->Peak(0, capture->FrameAt(400)), 15000);
}

// A missing file, a too-short file, a marker with nothing after it, and text under a sound
// extension each fail in Play with an error text, and none of them later reports an end.
TEST_F(SoundTest, FilesThatAreNoSoundFailToPlay) {
  test::WriteFileBytes(dir.path() + "short.wav", "MXAP");
  test::WriteFileBytes(dir.path() + "marker.wav", std::string(ScrambleMarker, kScrambleMarkerLength));
  test::WriteFileBytes(dir.path() + "text.mp3", "no sound in here, only words words words words");
  for (const char *name : {"missing.wav", "short.wav", "marker.wav", "text.mp3"}) {
    SCOPED_TRACE(name);
    auto s = TSound::Create(engine, dir.path() + name, 0);
    CountEnds(*s);
    EXPECT_FALSE(s->Play(255, 0, 0, false));
    EXPECT_FALSE(s->Playing);
    EXPECT_FALSE(s->Error().empty());
  }
  timers.Advance(100);
  EXPECT_EQ(ends, 0);
}

TEST_F(SoundTest, ReleaseLaterFreesTheSoundOnlyAfterItsHandler) {
  std::shared_ptr<TSound> holder = Sound(300);
  std::weak_ptr<TSound> watch = holder;
  bool aliveInHandler = false;
  holder->OnEnd = [&](TSound &s) {
    // ReleaseLater keeps the object alive through the handler even though the last shared_ptr is
    // dropped on the next line; it is freed only after the notification returns.
    s.ReleaseLater();
    holder.reset();  // the owner lets go inside the notification
    aliveInHandler = !watch.expired();
  };
  ASSERT_TRUE(holder->Play(255, 0, 0, false));
  timers.Advance(300);
  EXPECT_TRUE(aliveInHandler);
  EXPECT_TRUE(watch.expired());
}

TEST_F(SoundTest, ASoundFreedWhileItFadesAndWatchesLeavesNothingBehind) {
  // The handlers capture syncs and ends by reference; both must stay 0 after the sound is
  // destroyed at 500 ms, before its sync at 1000 ms or the end of its fade at 4000 ms.
  int syncs = 0;
  {
    auto s = Sound(5000);
    CountEnds(*s);
    ASSERT_TRUE(s->Play(255, 0, 0, false));
    s->FadeDown(4000, 0);
    s->SetSyncPoint(1000, [&](TSound &) { ++syncs; });
    timers.Advance(500);
  }
  timers.Advance(6000);
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(timers.PendingTimers(), 1u);  // the output's pump
  // Silence at 1000 ms shows that the destroyed sound left the mix.
  EXPECT_EQ(PeakAt(1000), 0);
}

}  // namespace
}  // namespace vistrola
