// The export's timeline in process: the sequencer plays on its own thread a
// few frames ahead of the caller, and hands out what is on view at each time.
#include <gtest/gtest.h>

#include "platform/messages.h"
#include "show/slide_show.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"
#include "tool/export_show_timeline.h"

namespace vistrola {
namespace {

class ShowTimelineTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ShowDesc desc;
    desc.signature = "Vistrola 8.0";  // pixels
    desc.designWidth = 160;
    desc.designHeight = 120;
    for (int i = 0; i < 3; ++i) {
      test::SlideDesc s;
      s.background.color = i == 0 ? 0x0000FF : i == 1 ? 0x00FF00 : 0xFF0000;
      s.additionalTime = 1000;
      s.transition.number = i == 1 ? 0 : 55;  // slide 1 comes by a blend
      s.transition.milliseconds = 600;
      desc.slides.push_back(s);
    }
    ASSERT_TRUE(test::WriteShowFile(dir.path() + "t.bld", desc));
    show = std::make_unique<TSlideShow>(ScreenInfo{160, 120, 96}, messages, nullptr);
    ASSERT_TRUE(show->Open(dir.path() + "t.bld"));
    show->NumberSlides();
  }
  ShowTimelineOptions Options() {
    ShowTimelineOptions o;
    o.size = QSize(160, 120);
    o.fps = 10;
    o.now = EncodeDateTime(2026, 12, 13, 12);
    return o;
  }

  test::TempDir dir;
  RecordingMessageSink messages;
  std::unique_ptr<TSlideShow> show;
};

TEST_F(ShowTimelineTest, FramesFollowTheShowAndItEndsOnTime) {
  ShowTimeline timeline(*show, Options());
  EXPECT_EQ(timeline.SlidesToShow(), 3);
  std::vector<QRgb> centre;
  QImage frame;
  int64_t t = 0;
  while (timeline.FrameAt(t, frame)) {
    centre.push_back(frame.pixel(80, 60) & 0xffffff);
    t += 100000;
    ASSERT_LT(t, int64_t(60) * 1000000);
  }
  // Three slides of 1000 ms each, the blend counting against the second.
  EXPECT_EQ(centre.size(), 30u);
  EXPECT_EQ(centre[5], 0xff0000u);   // 0x00BBGGRR red
  EXPECT_EQ(centre[17], 0x00ff00u);  // green once the blend (1000..1600 ms) is over
  EXPECT_EQ(centre[25], 0x0000ffu);
  // Half-way through the blend the colour lies between the two.
  const QRgb mid = centre[13];
  EXPECT_NE(mid, 0xff0000u);
  EXPECT_NE(mid, 0x00ff00u);
  EXPECT_GT(qRed(mid), 0);
  EXPECT_GT(qGreen(mid), 0);
  EXPECT_EQ(timeline.CurrentSlide().ordinal, 3);
}

TEST_F(ShowTimelineTest, EndsCleanlyWhenLeftHalfWay) {
  // The timeline's thread may be waiting with frames ahead: going away then
  // must neither hang nor touch what is gone.
  for (int64_t stop : {0, 1050000, 1300000}) {
    ShowTimeline timeline(*show, Options());
    QImage frame;
    for (int64_t t = 0; t <= stop; t += 100000) ASSERT_TRUE(timeline.FrameAt(t, frame));
  }
}

}  // namespace
}  // namespace vistrola
