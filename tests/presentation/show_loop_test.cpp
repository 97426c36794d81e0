// The show loop on the offscreen platform: real Qt timers with short slide
// times, the effects' clock virtual (so durations computed from it are exact).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/messages.h"
#include "presentation/play.h"
#include "presentation/slide_prep_form.h"
#include "show/slide_show.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"
#include "transitions/clock.h"

namespace vistrola {
namespace {

class ShowLoopTest : public testing::Test {
 protected:
  // Slides with a flicker-free cut and the given durations (ms); a slide whose
  // mask is 0 is never active by its schedule.
  void MakeShow(const std::vector<int> &times, const std::vector<uint8_t> &dayMasks = {},
                const std::vector<uint8_t> &durations = {}) {
    test::ShowDesc desc;
    for (size_t i = 0; i < times.size(); ++i) {
      test::SlideDesc s;
      s.transition.number = 55;
      s.additionalTime = times[i];
      s.duration = i < durations.size() ? durations[i] : 1;
      if (i < dayMasks.size()) s.schedule.dayMask = dayMasks[i];
      desc.slides.push_back(s);
    }
    std::string path = dir.path() + "loop.sho";
    ASSERT_TRUE(test::WriteShowFile(path, desc));
    show = std::make_unique<TSlideShow>(ScreenInfo{320, 240, 96}, messages, nullptr);
    ASSERT_TRUE(show->Open(path));
    show->NumberSlides();
  }

  // Runs the window; `watch` is called every few milliseconds with it and may
  // end the run (RequestStop). Returns the window's result.
  int Run(const std::function<void(TSlidePrepForm &)> &watch, PresentationOptions o = {},
          std::function<void(TSlidePrepForm &)> afterSlide = {}) {
    o.clock = &clock;
    o.grabDesktop = false;
    form = std::make_unique<TSlidePrepForm>(std::vector<TSlideShow *>{show.get()}, 0, o);
    form->AfterSlideShown = afterSlide;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!form->InTransition()) watch(*form);
    });
    poll.start();
    // A guard against a loop that never ends: the run is told to stop.
    QTimer::singleShot(20000, form.get(), [&] { form->RequestStop(); });
    return form->Exec();
  }

  test::TempDir dir;
  RecordingMessageSink messages;
  VirtualClock clock;
  std::unique_ptr<TSlideShow> show;
  std::unique_ptr<TSlidePrepForm> form;
};

TEST_F(ShowLoopTest, SchedulesSkipSlidesButNeverTheFirstAfterAWrap) {
  MakeShow({5, 5, 5, 5}, {0, 127, 0, 127});
  Run([](TSlidePrepForm &f) {
    if (f.History.size() >= 7) f.RequestStop();
  });
  ASSERT_GE(form->History.size(), 7u);
  EXPECT_EQ(std::vector<int>(form->History.begin(), form->History.begin() + 7),
            (std::vector<int>{0, 1, 3, 0, 1, 3, 0}));
  EXPECT_EQ(form->CloseResult, 2);
  EXPECT_FALSE(show->Playing());
}

TEST_F(ShowLoopTest, WaitingRules) {
  // Enter-waiting slides stay 5000 ms, long times run in slices of 60000 ms,
  // a sync with no sound playing advances after 1500 ms.
  struct Case {
    uint8_t duration;
    int time;
    int remaining, interval;
  } cases[] = {
      {sdEnterPressed, 100, 5000, 5000},
      {sdTimeElapsed, 150000, 150000, 60000},
      {sdTimeElapsed, 0, 0, 1},
      {sdForeSoundSync, 700, 1500, 1500},
      {sdBackSoundSync, 700, 1500, 1500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.duration));
    MakeShow({c.time, 100}, {}, {c.duration, 1});
    int remaining = -1, interval = -1;
    bool active = false;
    Run([](TSlidePrepForm &) {}, {}, [&](TSlidePrepForm &f) {
      if (remaining >= 0) return;
      remaining = f.RemainingTime;
      interval = f.SlideTimer.interval();
      active = f.SlideTimer.isActive();
      f.RequestStop();
    });
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(interval, c.interval);
    EXPECT_TRUE(active);
  }
}

TEST_F(ShowLoopTest, InputEndsTheRun) {
  MakeShow({100000, 100000});
  // Any key.
  int result = Run([](TSlidePrepForm &f) {
    if (!f.History.empty()) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
      QApplication::sendEvent(&f, &key);
    }
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(form->ResultIndex, 0);

  // The first mouse event only records; a one-pixel move then ends the run.
  int moves = 0;
  bool stillRunningAfterFirst = false;
  Run([&](TSlidePrepForm &f) {
    if (f.History.empty() || f.Stopping) return;
    QPointF p(10 + moves, 10);
    QMouseEvent move(QEvent::MouseMove, p, f.mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&f, &move);
    if (moves++ == 0) stillRunningAfterFirst = !f.Stopping;
  });
  EXPECT_TRUE(stillRunningAfterFirst);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(form->CloseResult, 2);

  // A close request from outside is handled as Escape.
  result = Run([](TSlidePrepForm &f) {
    if (!f.History.empty()) f.close();
  });
  EXPECT_EQ(result, 2);
}

TEST_F(ShowLoopTest, GoToSlideJumpsAtOnceAndCancelMovesOn) {
  // Slides stay for a long time: only the jumps move the show.
  MakeShow({100000, 100000, 100000, 100000});
  int jumps = 0;
  Run([&](TSlidePrepForm &f) {
    if (f.History.size() == 1 && jumps == 0) {
      ++jumps;
      f.ChooseSlide = [](int preselected, int *chosen) {
        EXPECT_EQ(preselected, 1);
        *chosen = 3;
        return true;
      };
      f.GoToSlide();
    } else if (f.History.size() == 2 && jumps == 1) {
      ++jumps;
      f.ChooseSlide = [](int, int *) { return false; };  // cancelled
      f.GoToSlide();
    } else if (f.History.size() >= 3) {
      f.RequestStop();
    }
  });
  // A cancelled choice goes on with the slide that was due next, without
  // waiting for the rest of the current slide's time.
  EXPECT_EQ(form->History, (std::vector<int>{0, 3, 0}));
}

TEST_F(ShowLoopTest, WindowedRunIgnoresAllButEscape) {
  MakeShow({100000});
  PresentationOptions o;
  o.windowed = true;
  o.screenSaver = false;
  int keys = 0;
  int result = Run(
      [&](TSlidePrepForm &f) {
        if (f.History.empty() || f.Stopping) return;
        QKeyEvent key(QEvent::KeyPress, keys < 3 ? Qt::Key_Space : Qt::Key_Escape,
                      Qt::NoModifier);
        ++keys;
        QApplication::sendEvent(&f, &key);
        if (keys < 4) {
          EXPECT_FALSE(f.Stopping);
        }
      },
      o);
  EXPECT_EQ(keys, 4);
  EXPECT_EQ(result, 2);
}

TEST_F(ShowLoopTest, VideoSlidePlaysInItsBoxThenTheShowGoesOn) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const std::string video = dir.path() + "clip.avi";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 "
                         "-c:v mjpeg " + video).c_str()),
            0);
  test::ShowDesc desc;
  test::SlideDesc clip, after;
  clip.folder = dir.path();
  clip.name = "clip.avi";
  clip.center = 0;
  clip.pictureLeft = 100, clip.pictureTop = 60, clip.pictureWidth = 64, clip.pictureHeight = 48;
  clip.transition.number = 55;
  clip.duration = 2;  // waits for a sound: a video slide waits for its video instead
  after.transition.number = 55;
  after.additionalTime = 100000;
  desc.signature = "Vistrola 8.0";  // pixels, not twips
  desc.slides = {clip, after};
  ASSERT_TRUE(test::WriteShowFile(dir.path() + "video.sho", desc));
  show = std::make_unique<TSlideShow>(ScreenInfo{320, 240, 96}, messages, nullptr);
  ASSERT_TRUE(show->Open(dir.path() + "video.sho"));
  show->NumberSlides();
  QRgb drawn = 0;
  Run([&](TSlidePrepForm &f) {
    if (f.History.size() == 1 && f.Animate1.IsPlaying()) {
      // The slide was laid out for a 320 x 240 screen and scaled to the canvas.
      const Bitmap &c = f.SlideCanvas->Canvas();
      const double sx = c.width() / 320.0, sy = c.height() / 240.0;
      drawn = c.pixel(int((100 + 32) * sx), int((60 + 24) * sy));
    }
    if (f.History.size() >= 2) f.RequestStop();
  });
  EXPECT_EQ(form->History, (std::vector<int>{0, 1}));
  EXPECT_NE(drawn & 0xffffffu, 0u) << "no video frame reached the picture box";
}

}  // namespace
}  // namespace vistrola
