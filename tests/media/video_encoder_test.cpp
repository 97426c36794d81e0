// The video encoder against the real FFmpeg: files are read back with the
// ffmpeg and ffprobe programs, as any player would read them.
#include "media/video_encoder.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "tool/ffmpeg_readback.h"

namespace vistrola {
namespace {

using test::DecodeLeftChannel;
using test::DecodePictures;
using test::FirstAbove;
using test::Probe;
using test::Psnr;
using test::Rms;

// kRate / kFps gives 4800 audio samples per video frame; both sizes are even, and the refusal test
// shows an odd width of 321 is refused.
constexpr int kWidth = 320, kHeight = 240, kFps = 10, kRate = 48000;

// A picture like a slide's: soft gradients, a moving block with hard edges.
QImage Picture(int i, int width = kWidth, int height = kHeight) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    // Red rises across x, green down y, and blue shifts by 10 with each index (wrapping through &
    // 255), so neighbouring frames differ everywhere.
    for (int x = 0; x < width; ++x) line[x] = qRgb(x * 255 / width, y * 255 / height, (128 + i * 10) & 255);
  }
  QPainter p(&image);
  // The block moves 8 px per index; for index 19 it spans x 172 to 236, still inside 320.
  p.fillRect(20 + i * 8, 60, 64, 48, QColor(240, 220, 40));
  return image;
}

// Interleaved stereo: silence before `onset`, then a sine of `amplitude`.
std::vector<float> Tone(int64_t from, int64_t count, int64_t onset, float amplitude) {
  std::vector<float> pcm(size_t(count) * 2);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t n = from + i;
    // The phase comes from the absolute sample index n, so chunks made with consecutive from
    // values join into one continuous sine, and both channels receive the same value.
    const float v = n < onset ? 0.f : amplitude * float(std::sin(2 * M_PI * 440.0 * double(n) / kRate));
    pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = v;
  }
  return pcm;
}

class VideoEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveFfmpegPrograms()) GTEST_SKIP() << "ffmpeg/ffprobe programs not installed";
    std::string why;
    // Skips with the reason ListEncoders wrote into why when this machine offers no encoder at
    // all.
    if (ListEncoders(why).empty()) GTEST_SKIP() << why;
  }
  QString Path(const QString &name) const { return dir.filePath(name); }
  static bool Exists(const std::string &path) { return QFileInfo::exists(QString::fromStdString(path)); }

  // No audio rate is set here; tests that want a sound track set audioRate, and the stop test,
  // which leaves it unset, expects no audio stream.
  VideoEncoderOptions Options(const QString &name) const {
    VideoEncoderOptions o;
    o.path = Path(name).toStdString();
    o.width = kWidth;
    o.height = kHeight;
    o.fps = kFps;
    return o;
  }

  QTemporaryDir dir;
};

TEST_F(VideoEncoderTest, PicturesAndToneReadBackWhereTheyWereGiven) {
  VideoEncoderOptions o = Options("out.mp4");
  o.audioRate = kRate;
  VideoEncoder encoder;
  ASSERT_TRUE(encoder.Open(o)) << encoder.Error();
  EXPECT_EQ(encoder.VideoEncoderName(), "libx264");
  // 2 s: a picture, then the sound up to the next one; the tone from 0.5 s.
  const int frames = 20;
  // perFrame is 4800 samples; onset is 24000, the first sample of frame 5.
  const int64_t perFrame = kRate / kFps, onset = kRate / 2;
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(encoder.AddFrame(Picture(i), i)) << encoder.Error();
    const std::vector<float> pcm = Tone(i * perFrame, perFrame, onset, 0.5f);
    ASSERT_TRUE(encoder.AddAudio(pcm.data(), perFrame, i * perFrame)) << encoder.Error();
    // While encoding, output is written under PartialPath; after Finish only the final name is
    // left.
    EXPECT_TRUE(Exists(encoder.PartialPath()));
    EXPECT_FALSE(Exists(o.path));  // nothing under the final name until it is complete
  }
  ASSERT_TRUE(encoder.Finish()) << encoder.Error();
  EXPECT_FALSE(Exists(encoder.PartialPath()));

  const test::ProbedFile probe = Probe(Path("out.mp4"));
  ASSERT_TRUE(probe.ok);
  // 20 frames at 10 fps last 2.0 s, allowed to be off by one frame period of 0.1 s.
  EXPECT_NEAR(probe.duration, 2.0, 1.0 / kFps);
  const test::ProbedStream *video = probe.Stream("video"), *audio = probe.Stream("audio");
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->codec, "h264");
  EXPECT_EQ(audio->codec, "aac");
  EXPECT_EQ(video->frames, frames);
  EXPECT_EQ(QSize(video->width, video->height), QSize(kWidth, kHeight));

  const std::vector<QImage> decoded = DecodePictures(Path("out.mp4"), kWidth, kHeight);
  ASSERT_EQ(decoded.size(), size_t(frames));
  // Checks the first, a middle and the last frame each come back within 35 dB PSNR of the picture
  // that was given.
  for (int i : {0, 7, frames - 1}) EXPECT_GE(Psnr(Picture(i), decoded[size_t(i)]), 35.0) << "frame " << i;
  // Each picture is its own, in order: frame 7 is much closer to its own
  // input than to its neighbour's.
  EXPECT_GT(Psnr(Picture(7), decoded[7]), Psnr(Picture(8), decoded[7]) + 5);

  const std::vector<float> left = DecodeLeftChannel(Path("out.mp4"), kRate);
  const int64_t start = FirstAbove(left, 0.05f);
  EXPECT_NEAR(double(start), double(onset), double(perFrame)) << "the tone starts within a frame of 0.5 s";
  // The silence is measured up to one frame before the onset, so a tone shifted by less than a
  // frame does not fail this check.
  EXPECT_LT(Rms(left, 0, size_t(onset - perFrame)), 0.01);
  // A sine of amplitude 0.5 has an RMS of 0.5 / √2 ≈ 0.354, measured from one frame after the
  // onset to ten frames after.
  EXPECT_NEAR(Rms(left, size_t(onset + perFrame), size_t(onset + 10 * perFrame)), 0.5 / std::sqrt(2.0), 0.03);
}

// Sound given with an overlap and a gap, and ending before the video: the
// overlap is dropped, the gap and the tail are silence, every sample stays at
// its position.
TEST_F(VideoEncoderTest, SoundKeepsItsPositionsAcrossOverlapsAndGaps) {
  VideoEncoderOptions o = Options("gaps.mp4");
  o.audioRate = kRate;
  // With kS16, AddAudio receives 16-bit integers, so the tone is scaled by 32767 and rounded.
  o.audioFormat = PcmFormat::kS16;
  VideoEncoder encoder;
  ASSERT_TRUE(encoder.Open(o)) << encoder.Error();
  auto tone = [](int64_t from, int64_t count) {
    std::vector<int16_t> pcm;
    for (float v : Tone(from, count, 0, 0.5f)) pcm.push_back(int16_t(std::lround(v * 32767)));
    return pcm;
  };
  // One tenth of a second is 4800 samples at 48000 per second.
  const int64_t tenth = kRate / 10;
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(encoder.AddFrame(Picture(i), i));
    if (i == 1) {
      auto a = tone(0, 2 * tenth);
      ASSERT_TRUE(encoder.AddAudio(a.data(), 2 * tenth, 0));  // 0.0 .. 0.2 s
      // b is built from index tenth, so its first half matches the second half of a sample for
      // sample.
      auto b = tone(tenth, 2 * tenth);
      ASSERT_TRUE(encoder.AddAudio(b.data(), 2 * tenth, tenth));  // 0.1 .. 0.3 s, half of it again
    }
    if (i == 10) {
      auto c = tone(10 * tenth, 2 * tenth);
      ASSERT_TRUE(encoder.AddAudio(c.data(), 2 * tenth, 10 * tenth));  // 1.0 .. 1.2 s after a gap
    }
  }
  ASSERT_TRUE(encoder.Finish()) << encoder.Error();

  const test::ProbedFile probe = Probe(Path("gaps.mp4"));
  ASSERT_TRUE(probe.ok && probe.Stream("audio") && probe.Stream("video"));
  const std::vector<float> left = DecodeLeftChannel(Path("gaps.mp4"), kRate);
  // Positions count from the video's start (some containers start it after
  // the sound encoder's delay).
  const double lead = probe.Stream("video")->start - probe.Stream("audio")->start;
  // Maps a time on the video's clock to an index in the decoded audio, shifted by the gap between
  // the two streams' start times.
  const auto at = [&](double s) { return size_t(std::lround((s + lead) * kRate)); };
  // Each window stays 0.02 s inside its stretch of tone or silence, so edges and rounding of lead
  // do not weigh in.
  EXPECT_NEAR(Rms(left, at(0.02), at(0.28)), 0.354, 0.03);
  EXPECT_LT(Rms(left, at(0.35), at(0.95)), 0.01);
  EXPECT_NEAR(Rms(left, at(1.02), at(1.18)), 0.354, 0.03);
  EXPECT_LT(Rms(left, at(1.25), at(1.45)), 0.01);
  EXPECT_GE(left.size(), at(1.45)) << "the sound runs to the video's end";
  // A sine that continues across the overlap: no doubled or missing stretch.
  for (double t : {0.05, 0.15, 0.25, 1.1})
    EXPECT_LT(std::fabs(left[at(t)] - Tone(int64_t(std::lround(t * kRate)), 1, 0, 0.5f)[0]), 0.05) << t;
}

// codec is what is asked for ("" means the container's default); video and audio are the codec
// names ffprobe should report.
struct ContainerCase {
  const char *file, *codec, *video, *audio;
};

// Every container with its default codecs, and the other video codecs where
// this machine has their encoders.
TEST_F(VideoEncoderTest, EachContainerWithItsCodecs) {
  // Empty codecs take each container's defaults; an explicit video codec changes only the video
  // stream, while the audio codec still follows the container.
  const ContainerCase cases[] = {
      {"a.mkv", "", "h264", "aac"},     {"a.webm", "", "vp9", "opus"},  {"a.mov", "", "h264", "aac"},
      {"b.mp4", "hevc", "hevc", "aac"}, {"b.mp4", "vp9", "vp9", "aac"}, {"b.webm", "av1", "av1", "opus"},
  };
  std::string why;
  const std::vector<ContainerAvailability> available = ListEncoders(why);
  for (const ContainerCase &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.video);
    bool have = false;
    for (const ContainerAvailability &a : available)
      for (const EncoderAvailability &v : a.video)
        if (QString(c.file).endsWith(QString::fromStdString(a.extension)) && v.codec == c.video)
          have = !v.encoder.empty();
    // A case is skipped unless a row for its file's extension offers the video codec with a
    // non-empty encoder name; when several rows match, the last one decides.
    if (!have) continue;
    VideoEncoderOptions o = Options(c.file);
    o.width = 128;
    o.height = 96;
    o.videoCodec = c.codec;
    o.audioRate = 44100;
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(o)) << encoder.Error();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(encoder.AddFrame(Picture(i, 128, 96), i));
      // 4410 samples are 0.1 s at 44100 per second, one video frame at 10 fps, so five frames give
      // the 0.5 s checked below.
      const std::vector<float> pcm(4410 * 2, 0.25f);
      ASSERT_TRUE(encoder.AddAudio(pcm.data(), 4410, i * 4410));
    }
    ASSERT_TRUE(encoder.Finish()) << encoder.Error();
    const test::ProbedFile probe = Probe(QString::fromStdString(o.path));
    ASSERT_TRUE(probe.ok);
    ASSERT_TRUE(probe.Stream("video") && probe.Stream("audio"));
    EXPECT_EQ(probe.Stream("video")->codec, c.video);
    EXPECT_EQ(probe.Stream("audio")->codec, c.audio);
    EXPECT_EQ(probe.Stream("video")->frames, 5);
    EXPECT_NEAR(probe.duration, 0.5, 0.1);
  }
}

TEST_F(VideoEncoderTest, StopKeepsAPlayableFileOfWhatWasDone) {
  VideoEncoderOptions o = Options("stopped.mp4");
  VideoEncoder encoder;
  ASSERT_TRUE(encoder.Open(o)) << encoder.Error();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(encoder.AddFrame(Picture(i), i));
  // After RequestStop the next frame is refused, yet Finish still closes a file holding the 8
  // frames already given: 0.8 s, and no audio stream because no rate was set.
  encoder.RequestStop();
  EXPECT_FALSE(encoder.AddFrame(Picture(8), 8));
  ASSERT_TRUE(encoder.Finish()) << encoder.Error();
  const test::ProbedFile probe = Probe(Path("stopped.mp4"));
  ASSERT_TRUE(probe.ok && probe.Stream("video"));
  EXPECT_EQ(probe.Stream("video")->frames, 8);
  EXPECT_NEAR(probe.duration, 0.8, 1.0 / kFps);
  EXPECT_FALSE(probe.Stream("audio"));
}

TEST_F(VideoEncoderTest, FailuresLeaveNoFileBehind) {
  {  // a folder that does not exist: FFmpeg's reason
    VideoEncoder encoder;
    EXPECT_FALSE(encoder.Open(Options("missing/out.mp4")));
    // A folder that does not exist fails in Open with kOutput, and the error keeps the system's
    // own message.
    EXPECT_EQ(encoder.Failure(), EncoderFailure::kOutput);
    EXPECT_NE(encoder.Error().find("No such file or directory"), std::string::npos) << encoder.Error();
  }
  {  // given up half way (the destructor without Finish)
    VideoEncoderOptions o = Options("dropped.mp4");
    std::string partial;
    {
      VideoEncoder encoder;
      ASSERT_TRUE(encoder.Open(o));
      partial = encoder.PartialPath();
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder.AddFrame(Picture(i), i));
    }
    EXPECT_FALSE(Exists(o.path));
    EXPECT_FALSE(Exists(partial));
  }
  {  // stopped before the first picture: nothing to play, so no file
    VideoEncoderOptions o = Options("empty.mp4");
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(o));
    encoder.RequestStop();
    EXPECT_FALSE(encoder.AddFrame(Picture(0), 0));
    // Stopping before any picture makes Finish return false and leaves neither file.
    EXPECT_FALSE(encoder.Finish());
    EXPECT_FALSE(Exists(o.path));
    EXPECT_FALSE(Exists(encoder.PartialPath()));
  }
  {  // a picture of the wrong size, then frames out of order
    VideoEncoderOptions o = Options("wrong.mp4");
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(o));
    EXPECT_FALSE(encoder.AddFrame(Picture(0, 64, 48), 0));
    EXPECT_NE(encoder.Error().find("64x48"), std::string::npos) << encoder.Error();
    // Once a frame has failed, even a picture of the right size is refused, and Finish fails too.
    EXPECT_FALSE(encoder.AddFrame(Picture(1), 1));  // a failed encoder takes nothing more
    EXPECT_FALSE(encoder.Finish());
    EXPECT_FALSE(Exists(o.path));
  }
}

// Quality -1 takes each codec's default (h264 23, vp9 32, hevc 28); extensions and codec names
// match without regard to case, with H265 read as hevc; only the last path component's extension
// counts; 51 is accepted for h264 but 52 refused, and 64 is refused for webm.
TEST(ChooseOutputTest, ContainersCodecsAndQuality) {
  struct Case {
    const char *path, *codec;
    int quality;
    const char *video;  // nullptr: refused
    int resolved;
  } cases[] = {
      {"show.mp4", "", -1, "h264", 23},     {"SHOW.MP4", "", 18, "h264", 18},
      {"a.b/show.webm", "", -1, "vp9", 32}, {"show.mkv", "H265", -1, "hevc", 28},
      {"show.mov", "h264", 51, "h264", 51}, {"show.mkv", "av1", 63, "av1", 63},
      {"show.avi", "", -1, nullptr, 0},     {"show", "", -1, nullptr, 0},
      {"dir.mp4/show", "", -1, nullptr, 0}, {"show.webm", "h264", -1, nullptr, 0},
      {"show.mov", "vp9", -1, nullptr, 0},  {"show.mp4", "mpeg2", -1, nullptr, 0},
      {"show.mp4", "", 52, nullptr, 0},     {"show.webm", "", 64, nullptr, 0},
  };
  for (const Case &c : cases) {
    const OutputChoice choice = ChooseOutput(c.path, c.codec, c.quality);
    SCOPED_TRACE(std::string(c.path) + " " + c.codec);
    if (!c.video) {
      EXPECT_FALSE(choice.error.empty());
      continue;
    }
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(choice.videoCodec, c.video);
    EXPECT_EQ(choice.quality, c.resolved);
  }
}

TEST(VideoEncoderOpenTest, RefusesOptionsBeforeTouchingTheDisk) {
  QTemporaryDir dir;
  VideoEncoderOptions o;
  o.path = dir.filePath("x.mp4").toStdString();
  // Every refused option set must fail in Open with kUnsupported and an error text, and leave no
  // .partial file beside the path.
  auto refused = [&](const VideoEncoderOptions &options) {
    VideoEncoder encoder;
    const bool opened = encoder.Open(options);
    EXPECT_EQ(encoder.Failure(), EncoderFailure::kUnsupported);
    return !opened && !encoder.Error().empty() && !QFileInfo::exists(QString::fromStdString(options.path + ".partial"));
  };
  VideoEncoderOptions odd = o;
  odd.width = 321;
  // The refused cases are an odd width of 321, a frame rate of 0, an unknown preset name, and an
  // audio rate of 100.
  EXPECT_TRUE(refused(odd));
  VideoEncoderOptions fps = o;
  fps.fps = 0;
  EXPECT_TRUE(refused(fps));
  VideoEncoderOptions preset = o;
  preset.preset = "warp";
  EXPECT_TRUE(refused(preset));
  VideoEncoderOptions rate = o;
  rate.audioRate = 100;
  EXPECT_TRUE(refused(rate));
}

}  // namespace
}  // namespace vistrola
