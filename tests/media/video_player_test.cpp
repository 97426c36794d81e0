#include "media/video_player.h"

#include "media/audio_engine.h"
#include "media/audio_output.h"
#include "platform/scheduler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace vistrola {
namespace {

// Virtual time that moves by `step` on every read, so the player's pacing runs
// through a video in a few real milliseconds; step 0 freezes it.
class SteppingClock : public VideoClock {
 public:
  double now = 0;
  double step = 0;
  double NowMs() override { return now += step; }
};

// Runs the event loop until `done`; false when a generous guard against hangs ran out.
bool WaitUntil(const std::function<bool()> &done) {
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.hasExpired(30000)) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Lets pending timers and events run for a while, for checks that nothing comes.
void Spin(int rounds = 30) {
  for (int i = 0; i < rounds; ++i) {
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// What a player emitted, and the clock's time at each emission.
struct Record {
  std::vector<QImage> frames;
  std::vector<double> frame_times;
  int ended = 0;
  double ended_time = 0;
  int frames_after_ended = 0;

  void Attach(VideoPlayer &player, SteppingClock &clock) {
    QObject::connect(&player, &VideoPlayer::FrameReady, &player, [this, &clock](const QImage &frame) {
      if (ended) ++frames_after_ended;
      frames.push_back(frame);
      frame_times.push_back(clock.now);
    });
    QObject::connect(&player, &VideoPlayer::Ended, &player, [this, &clock] {
      ++ended;
      ended_time = clock.now;
    });
  }
};

class VideoPlayerTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;

  QString Path(const QString &name) const { return dir.filePath(name); }

  // Makes a file with the ffmpeg command from lavfi sources; false when there is no ffmpeg.
  // Started with fork and exec, not QProcess: Qt starts a child in the
  // parent's memory until it execs (a vfork-style clone), which the thread
  // sanitizer cannot follow, and these tests run under it.
  bool Make(const QString &name, const QStringList &arguments) {
    const std::string ffmpeg = QStandardPaths::findExecutable("ffmpeg").toStdString();
    if (ffmpeg.empty()) return false;
    std::vector<std::string> args{ffmpeg, "-v", "error", "-y"};
    for (const QString &a : arguments + QStringList{Path(name)}) args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::execv(ffmpeg.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // 64 x 48, 10 frames at 10 per second whose brightness rises 20 steps a
  // frame, with a sound track beside them.
  bool MakeSteps(const QString &name) {
    return Make(name, {"-f", "lavfi", "-i",
                       "color=c=black:s=64x48:r=10:d=1,format=yuvj420p,geq=lum='40+N*20':cb=128:cr=128", "-f",
                       "lavfi", "-i", "sine=d=1", "-c:v", "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le"});
  }
  // 32 x 24, 5 blue frames.
  bool MakeSmall(const QString &name) {
    return Make(name, {"-f", "lavfi", "-i", "color=c=blue:s=32x24:r=10:d=0.5", "-c:v", "mjpeg"});
  }
  QByteArray Read(const QString &name) {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Write(const QString &name, const QByteArray &bytes) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

TEST_F(VideoPlayerTest, PlaysEveryFrameInOrderAtItsTimeThenEndsOnce) {
  if (!MakeSteps("steps.avi")) GTEST_SKIP() << "ffmpeg not available";
  SteppingClock clock;
  clock.step = 7;
  VideoPlayer player(&clock);
  Record record;
  record.Attach(player, clock);

  ASSERT_TRUE(player.Open(Path("steps.avi").toStdString())) << player.ErrorText();
  EXPECT_TRUE(player.ErrorText().empty());
  EXPECT_TRUE(player.IsOpen());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.VideoSize(), QSize(64, 48));
  EXPECT_NEAR(player.DurationMs(), 1000, 100);

  player.Play();
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(WaitUntil([&] { return record.ended > 0; }));
  Spin();

  EXPECT_EQ(record.ended, 1);
  EXPECT_EQ(record.frames_after_ended, 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.IsOpen());
  ASSERT_EQ(record.frames.size(), 10u);
  int previous_grey = -100;
  for (size_t i = 0; i < record.frames.size(); ++i) {
    const QImage &frame = record.frames[i];
    EXPECT_EQ(frame.size(), QSize(64, 48)) << i;
    EXPECT_EQ(frame.format(), QImage::Format_RGB32) << i;
    // Each frame is brighter than the one before: none is repeated, lost or out of order.
    const int grey = qGray(frame.pixel(32, 24));
    EXPECT_GT(grey, previous_grey + 10) << i;
    previous_grey = grey;
    // Never handed out before its time, counted from the first frame.
    EXPECT_GE(record.frame_times[i] - record.frame_times[0], 100.0 * i) << i;
  }
  EXPECT_GE(record.ended_time - record.frame_times[0], 1000.0);
}

TEST_F(VideoPlayerTest, StoppingDuringPlaybackSilencesTheOldFile) {
  if (!MakeSteps("steps.avi") || !MakeSmall("small.avi")) GTEST_SKIP() << "ffmpeg not available";
  enum How { kClose, kDestroy, kCloseFromFrameHandler, kReopen, kCloseFromEndedHandler };
  struct Case {
    const char *name;
    How how;
  } cases[] = {
      {"close", kClose},
      {"destroy", kDestroy},
      {"close from a frame handler", kCloseFromFrameHandler},
      {"open another file", kReopen},
      {"close from the end handler", kCloseFromEndedHandler},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SteppingClock clock;
    auto player = std::make_unique<VideoPlayer>(&clock);
    Record record;
    record.Attach(*player, clock);
    VideoPlayer *raw = player.get();
    if (c.how == kCloseFromFrameHandler) {
      QObject::connect(raw, &VideoPlayer::FrameReady, raw, [&] {
        if (record.frames.size() == 3) raw->Close();
      });
    }
    if (c.how == kCloseFromEndedHandler) QObject::connect(raw, &VideoPlayer::Ended, raw, [raw] { raw->Close(); });
    ASSERT_TRUE(player->Open(Path("steps.avi").toStdString())) << player->ErrorText();

    if (c.how == kCloseFromEndedHandler) {
      clock.step = 60;
      player->Play();
      ASSERT_TRUE(WaitUntil([&] { return record.ended > 0; }));
      Spin();
      EXPECT_FALSE(raw->IsOpen());
      EXPECT_EQ(record.frames.size(), 10u);
      EXPECT_EQ(record.ended, 1);
      continue;
    }
    if (c.how == kCloseFromFrameHandler) {
      // With the clock standing, the worker fills its queue; one jump then
      // makes the queued frames due together, and the handler's Close lands in
      // the middle of that batch.
      player->Play();
      ASSERT_TRUE(WaitUntil([&] { return record.frames.size() == 1; }));
      Spin(10);
      clock.now += 1000;
      ASSERT_TRUE(WaitUntil([&] { return !raw->IsOpen(); }));
      clock.step = 60;
      Spin();
      EXPECT_EQ(record.frames.size(), 3u);
      EXPECT_EQ(record.ended, 0);
      continue;
    }

    // The clock stands still after the first frame, so the worker fills its
    // queue and waits for room when the player is stopped.
    player->Play();
    ASSERT_TRUE(WaitUntil([&] { return record.frames.size() == 1; }));
    Spin(10);
    switch (c.how) {
      case kClose: player->Close(); break;
      case kDestroy: player.reset(); break;
      case kReopen: ASSERT_TRUE(player->Open(Path("small.avi").toStdString())) << player->ErrorText(); break;
      default: break;
    }
    const size_t frames_before = record.frames.size();
    clock.step = 50;
    if (c.how == kReopen) {
      EXPECT_EQ(player->VideoSize(), QSize(32, 24));
      player->Play();
      ASSERT_TRUE(WaitUntil([&] { return record.ended > 0; }));
      Spin();
      EXPECT_EQ(record.ended, 1);
      ASSERT_EQ(record.frames.size(), frames_before + 5);
      for (size_t i = frames_before; i < record.frames.size(); ++i) EXPECT_EQ(record.frames[i].size(), QSize(32, 24));
      continue;
    }
    if (player) {
      EXPECT_FALSE(player->IsOpen());
      EXPECT_FALSE(player->IsPlaying());
      EXPECT_TRUE(player->VideoSize().isEmpty());
      player->Play();  // closed: nothing to play
    }
    Spin();
    EXPECT_EQ(record.frames.size(), frames_before);
    EXPECT_EQ(record.ended, 0);
  }
}

TEST_F(VideoPlayerTest, BadFilesFailToOpenOrEndCleanly) {
  if (!MakeSteps("steps.avi") || !Make("sound.avi", {"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "pcm_s16le"}) ||
      !Make("raw.avi", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "rawvideo", "-pix_fmt", "bgr24"}))
    GTEST_SKIP() << "ffmpeg not available";
  const QByteArray good = Read("steps.avi");
  ASSERT_GT(good.size(), 4096);
  std::mt19937 random(20240611);
  auto noise = [&](qsizetype size) {
    QByteArray bytes(size, '\0');
    for (char &b : bytes) b = char(random());
    return bytes;
  };
  Write("empty.avi", {});
  Write("text.avi", "this is not a video file at all");
  Write("noise.avi", noise(64 * 1024));
  Write("truncated.avi", good.left(good.size() / 2));
  const qsizetype movie = good.indexOf("movi");
  ASSERT_GT(movie, 0);
  Write("headers-only.avi", good.left(movie + 4));
  QByteArray damaged = good;
  damaged.replace(good.size() / 3, good.size() / 3, noise(good.size() / 3));
  Write("damaged.avi", damaged);
  // A header claiming 12000 x 8000 pixels per frame: within what the decoding
  // library accepts, beyond what a slide may make us allocate.
  QByteArray huge = Read("raw.avi");
  const qsizetype strf = huge.indexOf("strf");
  ASSERT_GT(strf, 0);
  qToLittleEndian<qint32>(12000, huge.data() + strf + 12);
  qToLittleEndian<qint32>(8000, huge.data() + strf + 16);
  Write("huge.avi", huge);

  // A file that opens must end, with or without frames: the window waits for the end.
  enum Expect { kFails, kEnds, kFailsOrEnds };
  struct Case {
    const char *file;
    Expect expect;
    size_t min_frames;
  } cases[] = {
      {"missing.avi", kFails, 0},      {"empty.avi", kFails, 0},         {"text.avi", kFails, 0},
      {"sound.avi", kFails, 0},        {"huge.avi", kFails, 0},          {"noise.avi", kFailsOrEnds, 0},
      {"truncated.avi", kEnds, 1},     {"headers-only.avi", kEnds, 0},   {"damaged.avi", kFailsOrEnds, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    SteppingClock clock;
    clock.step = 50;
    VideoPlayer player(&clock);
    Record record;
    record.Attach(player, clock);
    const bool opened = player.Open(Path(c.file).toStdString());
    if (!opened) {
      EXPECT_NE(c.expect, kEnds);
      EXPECT_NE(player.ErrorText().find(c.file), std::string::npos) << player.ErrorText();
      EXPECT_FALSE(player.IsOpen());
      player.Play();
      Spin(10);
      EXPECT_FALSE(player.IsPlaying());
      EXPECT_TRUE(record.frames.empty());
      EXPECT_EQ(record.ended, 0);
      continue;
    }
    EXPECT_NE(c.expect, kFails);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return record.ended > 0; }));
    Spin();
    EXPECT_EQ(record.ended, 1);
    EXPECT_LE(record.frames.size(), 10u);
    EXPECT_GE(record.frames.size(), c.min_frames);
    for (const QImage &frame : record.frames) EXPECT_EQ(frame.size(), player.VideoSize());
  }
}

TEST_F(VideoPlayerTest, TheSoundtrackPlaysThroughTheMixerFromTheFirstFrame) {
  if (!MakeSteps("steps.avi") || !MakeSmall("silent.avi")) GTEST_SKIP() << "ffmpeg not available";
  VirtualScheduler timers;
  AudioEngine engine(timers);
  auto c = std::make_unique<CaptureAudioOutput>(timers);
  CaptureAudioOutput *capture = c.get();
  ASSERT_TRUE(engine.Start(std::move(c)));
  SteppingClock clock;
  VideoPlayer player(&clock);
  player.SetSoundtrack(&engine);
  Record record;
  record.Attach(player, clock);

  ASSERT_TRUE(player.Open(Path("steps.avi").toStdString()));
  ASSERT_NE(player.Soundtrack(), nullptr);
  timers.Advance(200);
  EXPECT_FALSE(player.Soundtrack()->InMix());  // nothing before the picture
  player.Play();
  ASSERT_TRUE(WaitUntil([&] { return !record.frames.empty(); }));
  EXPECT_TRUE(player.Soundtrack()->InMix());
  timers.Advance(500);
  EXPECT_EQ(capture->Peak(0, capture->FrameAt(200)), 0);
  EXPECT_GT(capture->Peak(capture->FrameAt(250), capture->FrameAt(700)), 1000);
  EXPECT_NEAR(player.Soundtrack()->TimeMs(), 500, 1);
  player.Close();
  EXPECT_EQ(player.Soundtrack(), nullptr);
  timers.Advance(200);
  EXPECT_EQ(capture->Peak(capture->FrameAt(710), capture->FrameAt(900)), 0);

  // A video without sound plays as before.
  ASSERT_TRUE(player.Open(Path("silent.avi").toStdString()));
  EXPECT_EQ(player.Soundtrack(), nullptr);
}

}  // namespace
}  // namespace vistrola
