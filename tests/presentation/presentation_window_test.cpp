// The presentation window on the offscreen platform: real Qt event loop and
// input events, the effects' clock virtual so no frame waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/messages.h"
#include "platform/scheduler.h"
#include "presentation/presentation_window.h"
#include "presentation/show_sequencer.h"
#include "presentation/slide_prefetcher.h"
#include "show/slide_show.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"
#include "transitions/clock.h"

namespace vistrola {
namespace {

class WindowTest : public testing::Test {
 protected:
  void Open(const test::ShowDesc &desc, int width = 320, int height = 240) {
    const std::string path = dir.path() + "window.bld";
    ASSERT_TRUE(test::WriteShowFile(path, desc));
    show = std::make_unique<TSlideShow>(ScreenInfo{width, height, 96}, messages, nullptr);
    ASSERT_TRUE(show->Open(path));
    show->NumberSlides();
  }
  void OpenTimes(const std::vector<int> &times) {
    test::ShowDesc desc;
    for (int t : times) {
      test::SlideDesc s;
      s.transition.number = 55;
      s.additionalTime = t;
      desc.slides.push_back(s);
    }
    Open(desc);
  }

  // Runs the window until the run ends; `watch` is called every few
  // milliseconds outside transitions. Returns the run's result.
  int Run(const std::function<void(PresentationWindow &, ShowSequencer &)> &watch, WindowOptions wo = {},
          SequencerOptions so = {}, std::function<void(Scheduler &, ShowSequencer &)> setUp = {}) {
    wo.clock = &clock;
    wo.grabDesktop = false;
    wo.aspectRatio = show->AspectRatio;
    auto scheduler = CreateEventLoopScheduler();
    window = std::make_unique<PresentationWindow>(wo);
    SlidePrefetcher prefetcher(*scheduler, nullptr, "", nullptr);
    ShowSequencer sequencer({show.get()}, *window, prefetcher, nullptr, *scheduler, so);
    history = &sequencer.History;
    if (setUp) setUp(*scheduler, sequencer);
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!window->InTransition()) watch(*window, sequencer);
    });
    poll.start();
    // A guard against a run that never ends.
    QTimer::singleShot(20000, window.get(), [&] { window->RequestStop(); });
    const int result = window->Exec(sequencer);
    shown = sequencer.History;
    history = nullptr;
    return result;
  }

  test::TempDir dir;
  RecordingMessageSink messages;
  VirtualClock clock;
  std::unique_ptr<TSlideShow> show;
  std::unique_ptr<PresentationWindow> window;
  const std::vector<int> *history = nullptr;
  std::vector<int> shown;
};

TEST_F(WindowTest, InputEndsAScreenSaverRun) {
  OpenTimes({100000, 100000});
  // Any key.
  EXPECT_EQ(Run([](PresentationWindow &w, ShowSequencer &s) {
              if (s.History.empty()) return;
              QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
              QApplication::sendEvent(&w, &key);
            }),
            2);

  // The first mouse event only records; a one-pixel move then ends the run.
  int moves = 0;
  bool stillRunningAfterFirst = false;
  EXPECT_EQ(Run([&](PresentationWindow &w, ShowSequencer &s) {
              if (s.History.empty() || s.Stopping) return;
              QPointF p(10 + moves, 10);
              QMouseEvent move(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
              QApplication::sendEvent(&w, &move);
              if (moves++ == 0) stillRunningAfterFirst = !s.Stopping;
            }),
            2);
  EXPECT_TRUE(stillRunningAfterFirst);
  EXPECT_EQ(moves, 2);

  // A close request from outside is handled as Escape.
  EXPECT_EQ(Run([](PresentationWindow &w, ShowSequencer &s) {
              if (!s.History.empty()) w.close();
            }),
            2);
}

TEST_F(WindowTest, AWindowOfItsOwnMovesWithKeysAndEndsOnEscape) {
  OpenTimes({100000, 100000, 100000});
  WindowOptions wo;
  wo.windowed = true;
  wo.screenSaver = false;
  SequencerOptions so;
  so.screenSaver = false;
  int keys = 0;
  const int result = Run(
      [&](PresentationWindow &w, ShowSequencer &s) {
        // Space moves on; once the second slide is up, Escape ends the run.
        if (s.History.empty() || s.Stopping || int(s.History.size()) <= keys) return;
        QKeyEvent key(QEvent::KeyPress, keys == 0 ? Qt::Key_Space : Qt::Key_Escape, Qt::NoModifier);
        ++keys;
        QApplication::sendEvent(&w, &key);
      },
      wo, so);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(shown, (std::vector<int>{0, 1}));
}

TEST_F(WindowTest, DuringATransitionOnlyInputIsLookedAt) {
  // Work posted to the timeline while frames play waits for the transition's
  // end, although the abort check lets the event loop run meanwhile.
  test::ShowDesc desc;
  test::SlideDesc s;
  s.transition.number = 0;  // blend
  s.transition.milliseconds = 2000;
  s.additionalTime = 100000;
  desc.slides = {s, s};
  Open(desc);
  std::vector<bool> ranInTransition;
  Run(
      [](PresentationWindow &w, ShowSequencer &seq) {
        if (seq.History.size() >= 1 && !w.InTransition()) w.RequestStop();
      },
      {}, {}, [&](Scheduler &scheduler, ShowSequencer &seq) {
        seq.BeforeSlideShown = [&](const PreparedSlide &) {
          scheduler.Post([&] { ranInTransition.push_back(window->InTransition()); });
        };
      });
  ASSERT_FALSE(ranInTransition.empty());
  EXPECT_EQ(ranInTransition, std::vector<bool>(ranInTransition.size(), false));
}

TEST_F(WindowTest, VideoSlidePlaysInItsBoxThenTheShowGoesOn) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const std::string video = dir.path() + "clip.avi";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " +
                         video).c_str()),
            0);
  test::ShowDesc desc;
  test::SlideDesc clip, after;
  clip.folder = dir.path();
  clip.name = "clip.avi";
  clip.center = 0;
  clip.pictureLeft = 100, clip.pictureTop = 60, clip.pictureWidth = 64, clip.pictureHeight = 48;
  clip.transition.number = 55;
  clip.duration = 2;  // waits for a sound: a video slide waits for its video instead
  clip.additionalTime = 100;
  after.transition.number = 55;
  after.additionalTime = 100000;
  desc.signature = "Vistrola 8.0";  // pixels, not twips
  desc.slides = {clip, after};
  Open(desc);
  QRgb drawn = 0;
  Run([&](PresentationWindow &w, ShowSequencer &s) {
    if (s.History.size() == 1 && w.Video().IsPlaying()) {
      // The slide was laid out for a 320 x 240 screen and scaled to the canvas.
      const Bitmap &c = w.Canvas()->Canvas();
      const double sx = c.width() / 320.0, sy = c.height() / 240.0;
      drawn = c.pixel(int((100 + 32) * sx), int((60 + 24) * sy));
    }
    if (s.History.size() >= 2) w.RequestStop();
  });
  EXPECT_EQ(shown, (std::vector<int>{0, 1}));
  EXPECT_NE(drawn & 0xffffffu, 0u) << "no video frame reached the picture box";
}

TEST_F(WindowTest, TheScreenShowsWhatRenderSlideComposes) {
  // Captions, a tiled texture and a cropped, turned picture: the player's
  // canvas and the tool's picture must agree pixel for pixel.
  QImage quad(80, 60, QImage::Format_RGB32);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) quad.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 255));
  ASSERT_TRUE(quad.save(QString::fromStdString(dir.path() + "pic.png"), "PNG"));
  QImage tile(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tile.setPixel(x, y, ((x / 4 + y / 4) & 1) ? 0xff3060a0u : 0xffe0c040u);
  ASSERT_TRUE(tile.save(QString::fromStdString(dir.path() + "tile.bmp"), "BMP"));

  test::ShowDesc desc;
  desc.signature = "Vistrola 8.0";  // pixels
  desc.designWidth = 800;
  desc.designHeight = 600;
  test::SlideDesc s;
  s.folder = dir.path();
  s.name = "pic.png";
  s.center = 0;
  s.pictureLeft = 120, s.pictureTop = 80, s.pictureWidth = 300, s.pictureHeight = 360;
  s.rotation = 3;  // r270
  s.cropRect = {10, 5, 70, 55};
  s.borderWidth = 4;
  s.borderColor = 0x0000FF;
  s.background.useTexture = 1;
  s.background.texture = dir.path() + "tile.bmp";
  test::CaptionDesc c;
  c.top = 480, c.left = 100, c.width = 500;
  c.fontName = "Liberation Sans";
  c.fontSize = 18;
  c.lines = {"A caption over the texture", "and a second line"};
  s.captions = {c};
  s.transition.number = 55;
  s.additionalTime = 100000;
  desc.slides = {s};
  Open(desc, 800, 600);

  Bitmap screen;
  Run([&](PresentationWindow &w, ShowSequencer &seq) {
    if (seq.History.empty()) return;
    screen = w.Canvas()->Canvas().copy();
    w.RequestStop();
  });
  ASSERT_EQ(screen.size(), QSize(800, 600));

  const QString out = QString::fromStdString(dir.path() + "tool.png");
  QProcess p;
  p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"),
          {"render-slide", QString::fromStdString(dir.path() + "window.bld"), "0", "-o", out, "--size", "800x600"});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QImage tool(out);
  ASSERT_EQ(tool.size(), screen.size());
  tool = tool.convertToFormat(QImage::Format_RGB32);
  const QImage shown = screen.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) differing += (tool.pixel(x, y) & 0xffffff) != (shown.pixel(x, y) & 0xffffff);
  EXPECT_EQ(differing, 0);
  // And the slide really has all three: texture, caption ink and picture.
  auto colours = [&](QRect r) {
    std::set<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) seen.insert(shown.pixel(x, y) & 0xffffff);
    return seen.size();
  };
  EXPECT_EQ(colours(QRect(600, 20, 100, 40)), 2u);   // the texture's two colours
  EXPECT_GT(colours(QRect(200, 150, 100, 100)), 50u);  // the picture's gradient
  EXPECT_GT(colours(QRect(100, 480, 500, 40)), 2u);   // glyphs over the caption box
}

}  // namespace
}  // namespace vistrola
