// The slide sound control on virtual time: sounds mixed into a capture output,
// the sequencer's side played by a recording sink.
#include "presentation/show_sound_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_engine.h"
#include "media/audio_output.h"
#include "media/sound.h"
#include "platform/scheduler.h"
#include "media/wav_fixture.h"
#include "platform/messages.h"
#include "show/slide.h"
#include "show/slide_show.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

constexpr uint8_t kCut = 55;    // flicker-free: no transition time
constexpr uint8_t kBlend = 0;

class SoundControlTest : public testing::Test, public SoundEventSink {
 public:
  // Members are built in declaration order, so `timers`, `engine` and `control` already exist
  // here. The capture output plays at the tones' own 8000 Hz, and the show starts empty until
  // AddSlide fills it.
  SoundControlTest() {
    // At the tones' own rate: levels read back unchanged by resampling.
    auto c = std::make_unique<CaptureAudioOutput>(timers, 8000);
    // The raw pointer is taken before the output is moved into the engine, which then owns it. The
    // fixture keeps reading samples through it.
    capture = c.get();
    engine.Start(std::move(c));
    show = std::make_unique<TSlideShow>(ScreenInfo{320, 240, 96}, messages, nullptr);
    control.SetShow(show.get());
    // The fixture is its own event sink, so every end and sync lands in `events` as a string
    // stamped with virtual time.
    control.SetEventSink(this);
  }

  // A slide shown for `ms`, with a cut and no sounds.
  TSlide &AddSlide(uint8_t duration = sdTimeElapsed, int ms = 5000) {
    // The show owns the slide. The returned reference stays valid after the move because moving a
    // unique_ptr leaves the pointee where it is.
    auto s = std::make_unique<TSlide>(show.get());
    s->Duration = duration;
    s->Additional_Time = ms;
    s->Transition.TransitionNumber = kCut;
    TSlide &ref = *s;
    // Inserting at SlideCount() appends, so slide indexes follow the order of AddSlide calls.
    show->AddSlide(std::move(s), show->SlideCount());
    return ref;
  }
  // A tone file of ms at amplitude (8 kHz mono keeps long ones small).
  std::string Tone(int ms, int amplitude = 10000) {
    // The counter gives each tone its own file (t0.wav, t1.wav, ...) within a test.
    return test::WriteTone(dir.path() + "t" + std::to_string(files++) + ".wav", ms, amplitude, 8000, 1);
  }
  static void Plays(TSlideSound &r, const std::string &file, int volume = 255) {
    r.Play_Sound = 1;
    r.FileName = file;
    r.Volume = uint16_t(volume);
  }
  // What the sequencer hands over: the slide with the style sheet applied.
  bool Display(int index) {
    // The stored slide is not passed itself: a fresh copy with the style sheet applied is what the
    // control sees.
    TSlide copy(show.get());
    copy.ApplyStyleSheet(*show->SlideAt(index), show->StyleSheet, false);
    // `shown` is read by the sink in the last test to find which slide is waiting.
    shown = index;
    return control.DisplaySounds(copy);
  }
  // A tone's peak at a volume, as the mixer scales it.
  static int Level(int amplitude, int volume) { return int(std::lround(amplitude * volume / 255.0)); }
  // A 5 ms window is 40 frames at 8000 Hz.
  int PeakAt(double ms) const { return capture->Peak(capture->FrameAt(ms), capture->FrameAt(ms + 5)); }
  int Now() { return int(timers.NowMs()); }

  // The suffix appears only if the control has already cleared the slot while notifying. Expected
  // strings without it show that the sound is still held during the call.
  void SoundEnded(int kind) override {
    events.push_back("end" + std::to_string(kind) + "@" + std::to_string(Now()) +
                     (control.HasSound(kind) ? "" : " (slot already empty)"));
  }
  void SyncReached() override { events.push_back("sync@" + std::to_string(Now())); }

  test::TempDir dir;
  int files = 0;
  RecordingMessageSink messages;
  // Virtual time moves only when a test calls Advance, so every timestamp below is exact.
  VirtualScheduler timers;
  AudioEngine engine{timers};
  CaptureAudioOutput *capture = nullptr;
  std::unique_ptr<TSlideShow> show;
  ShowSoundControl control{engine};
  std::vector<std::string> events;
  // Stays -1 until the first Display.
  int shown = -1;
};

TEST_F(SoundControlTest, TheSoundASlideWaitsForEndsOnceAndNeverLoops) {
  TSlide &s = AddSlide(sdForeSoundEnded, 700);
  Plays(s.ForeSound, Tone(1500));
  // A looping sound would never end, so the control turns looping off for the sound the slide
  // waits for.
  s.ForeSound.Loop = 1;  // ignored: the slide waits for this sound's end
  ASSERT_TRUE(Display(0));
  ASSERT_TRUE(control.HasSound(0));
  // A weak_ptr watches the sound's lifetime without keeping it alive.
  std::weak_ptr<TSound> sound = control.Current(0)->shared_from_this();
  EXPECT_FALSE(control.Current(0)->Looping);
  timers.Advance(5000);
  EXPECT_EQ(events, (std::vector<std::string>{"end0@1500"}));
  EXPECT_FALSE(control.HasSound(0));
  EXPECT_TRUE(sound.expired());  // released after the notification
  // At full volume the 1500 ms tone peaks at its amplitude up to its last sample and is silent
  // from 1500 ms.
  EXPECT_EQ(PeakAt(1490), 10000);
  EXPECT_EQ(PeakAt(1500), 0);
}

TEST_F(SoundControlTest, SyncFiresOnceWhenHeardAndAnEarlyEndReportsTheEndInstead) {
  TSlide &a = AddSlide(sdForeSoundSync, 1500);
  Plays(a.ForeSound, Tone(4000));
  // Playback starts 1000 ms into the file, so the sync at file position 2500 is heard at virtual
  // 1500.
  a.ForeSound.StartPoint = 1000;
  TSlide &b = AddSlide(sdBackSoundSync, 3000);
  Plays(b.BackSound, Tone(2000));
  Display(0);
  control.RequestSync(0, 2500);
  timers.Advance(1499);
  EXPECT_TRUE(events.empty());
  timers.Advance(1);
  EXPECT_EQ(events, (std::vector<std::string>{"sync@1500"}));
  events.clear();
  Display(1);
  // The 2000 ms back sound ends at 1500 + 2000 = 3500, before its sync point, so an end is
  // reported and no sync. The 4000 ms fore sound, started at 1000, ends at 3000.
  control.RequestSync(1, 3000);  // after the end of its 2000 ms sound
  timers.Advance(5000);
  // The fore sound went on under the second slide to its own end.
  EXPECT_EQ(events, (std::vector<std::string>{"end0@3000", "end1@3500"}));
}

TEST_F(SoundControlTest, AContinuingSoundKeepsLoopingOnlyWhileSlidesAllowIt) {
  TSlide &a = AddSlide();
  Plays(a.BackSound, Tone(1000));
  a.BackSound.Loop = 1;
  TSlide &b = AddSlide();
  // This slide plays no sound of its own, so its Loop and Volume settings act on the back sound
  // already playing.
  b.BackSound.Loop = 1;
  b.BackSound.Volume = 128;  // re-levels the sound that goes on
  TSlide &c = AddSlide();
  c.BackSound.Volume = 128;  // Loop off: the sound ends at its next end
  // The looping 1000 ms tone restarts at 1000, 2000, 3000 and 4000. With looping off at 3000, it
  // ends at the 4000 boundary.
  Display(0);
  timers.Advance(2300);
  Display(1);
  EXPECT_TRUE(control.Current(1)->Looping);
  timers.Advance(1000);
  EXPECT_EQ(PeakAt(3000), Level(10000, 128));
  Display(2);
  EXPECT_FALSE(control.Current(1)->Looping);
  timers.Advance(3000);
  EXPECT_EQ(events, (std::vector<std::string>{"end1@4000"}));
  EXPECT_EQ(PeakAt(3990), Level(10000, 128));
  EXPECT_EQ(PeakAt(4000), 0);
}

TEST_F(SoundControlTest, ASlideThatFadesOutAContinuingSoundEndsIt) {
  TSlide &a = AddSlide();
  Plays(a.ForeSound, Tone(20000));
  TSlide &b = AddSlide();
  b.ForeSound.FadeOption = foFadeDown;
  b.ForeSound.Volume = 0;
  b.ForeSound.FadeTime = 2000;
  Display(0);
  timers.Advance(1000);
  Display(1);
  timers.Advance(3000);
  // 255 to 0 in 7 steps of 285 ms: silent at 1000 + 1995.
  EXPECT_EQ(events, (std::vector<std::string>{"end0@2995"}));
  EXPECT_FALSE(control.HasSound(0));
  // The first step applies at once, so the level is already below 255 at 1000.
  EXPECT_EQ(PeakAt(1000), Level(10000, 219));
  EXPECT_EQ(PeakAt(2800), Level(10000, 3));
  EXPECT_EQ(PeakAt(2995), 0);
}

TEST_F(SoundControlTest, ANewSoundReplacesTheOldOneWhichEndsWithNotice) {
  TSlide &a = AddSlide();
  Plays(a.ForeSound, Tone(5000, 6000));
  a.ForeSound.FadeOption = foFadeUp;
  a.ForeSound.FadeTime = 1000;
  a.ForeSound.Volume = 200;
  TSlide &b = AddSlide();
  Plays(b.ForeSound, Tone(5000, 12000));
  Display(0);
  // After its 1000 ms fade the volume has reached the slide's 200, which the check at 2000
  // confirms.
  EXPECT_EQ(control.Current(0)->GetVolume(), 4);  // a fade up starts at 4
  timers.Advance(2000);
  EXPECT_EQ(control.Current(0)->GetVolume(), 200);
  Display(1);
  // The old sound is ended and reported at the moment the new slide shows. The new 12000 tone then
  // plays at full volume from 2000.
  EXPECT_EQ(events, (std::vector<std::string>{"end0@2000"}));
  ASSERT_TRUE(control.HasSound(0));
  timers.Advance(100);
  EXPECT_EQ(PeakAt(1990), Level(6000, 200));
  EXPECT_EQ(PeakAt(2000), 12000);
}

TEST_F(SoundControlTest, AForeSoundThatCannotStartLeavesTheBackChannelAlone) {
  TSlide &a = AddSlide();
  Plays(a.ForeSound, dir.path() + "missing.wav");
  Plays(a.BackSound, Tone(1000));
  // The failed fore sound makes DisplaySounds return false, and the back sound on the same slide
  // is not started either.
  EXPECT_FALSE(Display(0));
  EXPECT_FALSE(control.HasSound(0));
  EXPECT_FALSE(control.HasSound(1));
  // Volume 0 on a slide's own sound: it ends as it starts.
  TSlide &b = AddSlide();
  Plays(b.ForeSound, Tone(1000), 0);
  EXPECT_FALSE(Display(1));
  // A sound the slide starts at volume 0 reports its end at once, at virtual 0.
  EXPECT_EQ(events, (std::vector<std::string>{"end0@0"}));
  EXPECT_FALSE(control.HasSound(0));
}

TEST_F(SoundControlTest, AMissingSoundIsFetchedFromTheArchiveOnce) {
  const std::string stock = Tone(1000);
  std::vector<std::string> asked;
  ArchiveFetch fetch;
  fetch.baseDirectory = dir.path();
  fetch.extract = [&](const std::vector<std::string> &names) {
    asked.insert(asked.end(), names.begin(), names.end());
    test::WriteFileBytes(dir.path() + "song.wav", test::ReadFileBytes(stock));
  };
  ShowSoundControl fetching(engine, &fetch);
  fetching.SetShow(show.get());
  TSlide &a = AddSlide();
  // The slide names Song.WAV, but the archive is asked for song.wav, and the extracted file at
  // that name is what plays.
  Plays(a.ForeSound, dir.path() + "Song.WAV");
  TSlide copy(show.get());
  copy.ApplyStyleSheet(a, show->StyleSheet, false);
  EXPECT_TRUE(fetching.DisplaySounds(copy));
  EXPECT_TRUE(fetching.HasSound(0));
  // The second display finds the file on disk, so `asked` keeps one entry.
  EXPECT_TRUE(fetching.DisplaySounds(copy));  // on disk now: not asked again
  EXPECT_EQ(asked, (std::vector<std::string>{"song.wav"}));
}

TEST_F(SoundControlTest, ResumeWalksTheTimelineOfTheSlidesBefore) {
  struct Case {
    const char *name;
    std::function<void(SoundControlTest &)> build;
    int jumpTo;
    // These are the expected positions in ms of the restarted fore and back sounds after the jump.
    int foreAt, backAt;  // -1: no sound restarted
  };
  const std::vector<Case> cases = {
      {"the worked example: -1000 + 5000 + 5000",
       [](SoundControlTest &t) {
         t.AddSlide();
         t.AddSlide();
         TSlide &s2 = t.AddSlide();
         t.Plays(s2.ForeSound, t.Tone(60000), 200);
         s2.Transition.TransitionNumber = kBlend;
         s2.Transition.Milliseconds = 1000;
         // Slides 3 and 4 play nothing but keep volume 200, so the fore sound still runs at the
         // jump. Slide 2's 1000 ms blend takes 1000 off the two 5000 ms slides: 9000.
         t.AddSlide().ForeSound.Volume = 200;
         t.AddSlide().ForeSound.Volume = 200;
       },
       4, 9000, -1},
      {"jump to the first slide",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide();
         t.Plays(s0.ForeSound, t.Tone(60000));
         t.Plays(s0.BackSound, t.Tone(60000));
       },
       0, -1, -1},
      {"a sound that ended before the jump",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide();
         t.Plays(s0.ForeSound, t.Tone(4000));
         t.AddSlide();
         // The 4000 ms tone has ended within the 10000 ms of slides 0 and 1.
         t.AddSlide();
       },
       2, -1, -1},
      {"back volume 0 on the slide before the target",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide();
         t.Plays(s0.BackSound, t.Tone(60000));
         t.Plays(s0.ForeSound, t.Tone(60000));
         TSlide &s1 = t.AddSlide();
         // Volume 0 silences the back sound before slide 2, while the fore sound is resumed at
         // 5000 + 5000.
         s1.BackSound.Volume = 0;
         t.AddSlide();
       },
       2, 10000, -1},
      {"a fore sound waited for moves the back sound on",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide(sdForeSoundEnded, 300);
         t.Plays(s0.ForeSound, t.Tone(2000));
         t.Plays(s0.BackSound, t.Tone(60000));
         // The fore tone ends at 2000 and slide 0 stays 300 more. Slide 1 leaves at its back sync,
         // so the back sound resumes at 4000.
         t.AddSlide(sdBackSoundSync, 4000);
         t.AddSlide();
       },
       2, -1, 4000},
      {"a slide that fades its sound to silence leaves nothing to resume",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide(sdTimeElapsed, 1000);
         t.Plays(s0.ForeSound, t.Tone(60000));
         s0.ForeSound.FadeOption = foFadeDown;
         s0.ForeSound.Volume = 0;
         s0.ForeSound.FadeTime = 3000;
         // The fade reaches silence within slide 0's time. Slide 1's volume 100 does not bring the
         // sound back.
         s0.BackSound.Volume = 0;
         TSlide &s1 = t.AddSlide(sdTimeElapsed, 1000);
         s1.ForeSound.Volume = 100;
         t.AddSlide();
         t.AddSlide();
       },
       2, -1, -1},
      {"a key slide counts 5000 ms",
       [](SoundControlTest &t) {
         TSlide &s0 = t.AddSlide(sdEnterPressed);
         t.Plays(s0.BackSound, t.Tone(60000));
         // An Enter-waiting slide counts as 5000 ms: 700 + 5000 = 5700.
         s0.BackSound.StartPoint = 700;
         t.AddSlide();
       },
       1, -1, 5700},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh show and rebinds the control, so slide indexes start at 0 again.
    show = std::make_unique<TSlideShow>(ScreenInfo{320, 240, 96}, messages, nullptr);
    control.SetShow(show.get());
    c.build(*this);
    control.ResumeSoundsAt(c.jumpTo);
    // Advancing by zero runs the work the resume queued without moving time.
    timers.Advance(0);
    for (int kind = 0; kind < 2; ++kind) {
      const int want = kind == 0 ? c.foreAt : c.backAt;
      TSound *s = control.Current(kind);
      if (want < 0) {
        EXPECT_EQ(s, nullptr) << "kind " << kind;
      } else {
        ASSERT_NE(s, nullptr) << "kind " << kind;
        EXPECT_EQ(s->GetPosition(), want) << "kind " << kind;
        EXPECT_TRUE(s->Playing);
      }
    }
  }
}

TEST_F(SoundControlTest, ResumedSoundPlaysAtTheVolumeOfTheSlideBeforeTheTarget) {
  TSlide &s0 = AddSlide();
  Plays(s0.ForeSound, Tone(60000));
  AddSlide().ForeSound.Volume = 51;
  AddSlide();
  control.ResumeSoundsAt(2);
  timers.Advance(100);
  ASSERT_TRUE(control.HasSound(0));
  // The tone is at 5000 + 5000 from slides 0 and 1, plus the 100 ms advanced.
  EXPECT_EQ(control.Current(0)->GetPosition(), 10100);
  EXPECT_EQ(PeakAt(50), Level(10000, 51));
}

TEST_F(SoundControlTest, DetachedSoundsEndSilentlyAndStopAudioFreesEverything) {
  TSlide &a = AddSlide(sdForeSoundSync, 800);
  Plays(a.ForeSound, Tone(1000));
  Plays(a.BackSound, Tone(5000));
  Display(0);
  control.RequestSync(0, 800);
  // With no sink the sounds still end and their slots clear, but no events arrive.
  control.SetEventSink(nullptr);  // the Go To Slide dialog is open
  timers.Advance(2000);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(control.HasSound(0));  // ended and cleared all the same
  control.SetEventSink(this);
  std::weak_ptr<TSound> back = control.Current(1)->shared_from_this();
  // StopAudio releases the held back sound and stops the engine without reporting ends.
  control.StopAudio();
  EXPECT_FALSE(control.HasSound(1));
  EXPECT_TRUE(back.expired());
  EXPECT_FALSE(engine.Running());
  EXPECT_TRUE(events.empty());
  // Without a running engine nothing starts, and that is all.
  EXPECT_FALSE(Display(0));
}

// The sequencer's waiting rule in a few lines, to see a show timed by its
// sounds advance when they are heard to end.
TEST_F(SoundControlTest, SlidesWaitingForTheirSoundsAdvanceWhenTheSoundsAreHeardToEnd) {
  TSlide &a = AddSlide(sdForeSoundEnded, 700);
  Plays(a.ForeSound, Tone(1500, 5000));
  TSlide &b = AddSlide(sdBackSoundEnded, 300);
  Plays(b.BackSound, Tone(1000, 7000));
  b.BackSound.StartPoint = 200;
  TSlide &c = AddSlide(sdTimeElapsed, 1000);
  Plays(c.ForeSound, Tone(3000, 9000));
  // A minimal sequencer: when the sound the shown slide waits for ends, it shows the next slide
  // after that slide's Additional_Time.
  struct Loop : SoundEventSink {
    SoundControlTest &t;
    std::vector<int> shownAt;
    explicit Loop(SoundControlTest &test) : t(test) {}
    void Show(int i) {
      shownAt.push_back(int(t.timers.NowMs()));
      t.Display(i);
    }
    void SoundEnded(int kind) override {
      const TSlide &s = *t.show->SlideAt(t.shown);
      if (s.Duration == (kind == 0 ? sdForeSoundEnded : sdBackSoundEnded) && t.shown + 1 < t.show->SlideCount())
        t.timers.Start(s.Additional_Time, [this] { Show(t.shown + 1); });
    }
    void SyncReached() override {}
  } loop(*this);
  control.SetEventSink(&loop);
  loop.Show(0);
  timers.Advance(6000);
  // Slide 1 shows at 1500 + 700 = 2200. Its back tone starts 200 ms in, ends after 800 ms at 3000,
  // and slide 2 follows 300 ms later at 3300.
  EXPECT_EQ(loop.shownAt, (std::vector<int>{0, 2200, 3300}));
  // On the capture: each sound's last sample, the pause, the next sound.
  EXPECT_EQ(PeakAt(1495), 5000);
  // The fore tone is silent from its end until slide 1's back tone starts.
  EXPECT_EQ(capture->Peak(capture->FrameAt(1500), capture->FrameAt(2200)), 0);
  EXPECT_EQ(PeakAt(2200), 7000);
  EXPECT_EQ(PeakAt(2995), 7000);
  EXPECT_EQ(capture->Peak(capture->FrameAt(3000), capture->FrameAt(3300)), 0);
  EXPECT_EQ(PeakAt(3300), 9000);
}

}  // namespace
}  // namespace vistrola
