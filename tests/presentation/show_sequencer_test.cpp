// The show's timeline on virtual time: the real sequencer, prefetcher and
// off-screen stage, no window, no sleeping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/scheduler.h"
#include "media/audio_engine.h"
#include "media/audio_output.h"
#include "presentation/offscreen_stage.h"
#include "presentation/show_sound_control.h"
#include "presentation/show_sequencer.h"
#include "presentation/slide_prefetcher.h"
#include "show/slide_show.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

// Sounds that exist only as flags; the test decides when they end.
class FakeSounds final : public SlideSoundControl {
 public:
  void SetEventSink(SoundEventSink *sink) override { this->sink = sink; }
  bool DisplaySounds(const TSlide &s) override {
    playing[0] = playing[0] || s.ForeSound.Play_Sound;
    playing[1] = playing[1] || s.BackSound.Play_Sound;
    ++displayed;
    return true;
  }
  void ResumeSoundsAt(int index) override { resumedAt.push_back(index); }
  void ReleaseSounds() override { playing[0] = playing[1] = false; ++released; }
  bool HasSound(int kind) const override { return playing[kind]; }
  void RequestSync(int kind, int ms) override { syncs.push_back({kind, ms}); }
  void End(int kind) {
    playing[kind] = false;
    sink->SoundEnded(kind);
  }

  SoundEventSink *sink = nullptr;
  bool playing[2] = {false, false};
  int displayed = 0, released = 0;
  std::vector<int> resumedAt;
  std::vector<std::pair<int, int>> syncs;
};

class SequencerTest : public testing::Test {
 protected:
  // Slides with a flicker-free cut and the given times (ms); a slide whose day
  // mask is 0 is never active by its schedule.
  TSlideShow *MakeShow(const std::vector<int> &times, const std::vector<uint8_t> &dayMasks = {},
                                       const std::vector<uint8_t> &durations = {}, uint8_t loop = 1,
                                       std::function<void(test::SlideDesc &, size_t)> tweak = {}) {
    test::ShowDesc desc;
    desc.loopShow = loop;
    for (size_t i = 0; i < times.size(); ++i) {
      test::SlideDesc s;
      s.transition.number = 55;
      s.additionalTime = times[i];
      s.duration = i < durations.size() ? durations[i] : 1;
      if (i < dayMasks.size()) s.schedule.dayMask = dayMasks[i];
      if (tweak) tweak(s, i);
      desc.slides.push_back(s);
    }
    const std::string path = dir.path() + "show" + std::to_string(++files) + ".sho";
    EXPECT_TRUE(test::WriteShowFile(path, desc));
    auto show = std::make_unique<TSlideShow>(ScreenInfo{320, 240, 96}, messages, nullptr);
    EXPECT_TRUE(show->Open(path));
    show->NumberSlides();
    shows.push_back(std::move(show));
    return shows.back().get();
  }

  ShowSequencer &Start(std::vector<TSlideShow *> shows, SequencerOptions o = {}) {
    o.waitForSlides = true;
    o.dateClock = &now;
    sequencer = std::make_unique<ShowSequencer>(std::move(shows), stage, prefetcher, &sounds, scheduler, o);
    sequencer->Start();
    return *sequencer;
  }
  // Runs until done or a virtual hour has passed.
  bool RunUntil(const std::function<bool()> &done) { return scheduler.RunUntil(done, 3600000); }
  // The virtual time at which slide number n (counting shown slides) appeared.
  std::vector<double> shownAt;
  void RecordTimes() {
    sequencer->AfterSlideShown = [this](ShowSequencer &) { shownAt.push_back(scheduler.NowMs()); };
  }

  test::TempDir dir;
  int files = 0;
  RecordingMessageSink messages;
  // Before the sequencer: its worker may still be reading a show when a test ends.
  std::vector<std::unique_ptr<TSlideShow>> shows;
  FixedClock now{EncodeDateTime(2026, 12, 13, 12)};
  VirtualScheduler scheduler;
  OffscreenStage stage{QSize(160, 120), scheduler, 25};
  SlidePrefetcher prefetcher{scheduler, nullptr, "", &now};
  FakeSounds sounds;
  std::unique_ptr<ShowSequencer> sequencer;
};

TEST_F(SequencerTest, SchedulesSkipSlidesButNeverTheFirstAfterAWrap) {
  auto show = MakeShow({5, 5, 5, 5}, {0, 127, 0, 127});
  ShowSequencer &s = Start({show});
  ASSERT_TRUE(RunUntil([&] { return s.History.size() >= 7; }));
  EXPECT_EQ(s.History, (std::vector<int>{0, 1, 3, 0, 1, 3, 0}));
  EXPECT_EQ(sounds.resumedAt, std::vector<int>{0});  // the start is a jump to slide 0
  s.Stop();
  ASSERT_TRUE(RunUntil([&] { return stage.Ended(); }));
  EXPECT_EQ(stage.Result(), 2);
  EXPECT_EQ(s.ResultIndex, 0);
  EXPECT_FALSE(show->Playing());
}

TEST_F(SequencerTest, WaitingRulesOnTheTimeline) {
  // Enter-waiting slides stay 5000 ms, long times run in slices of 60000 ms,
  // a sync with no sound playing advances after 1500 ms.
  struct Case {
    uint8_t duration;
    int time;
    int remaining, interval;
    double nextAt;
  } cases[] = {
      {sdEnterPressed, 100, 5000, 5000, 5000},
      {sdTimeElapsed, 150000, 150000, 60000, 150000},
      {sdTimeElapsed, 0, 0, 1, 1},
      {sdForeSoundSync, 700, 1500, 1500, 1500},
      {sdBackSoundSync, 700, 1500, 1500, 1500},
      {sdForeSoundEnded, 700, 0, 1, 1},  // no sound: moves on after 1 ms
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.duration));
    auto show = MakeShow({c.time, 100}, {}, {c.duration, 1});
    ShowSequencer &s = Start({show});
    shownAt.clear();
    RecordTimes();
    int remaining = -1, interval = -1;
    bool active = false;
    s.AfterSlideShown = [&](ShowSequencer &q) {
      shownAt.push_back(scheduler.NowMs());
      if (remaining >= 0) return;
      remaining = q.RemainingTime;
      interval = q.SlideTimer().Interval();
      active = q.SlideTimer().IsActive();
    };
    ASSERT_TRUE(RunUntil([&] { return shownAt.size() >= 2; }));
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(interval, c.interval);
    EXPECT_TRUE(active);
    EXPECT_DOUBLE_EQ(shownAt[1] - shownAt[0], c.nextAt);
    sequencer.reset();
  }
}

TEST_F(SequencerTest, TransitionTimeCountsAgainstTheSlideTime) {
  // A 1000 ms blend on a 2000 ms slide: the next slide starts 2000 ms after
  // the previous one did, whatever the transition took.
  auto show = MakeShow({2000, 2000, 2000}, {}, {}, 1, [](test::SlideDesc &s, size_t i) {
    s.transition.number = 0;
    s.transition.milliseconds = 1000;
    s.background.color = i == 1 ? 0x0000FF : 0x00FF00;
  });
  std::vector<std::pair<double, QRgb>> frames;
  stage.OnFrame = [&](const Bitmap &f, double at) { frames.push_back({at, f.pixel(80, 60)}); };
  ShowSequencer &s = Start({show});
  RecordTimes();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() >= 3; }));
  EXPECT_DOUBLE_EQ(shownAt[2] - shownAt[1], 2000);
  EXPECT_EQ(s.TransitionTime, 1000);
  // 25 frames a second for 1000 ms, ending on the new slide.
  EXPECT_EQ(stage.TransitionFrames(), 3 * 25);
  EXPECT_EQ(stage.Picture().pixel(80, 60) & 0xffffff, 0x00ff00u);  // 0x00BBGGRR green
}

TEST_F(SequencerTest, GoToJumpsAtOnceAndCancelMovesOn) {
  auto show = MakeShow({100000, 100000, 100000, 100000});
  ShowSequencer &s = Start({show});
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 1; }));
  scheduler.RunFor(1000);
  EXPECT_EQ(s.BeginGoTo(), 1);
  EXPECT_FALSE(s.SlideTimer().IsActive());  // the slide stays while the user chooses
  s.EndGoTo(3);
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 2; }));
  EXPECT_EQ(sounds.resumedAt, (std::vector<int>{0, 3}));
  EXPECT_EQ(s.BeginGoTo(), 0);  // wraps
  const double before = scheduler.NowMs();
  s.EndGoTo(std::nullopt);  // cancelled: the slide due next, without waiting
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 3; }));
  EXPECT_EQ(s.History, (std::vector<int>{0, 3, 0}));
  EXPECT_LT(scheduler.NowMs() - before, 10);
}

TEST_F(SequencerTest, SoundEndAndSyncDecideWhenSlidesMove) {
  // Slide 0 waits for its fore sound and then 700 ms more; slide 1 moves on at
  // its back sound's sync point; slide 2 is a fore sync slide whose sound
  // ends before the sync point: it moves on at once.
  auto show = MakeShow({700, 4000, 8000, 100000}, {}, {sdForeSoundEnded, sdBackSoundSync, sdForeSoundSync, 1}, 1,
                       [](test::SlideDesc &s, size_t i) {
                         if (i == 0 || i == 2) s.foreSound = {1, "fore.wav"};
                         if (i == 1) s.backSound = {1, "back.wav"};
                       });
  ShowSequencer &s = Start({show});
  RecordTimes();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 1; }));
  EXPECT_FALSE(s.SlideTimer().IsActive());  // waits for the sound
  scheduler.RunFor(3000);
  EXPECT_EQ(s.History.size(), 1u);
  sounds.End(0);
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 2; }));
  EXPECT_DOUBLE_EQ(shownAt[1], 3000 + 700);
  ASSERT_EQ(sounds.syncs.back(), (std::pair<int, int>{1, 4000}));
  scheduler.RunFor(500);
  s.SyncReached();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 3; }));
  EXPECT_DOUBLE_EQ(shownAt[2], 3700 + 500);
  ASSERT_EQ(sounds.syncs.back(), (std::pair<int, int>{0, 8000}));
  scheduler.RunFor(200);
  sounds.End(0);
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 4; }));
  EXPECT_NEAR(shownAt[3], 4200 + 200, 1);
  // A sound that ends while a slide waits for time changes nothing.
  sounds.playing[1] = true;
  sounds.End(1);
  scheduler.RunFor(50000);
  EXPECT_EQ(s.History.size(), 4u);
}

TEST_F(SequencerTest, VideoSlidePlaysInItsBoxOnVirtualTime) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const std::string video = dir.path() + "clip.avi";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " +
                         video).c_str()),
            0);
  // A video slide whose stored duration waits for a sound: its video, then
  // its own time, then what is left of 3000 ms.
  TSlideShow *show = MakeShow({100, 100000}, {}, {sdForeSoundEnded, 1}, 1, [&](test::SlideDesc &s, size_t i) {
    if (i != 0) return;
    s.folder = dir.path();
    s.name = "clip.avi";
    s.center = 0;
    s.pictureLeft = 40 * 15, s.pictureTop = -30 * 15, s.pictureWidth = 64 * 15, s.pictureHeight = -48 * 15;
  });
  ShowSequencer &s = Start({show});
  RecordTimes();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 1; }));
  // The slide was laid out for 320 x 240 and composed at half that size.
  const QRect box(20, 15, 32, 24);
  const Bitmap first = stage.Picture().copy(box);
  scheduler.RunFor(300);
  const Bitmap later = stage.Picture().copy(box);
  EXPECT_NE(first, later) << "the picture box did not move";
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 2; }));
  EXPECT_DOUBLE_EQ(shownAt[1] - shownAt[0], 500 + 100 + 2900);
}

TEST_F(SequencerTest, SlidesWaitForTheirSoundsAsTheyAreHeard) {
  // Real sounds through the mixer into a capture output on the same virtual
  // clock: slide 0 waits for its 2 s tone's end and 700 ms more; slide 1
  // moves on at its tone's sync point, 1200 ms in.
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  for (const char *name : {"a.wav", "b.wav"})
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 " +
                           dir.path() + name).c_str()),
              0);
  TSlideShow *show = MakeShow({700, 1200, 100000}, {}, {sdForeSoundEnded, sdForeSoundSync, 1}, 1,
                              [&](test::SlideDesc &s, size_t i) {
                                if (i < 2) s.foreSound = {1, dir.path() + (i == 0 ? "a.wav" : "b.wav")};
                              });
  AudioEngine engine(scheduler);
  auto output = std::make_unique<CaptureAudioOutput>(scheduler, 8000);
  CaptureAudioOutput *capture = output.get();
  ASSERT_TRUE(engine.Start(std::move(output)));
  ShowSoundControl control(engine);
  SequencerOptions o;
  o.waitForSlides = true;
  o.dateClock = &now;
  sequencer = std::make_unique<ShowSequencer>(std::vector<TSlideShow *>{show}, stage, prefetcher, &control,
                                              scheduler, o);
  RecordTimes();
  sequencer->Start();
  ASSERT_TRUE(RunUntil([&] { return sequencer->History.size() == 3; }));
  capture->CatchUp();
  // The first tone is heard from slide 0's start to its end; the slide after
  // it comes 700 ms later.
  const auto &pcm = capture->Samples();
  int64_t lastHeard = -1;
  for (int64_t f = capture->FirstFrame(); f < capture->FirstFrame() + int64_t(pcm.size() / 2); ++f)
    if (f < capture->FrameAt(shownAt[1]) && pcm[size_t(2 * (f - capture->FirstFrame()))] != 0) lastHeard = f;
  ASSERT_GT(lastHeard, 0);
  EXPECT_NEAR(double(lastHeard + 1) / 8000 * 1000, shownAt[0] + 2000, 2);
  EXPECT_NEAR(shownAt[1], shownAt[0] + 2000 + 700, 2);
  EXPECT_NEAR(shownAt[2], shownAt[1] + 1200, 2);
  sequencer.reset();
}

TEST_F(SequencerTest, ShowsPlayInTurnAndAShowThatDoesNotRepeatEnds) {
  auto first = MakeShow({1000, 1000}, {}, {}, 0);
  auto second = MakeShow({500}, {}, {}, 0);
  SequencerOptions o;
  o.screenSaver = false;
  o.repeatShow = false;
  ShowSequencer &s = Start({first, second}, o);
  ASSERT_TRUE(RunUntil([&] { return stage.Ended(); }));
  EXPECT_EQ(s.History, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(stage.Result(), 1);
  EXPECT_FALSE(first->Playing());
  EXPECT_FALSE(second->Playing());
  EXPECT_GE(sounds.released, 2);
}

TEST_F(SequencerTest, CommandsNavigateOutsideAScreenSaverRun) {
  auto show = MakeShow({10000, 10000, 10000, 10000});
  SequencerOptions o;
  o.screenSaver = false;
  ShowSequencer &s = Start({show}, o);
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 1; }));
  s.Forward();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 2; }));
  s.Back();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 3; }));
  s.Back();  // from slide 0 to the last
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 4; }));
  EXPECT_EQ(s.History, (std::vector<int>{0, 1, 0, 3}));
  s.TogglePause();
  scheduler.RunFor(50000);
  EXPECT_EQ(s.History.size(), 4u);
  s.TogglePause();
  ASSERT_TRUE(RunUntil([&] { return s.History.size() == 5; }));
  EXPECT_FALSE(stage.Ended());

  // In a screen-saver run the same commands end the run.
  sequencer.reset();
  ShowSequencer &saver = Start({show});
  ASSERT_TRUE(RunUntil([&] { return saver.History.size() == 1; }));
  saver.Forward();
  ASSERT_TRUE(RunUntil([&] { return stage.Ended(); }));
  EXPECT_EQ(stage.Result(), 2);
}

}  // namespace
}  // namespace vistrola
