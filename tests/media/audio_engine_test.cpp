#include "media/audio_engine.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "media/audio_decoder.h"
#include "media/audio_output.h"
#include "media/picture_loading.h"
#include "platform/scheduler.h"
#include "media/wav_fixture.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

using test::TempDir;
using test::WriteTone;

// An engine mixing into memory on virtual time.
struct Rig {
  explicit Rig(int rate = 44100) {
    auto c = std::make_unique<CaptureAudioOutput>(timers, rate);
    capture = c.get();
    started = engine.Start(std::move(c));
  }
  int64_t Frame(double ms) const { return capture->FrameAt(ms); }
  // Peak over the 10 ms after ms (several periods of the test tone).
  int PeakAt(double ms) const { return capture->Peak(Frame(ms), Frame(ms + 10)); }

  VirtualScheduler timers;
  AudioEngine engine{timers};
  CaptureAudioOutput *capture = nullptr;
  bool started = false;
};

std::vector<float> DecodeAll(AudioDecoder &d) {
  std::vector<float> all;
  float buf[2 * 1000];
  for (int n; (n = d.Read(buf, 1000)) > 0;) all.insert(all.end(), buf, buf + 2 * n);
  return all;
}

TEST(AudioDecoderTest, ReadsTheFormatsShowsCarryAtTheirLength) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  // A picture of noise that does not compress: a tag far longer than the
  // first probe of the file.
  const std::string cover = dir.path() + "cover.png";
  ASSERT_EQ(QProcess::execute(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "color=s=400x400,noise=alls=100:allf=t",
                                       "-frames:v", "1", QString::fromStdString(cover)}),
            0);
  struct Case {
    const char *ext;
    std::vector<const char *> codec;
    bool withCover = false;
  };
  const Case cases[] = {{"wav", {}},
                        {"mp3", {}},
                        {"ogg", {"-c:a", "libvorbis"}},
                        {"flac", {}},
                        {"m4a", {"-c:a", "aac"}},
                        {"mp3", {"-map", "0:a", "-map", "1:v", "-c:v", "copy", "-id3v2_version", "3"}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.ext) + (c.withCover ? " with a large tag" : ""));
    const std::string path = dir.path() + (c.withCover ? "covered." : "tone.") + c.ext;
    QStringList args{"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=48000"};
    if (c.withCover) args << "-i" << QString::fromStdString(cover);
    args << "-ac" << "2";
    for (const char *a : c.codec) args << a;
    args << QString::fromStdString(path);
    ASSERT_EQ(QProcess::execute(ffmpeg, args), 0) << args.join(' ').toStdString();
    AudioDecoder d;
    ASSERT_TRUE(d.Open(path, 0, 0, 44100)) << d.Error();
    EXPECT_NEAR(d.LengthMs(), 1500, 60);
    const std::vector<float> all = DecodeAll(d);
    // Resampled to 44.1 kHz: the same duration in output frames.
    EXPECT_NEAR(double(all.size() / 2) / 44.1, 1500, 60);
    float peak = 0;
    for (float v : all) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);  // lavfi's sine is at 1/8 of full scale
    EXPECT_LT(peak, 0.3f);
  }
}

TEST(AudioDecoderTest, ASegmentOfAFileDecodesLikeTheFileAlone) {
  TempDir dir;
  const std::string plain = WriteTone(dir.path() + "plain.wav", 300, 12000);
  const std::string bytes = test::ReadFileBytes(plain);
  // Marker before, unrelated bytes after: only the segment is the sound.
  const std::string wrapped = dir.path() + "wrapped.snd";
  test::WriteFileBytes(wrapped, std::string(ScrambleMarker, kScrambleMarkerLength) + bytes + std::string(5000, 'x'));

  AudioDecoder a, b;
  ASSERT_TRUE(a.Open(plain, 0, 0, 44100));
  ASSERT_TRUE(b.Open(wrapped, kScrambleMarkerLength, int64_t(bytes.size()), 44100)) << b.Error();
  EXPECT_EQ(a.LengthMs(), 300);
  EXPECT_EQ(b.LengthMs(), 300);
  EXPECT_EQ(DecodeAll(a), DecodeAll(b));

  AudioDecoder outside;
  EXPECT_FALSE(outside.Open(plain, int64_t(bytes.size()) + 1, 0, 44100));
  AudioDecoder notSound;
  test::WriteFileBytes(dir.path() + "text.wav", "this is not a sound file at all");
  EXPECT_FALSE(notSound.Open(dir.path() + "text.wav", 0, 0, 44100));
  EXPECT_FALSE(notSound.Error().empty());
}

TEST(AudioDecoderTest, SeekDeliversFromThatMomentAndMonoPlaysOnBothSides) {
  TempDir dir;
  // 22.05 kHz mono: resampled to 44.1 kHz and doubled to both channels at
  // full level.
  const std::string path = WriteTone(dir.path() + "mono.wav", 1000, 10000, 22050, 1);
  AudioDecoder d;
  ASSERT_TRUE(d.Open(path, 0, 0, 44100));
  ASSERT_TRUE(d.Seek(600));
  const std::vector<float> rest = DecodeAll(d);
  EXPECT_NEAR(double(rest.size() / 2), 0.4 * 44100, 50);
  double power = 0;
  for (size_t i = 0; i + 1 < rest.size(); i += 2) {
    ASSERT_EQ(rest[i], rest[i + 1]);
    power += double(rest[i]) * rest[i];
  }
  // The square's level (its harmonics above 11 kHz were never there).
  EXPECT_NEAR(std::sqrt(power / double(rest.size() / 2)) * 32767, 10000, 300);
}

TEST(AudioMixerTest, VolumesScaleAndStreamsAdd) {
  TempDir dir;
  Rig rig;
  ASSERT_TRUE(rig.started);
  auto a = rig.engine.OpenStream(WriteTone(dir.path() + "a.wav", 1000, 8000));
  auto b = rig.engine.OpenStream(WriteTone(dir.path() + "b.wav", 1000, 8000));
  ASSERT_TRUE(a && b);
  a->SetVolume(255);
  b->SetVolume(0);
  ASSERT_TRUE(a->Play(false));
  ASSERT_TRUE(b->Play(false));
  rig.timers.Advance(200);
  b->SetVolume(128);
  rig.timers.Advance(200);
  a->SetVolume(64);
  rig.timers.Advance(200);
  EXPECT_EQ(rig.PeakAt(50), 8000);
  // Both tones in phase: 8000 + 8000 * 128 / 255.
  EXPECT_NEAR(rig.PeakAt(250), 8000 + 8000.0 * 128 / 255, 1);
  EXPECT_NEAR(rig.PeakAt(450), 8000.0 * (64 + 128) / 255, 1);
  // A change lands on the frame of its moment, not before.
  EXPECT_EQ(rig.capture->Peak(rig.Frame(190), rig.Frame(200)), 8000);
}

TEST(AudioMixerTest, LoopPauseAndEndShowInThePosition) {
  TempDir dir;
  Rig rig;
  auto loop = rig.engine.OpenStream(WriteTone(dir.path() + "loop.wav", 300, 9000));
  auto once = rig.engine.OpenStream(WriteTone(dir.path() + "once.wav", 500, 9000));
  ASSERT_TRUE(loop && once);
  loop->SetLoop(true);
  loop->Play(false);
  rig.timers.Advance(1000);
  EXPECT_EQ(loop->TimeMs(), 100);  // 1000 mod 300
  // Sound throughout, across the wraps.
  for (int ms = 0; ms < 990; ms += 10) ASSERT_EQ(rig.PeakAt(ms), 9000) << ms;
  loop->Stop();

  once->Play(false);
  once->SetTimeMs(100);
  rig.timers.Advance(200);
  EXPECT_EQ(once->TimeMs(), 300);
  once->SetPaused(true);
  rig.timers.Advance(300);
  EXPECT_EQ(once->TimeMs(), 300);
  EXPECT_EQ(rig.PeakAt(1300), 0);
  once->SetPaused(false);
  rig.timers.Advance(150);
  EXPECT_EQ(once->TimeMs(), 450);
  EXPECT_TRUE(once->InMix());
  rig.timers.Advance(100);
  // Heard to its end: the length, out of the mix.
  EXPECT_EQ(once->TimeMs(), 500);
  EXPECT_FALSE(once->InMix());
}

// An output that renders far ahead of what it reports as heard, as a device
// with a deep buffer does.
class BufferedOutput : public AudioOutput {
 public:
  bool Start(AudioSource *s) override { return source = s, true; }
  void Stop() override { source = nullptr; }
  int SampleRate() const override { return 8000; }
  int64_t FramesConsumed() override { return heard; }
  std::string Name() const override { return "buffered"; }
  // In ms of output (8 frames each).
  void Render(int ms) {
    std::vector<int16_t> buf(size_t(ms) * 8 * 2);
    source->Render(buf.data(), ms * 8);
  }
  void Heard(int ms) { heard = int64_t(ms) * 8; }
  AudioSource *source = nullptr;
  int64_t heard = 0;
};

TEST(AudioMixerTest, StreamTimeCountsHeardFramesNotRenderedOnes) {
  TempDir dir;
  VirtualScheduler timers;
  AudioEngine engine(timers);
  auto out = std::make_unique<BufferedOutput>();
  BufferedOutput *o = out.get();
  ASSERT_TRUE(engine.Start(std::move(out)));
  auto s = engine.OpenStream(WriteTone(dir.path() + "t.wav", 2000, 9000, 8000, 1));
  ASSERT_TRUE(s);
  o->Render(100);  // silence already queued before the sound starts
  s->Play(true);
  s->SetTimeMs(500);
  s->SetPaused(false);
  o->Render(900);
  EXPECT_EQ(s->TimeMs(), 500);  // nothing of it heard yet
  o->Heard(100);
  EXPECT_EQ(s->TimeMs(), 500);
  o->Heard(350);
  EXPECT_EQ(s->TimeMs(), 750);
  s->SetTimeMs(0);  // rendered from 1000 ms of output on, heard later
  o->Render(200);
  o->Heard(999);
  EXPECT_EQ(s->TimeMs(), 1399);
  o->Heard(1100);
  EXPECT_EQ(s->TimeMs(), 100);
}

TEST(AudioEngineTest, NullOutputKeepsTimeOnItsClockAndStoppedEngineRefusesPlay) {
  TempDir dir;
  VirtualScheduler timers;
  AudioEngine engine(timers);
  std::string error;
  EXPECT_EQ(engine.OpenStream(WriteTone(dir.path() + "t.wav", 2000), 0, 0, &error), nullptr);
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(engine.Start(std::make_unique<NullAudioOutput>(timers)));
  auto s = engine.OpenStream(dir.path() + "t.wav");
  ASSERT_TRUE(s);
  s->Play(false);
  timers.Advance(1234);
  EXPECT_EQ(s->TimeMs(), 1234);
  timers.Advance(1000);
  EXPECT_EQ(s->TimeMs(), 2000);
  EXPECT_FALSE(s->InMix());
  engine.Stop();
  EXPECT_FALSE(s->Play(false));
  EXPECT_EQ(s->TimeMs(), 2000);
}

}  // namespace
}  // namespace vistrola
