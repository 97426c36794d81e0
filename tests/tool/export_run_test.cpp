// The export loop between a timeline and the real encoder: pictures at their
// frame times, sound at its positions, stop and failure handled as promised.
#include "tool/export_run.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "tool/ffmpeg_readback.h"

namespace vistrola {
namespace {

// At 10 fps the 1.5 s timeline is 15 frames. 44100 is both the encoder's audio rate and the fake's
// sample rate, so a time in microseconds times kRate / 1000000 is a sample index.
constexpr int kW = 160, kH = 120, kFps = 10, kRate = 44100;

// Three half-second slides of one colour each; a tone from the second
// slide's start, handed out in uneven pieces up to the current time.
class FakeTimeline : public ExportTimeline {
 public:
  // Opaque colours, one per half-second slide, indexed by timeUs / 500000.
  static constexpr QRgb kColours[3] = {0xffc03020, 0xff2080c0, 0xff40b040};
  int64_t failAtUs = -1;  // FrameAt fails from then on

  int64_t EstimatedDurationUs() const override { return 1'500'000; }
  // Frame times must never go backwards. Each call moves now_, which bounds the sound TakeAudio
  // may hand out. From 1500000 us it returns false with no error set, which the first test expects
  // to end the run as done after 15 frames. The failAtUs case returns false with error_ set.
  bool FrameAt(int64_t timeUs, QImage &frame) override {
    EXPECT_GE(timeUs, now_);
    now_ = timeUs;
    if (failAtUs >= 0 && timeUs >= failAtUs) {
      error_ = "slide 1: the picture ran away";
      return false;
    }
    if (timeUs >= 1'500'000) return false;
    slide_ = int(timeUs / 500'000);
    frame = QImage(kW, kH, QImage::Format_RGB32);
    frame.fill(kColours[slide_]);
    return true;
  }
  int AudioRate() const override { return kRate; }
  // Returns the sample index where the appended stereo pairs start. Every third call appends
  // nothing, so the position, not the amount delivered, has to place the sound. Samples before
  // kRate/2 (0.5 s, the second slide's start) are silent; after that comes a 330 Hz sine at
  // amplitude 0.4, pushed twice for left and right.
  int64_t TakeAudio(std::vector<float> &pcm) override {
    const int64_t from = taken_;
    const int64_t upto = now_ * kRate / 1'000'000;
    // Uneven: sometimes nothing, sometimes a lot.
    if (++calls_ % 3 == 0) return from;
    for (; taken_ < upto; ++taken_) {
      const float v = taken_ < kRate / 2 ? 0.f : 0.4f * float(std::sin(2 * M_PI * 330.0 * double(taken_) / kRate));
      pcm.push_back(v);
      pcm.push_back(v);
    }
    return from;
  }
  // The show slide number is the ordinal plus 9. The start is the slide's half-second mark; for
  // example, at 0.7 s this gives {11, 2, 500000}.
  SlideMark CurrentSlide() const override { return {slide_ + 10, slide_ + 1, slide_ * 500'000}; }
  int SlidesToShow() const override { return 3; }
  std::string Error() const override { return error_; }

 private:
  int64_t now_ = 0, taken_ = 0;
  int calls_ = 0, slide_ = 0;
  std::string error_;
};

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveFfmpegPrograms()) GTEST_SKIP() << "ffmpeg/ffprobe programs not installed";
  }
  bool Open(VideoEncoder &encoder, const QString &name) {
    VideoEncoderOptions o;
    o.path = dir.filePath(name).toStdString();
    o.width = kW;
    o.height = kH;
    o.fps = kFps;
    o.audioRate = kRate;
    return encoder.Open(o);
  }
  ExportProgress Progress() {
    // Non-terminal progress with a clock frozen at 0, so the log holds only the per-slide lines
    // and the closing summary that the tests search.
    return ExportProgress(
        false, 80, [this](const std::string &t) { log += t; }, [] { return 0.0; });
  }
  QTemporaryDir dir;
  std::string log;
};

TEST_F(ExportRunTest, PicturesAndSoundLandAtTheirTimes) {
  FakeTimeline timeline;
  VideoEncoder encoder;
  ASSERT_TRUE(Open(encoder, "run.mp4")) << encoder.Error();
  ExportProgress progress = Progress();
  // nullptr means there is no stop poll. 1000 is a frame limit far above the 15 frames this
  // timeline yields.
  const ExportOutcome outcome = EncodeTimeline(timeline, encoder, kFps, progress, nullptr, 1000);
  ASSERT_EQ(outcome.status, ExportOutcome::Status::kDone) << outcome.error;
  EXPECT_TRUE(outcome.fileWritten);
  EXPECT_EQ(outcome.frames, 15);
  EXPECT_EQ(outcome.timelineUs, 1'500'000);
  EXPECT_NE(log.find("slide 2 of 3 (show slide 11) at 0:01"), std::string::npos) << log;  // 0.5 s rounds up
  EXPECT_NE(log.find("done: 15 frames"), std::string::npos) << log;

  const QString path = dir.filePath("run.mp4");
  const test::ProbedFile probe = test::Probe(path);
  ASSERT_TRUE(probe.ok && probe.Stream("video") && probe.Stream("audio"));
  EXPECT_NEAR(probe.duration, 1.5, 1.0 / kFps);
  const std::vector<QImage> frames = test::DecodePictures(path, kW, kH);
  ASSERT_EQ(frames.size(), 15u);
  for (int slide = 0; slide < 3; ++slide) {
    QImage expected(kW, kH, QImage::Format_RGB32);
    expected.fill(FakeTimeline::kColours[slide]);
    // Frame slide*5+2 is the middle of each slide's five frames, 0.2 s away from either cut.
    EXPECT_GE(test::Psnr(expected, frames[size_t(slide * 5 + 2)]), 35.0) << slide;
  }
  const std::vector<float> left = test::DecodeLeftChannel(path, kRate);
  // The onset must land at sample 22050 (0.5 s), within one frame's worth of samples (4410).
  EXPECT_NEAR(double(test::FirstAbove(left, 0.05f)), kRate / 2.0, kRate / double(kFps));
  // A sine of amplitude 0.4 has an RMS of 0.4/sqrt(2), about 0.283. The 0.6 to 1.4 s window stays
  // clear of the onset.
  EXPECT_NEAR(test::Rms(left, size_t(kRate * 0.6), size_t(kRate * 1.4)), 0.4 / std::sqrt(2.0), 0.03);
  // Including the sound under the last picture, taken once the show ended.
  EXPECT_NEAR(test::Rms(left, size_t(kRate * 1.41), size_t(kRate * 1.49)), 0.4 / std::sqrt(2.0), 0.03);
}

TEST_F(ExportRunTest, StopKeepsWhatWasDoneAndFailureKeepsNothing) {
  {
    FakeTimeline timeline;
    VideoEncoder encoder;
    ASSERT_TRUE(Open(encoder, "stopped.mp4"));
    ExportProgress progress = Progress();
    int polls = 0;
    const ExportOutcome outcome = EncodeTimeline(
        timeline, encoder, kFps, progress, [&] { return ++polls > 7; }, 1000);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::kStopped);
    EXPECT_TRUE(outcome.fileWritten);
    EXPECT_EQ(outcome.frames, 7);
    const test::ProbedFile probe = test::Probe(dir.filePath("stopped.mp4"));
    ASSERT_TRUE(probe.ok && probe.Stream("video"));
    EXPECT_EQ(probe.Stream("video")->frames, 7);
  }
  {
    FakeTimeline timeline;
    // Failing from 0.6 s means the seventh frame time, after six frames were already encoded. The
    // outcome must carry the timeline's own error, and neither the output nor its .partial file
    // may remain.
    timeline.failAtUs = 600'000;
    VideoEncoder encoder;
    ASSERT_TRUE(Open(encoder, "failed.mp4"));
    ExportProgress progress = Progress();
    const ExportOutcome outcome = EncodeTimeline(timeline, encoder, kFps, progress, nullptr, 1000);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::kTimelineFailed);
    EXPECT_EQ(outcome.error, "slide 1: the picture ran away");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("failed.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("failed.mp4.partial")));
  }
  {  // a timeline that does not end is cut at the limit, and says so
    FakeTimeline timeline;
    VideoEncoder encoder;
    ASSERT_TRUE(Open(encoder, "cut.mp4"));
    ExportProgress progress = Progress();
    // A limit of 4 frames against a 15-frame timeline. The run still reports done, with cut set
    // and exactly four frames.
    const ExportOutcome outcome = EncodeTimeline(timeline, encoder, kFps, progress, nullptr, 4);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::kDone);
    EXPECT_TRUE(outcome.cut);
    EXPECT_EQ(outcome.frames, 4);
  }
}

}  // namespace
}  // namespace vistrola
