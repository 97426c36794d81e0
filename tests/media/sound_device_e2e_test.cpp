// A sound through a real sound server: the test starts its own PulseAudio with
// a null sink, records the sink's monitor while a sound plays through the
// device output, and reads the recording back: the sound arrived, at the
// volume it was played at, and its fade lowered it to silence. Skipped where
// PulseAudio or its tools are not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "media/audio_device_output.h"
#include "media/audio_engine.h"
#include "media/sound.h"
#include "platform/scheduler.h"
#include "media/wav_fixture.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;

bool Have(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
    if (!out.empty()) std::freopen(out.c_str(), "wb", stdout);
    std::freopen("/dev/null", "wb", stderr);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Runs the event loop until done() or a generous guard runs out.
bool Pump(const std::function<bool()> &done, int guardMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.hasExpired(guardMs)) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

TEST(SoundDeviceTest, PlaysAndFadesThroughARealSoundServer) {
  if (!Have("pulseaudio") || !Have("parec") || !Have("pactl")) GTEST_SKIP() << "PulseAudio is not installed";
  test::TempDir dir;
  const std::string socket = dir.path() + "native";
  const std::vector<std::string> env = {"HOME=" + dir.path(), "XDG_RUNTIME_DIR=" + dir.path(),
                                        "PULSE_SERVER=unix:" + socket};
  const pid_t server = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                              "--use-pid-file=no", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                              "-L", "module-null-sink sink_name=vistrola rate=44100 channels=2"},
                             env);
  bool up = false;
  for (int i = 0; i < 250 && !up; ++i) {
    up = fs::exists(socket) && std::system(("PULSE_SERVER=unix:" + socket + " pactl info >/dev/null 2>&1").c_str()) == 0;
    if (!up) ::usleep(20000);
  }
  if (!up) {
    Stop(server);
    FAIL() << "the sound server did not start";
  }
  const std::string raw = dir.path() + "monitor.raw";
  const pid_t recorder = Spawn({"parec", "-d", "vistrola.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                                "--raw", "--latency-msec=20"},
                               env, raw);
  // This process talks to the test's server only.
  ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

  bool started = false, ended = false;
  {
    const std::unique_ptr<Scheduler> loop = CreateEventLoopScheduler();
    Scheduler &timers = *loop;
    AudioEngine engine(timers);
    auto device = std::make_unique<DeviceAudioOutput>(44100);
    DeviceAudioOutput *d = device.get();
    started = engine.Start(std::move(device));
    if (started) {
      EXPECT_EQ(engine.SampleRate(), 44100);
      // A null sink takes its time to settle on a latency; the show's sounds
      // start well after the output anyway.
      EXPECT_TRUE(Pump([&] { return d->FramesConsumed() > 4410; }, 10000));
      // A square tone at 16000 of 32767, played at volume 200 for a second,
      // then faded to silence over another.
      auto sound = TSound::Create(engine, test::WriteTone(dir.path() + "tone.wav", 4000, 16000), 0);
      sound->OnEnd = [&](TSound &) { ended = true; };
      EXPECT_TRUE(sound->Play(200, 0, 0, false));
      QElapsedTimer t;
      t.start();
      Pump([&] { return t.hasExpired(1000); }, 5000);
      EXPECT_GT(sound->GetPosition(), 0);
      EXPECT_GT(d->FramesConsumed(), 0);
      sound->FadeDown(1000, 0);
      EXPECT_TRUE(Pump([&] { return ended; }, 10000));
      t.restart();
      Pump([&] { return t.hasExpired(400); }, 5000);
    }
  }
  Stop(recorder);
  Stop(server);
  ::unsetenv("PULSE_SERVER");
  ASSERT_TRUE(started) << "the device output did not start";
  EXPECT_TRUE(ended);

  const std::string bytes = test::ReadFileBytes(raw);
  const size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, 44100u);
  auto sample = [&](size_t f, int c) {
    return int(int16_t(uint16_t(uint8_t(bytes[f * 4 + c * 2])) | uint16_t(uint8_t(bytes[f * 4 + c * 2 + 1])) << 8));
  };
  // Peaks of 50 ms windows.
  std::vector<int> peaks;
  for (size_t w = 0; (w + 1) * 2205 <= frames; ++w) {
    int p = 0;
    for (size_t f = w * 2205; f < (w + 1) * 2205; ++f) p = std::max({p, std::abs(sample(f, 0)), std::abs(sample(f, 1))});
    peaks.push_back(p);
  }
  const auto first = std::find_if(peaks.begin(), peaks.end(), [](int p) { return p > 0; });
  ASSERT_NE(first, peaks.end()) << "nothing arrived at the sink";
  // Arrived at volume 200: 16000 * 200 / 255, unchanged by the server.
  const int expected = int(std::lround(16000 * 200 / 255.0));
  const size_t start = size_t(first - peaks.begin()) + 1;
  ASSERT_LT(start + 10, peaks.size());
  for (size_t w = start; w < start + 10; ++w) EXPECT_NEAR(peaks[w], expected, expected / 50) << "window " << w;
  // Then lowered step by step to silence, never rising again.
  size_t lowered = 0;
  bool silent = false;
  for (size_t w = start + 10; w < peaks.size(); ++w) {
    EXPECT_LE(peaks[w], peaks[w - 1] + expected / 50) << "window " << w;
    if (peaks[w] > expected / 10 && peaks[w] < expected * 8 / 10) ++lowered;
    if (peaks[w] == 0) silent = true;
  }
  EXPECT_GE(lowered, 5u);
  EXPECT_TRUE(silent);
}

}  // namespace
}  // namespace vistrola
