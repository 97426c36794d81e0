// Progress as the person waiting reads it, on a clock the test moves.
#include "tool/export_progress.h"

#include <gtest/gtest.h>

namespace vistrola {
namespace {

struct Screen {
  std::string text;
  double now = 100;
  ExportProgress Make(bool terminal) {
    return ExportProgress(
        terminal, 80, [this](const std::string &t) { text += t; }, [this] { return now; });
  }
};

TEST(ExportProgressTest, TerminalBarShowsShareFramesSpeedAndTimeLeft) {
  Screen s;
  ExportProgress p = s.Make(true);
  p.Start(60'000'000, 4);  // a minute of video
  p.SlideStarted(1, 0, 0);
  EXPECT_EQ(s.text, "");  // slide lines are for logs, not for the bar
  s.now += 10;
  p.FramesDone(450, 15'000'000);  // 15 s of video in 10 s
  EXPECT_EQ(s.text.rfind('\r'), 0u);
  EXPECT_NE(s.text.find(" 25% [##"), std::string::npos) << s.text;
  EXPECT_NE(s.text.find("frame 450"), std::string::npos) << s.text;
  EXPECT_NE(s.text.find("1.5x"), std::string::npos) << s.text;
  EXPECT_NE(s.text.find("0:30 left"), std::string::npos) << s.text;  // 45 s of video at 1.5x
  // No more than ten redraws a second.
  const size_t before = s.text.size();
  s.now += 0.05;
  p.FramesDone(451, 15'033'333);
  EXPECT_EQ(s.text.size(), before);
  s.now += 0.1;
  p.FramesDone(452, 15'066'666);
  EXPECT_GT(s.text.size(), before);

  s.text.clear();
  s.now = 140;
  p.Finish("done", 1800, 60'000'000);
  EXPECT_NE(s.text.find("100% [####"), std::string::npos) << s.text;
  EXPECT_NE(s.text.find("\ndone: 1800 frames, 1:00 of video in 0:40 (1.5x real time)\n"), std::string::npos) << s.text;
}

TEST(ExportProgressTest, LogGetsOneLinePerSlide) {
  Screen s;
  ExportProgress p = s.Make(false);
  p.Start(20'000'000, 3);
  p.SlideStarted(1, 4, 0);
  s.now += 4;
  p.FramesDone(100, 8'000'000);
  p.SlideStarted(2, 6, 8'000'000);
  s.now += 6;
  p.Finish("stopped", 150, 12'000'000);
  EXPECT_EQ(s.text,
            "slide 1 of 3 (show slide 4) at 0:00, 0%\n"
            "slide 2 of 3 (show slide 6) at 0:08, 40%, 2.0x real time\n"
            "stopped: 150 frames, 0:12 of video in 0:10 (1.2x real time)\n");
}

TEST(ExportProgressTest, ClockFormat) {
  EXPECT_EQ(ExportProgress::Clock(0), "0:00");
  EXPECT_EQ(ExportProgress::Clock(59.6), "1:00");
  EXPECT_EQ(ExportProgress::Clock(3725), "1:02:05");
  EXPECT_EQ(ExportProgress::Clock(-3), "0:00");
}

}  // namespace
}  // namespace vistrola
