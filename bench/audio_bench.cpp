// Sound: what mixing two 44.1 kHz stereo streams costs (decoding, volume,
// summing, 16-bit output) for each second of sound, as a share of one core,
// beside a plain copy of the same output bytes; and the time from Play (file
// opened, stream positioned) to the first sample handed to the output, on the
// sound device when one answers, else on an output that pulls like one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "media/audio_device_output.h"
#include "media/audio_engine.h"
#include "media/audio_mixer.h"
#include "media/sound.h"
#include "platform/scheduler.h"
#include "media/wav_fixture.h"
#include "ratio_reporter.h"
#include "support/temp_dir.h"

namespace {

using namespace vistrola;
constexpr int kRate = 44100;
constexpr int kBlock = 441;  // 10 ms, as a device asks

test::TempDir &Dir() {
  static test::TempDir dir;
  return dir;
}

std::string Wav(const char *name, int amplitude) {
  const std::string path = Dir().path() + name;
  if (!test::ReadFileBytes(path).empty()) return path;
  // A chord-like signal rather than silence, so nothing is skipped.
  std::vector<int16_t> v(size_t(kRate) * 10 * 2);
  for (size_t i = 0; i < v.size() / 2; ++i) {
    const double t = double(i) / kRate;
    v[2 * i] = int16_t(amplitude * std::sin(2 * M_PI * 220 * t));
    v[2 * i + 1] = int16_t(amplitude * std::sin(2 * M_PI * 330 * t));
  }
  test::WriteFileBytes(path, test::WavBytes(kRate, 2, v));
  return path;
}

std::string Mp3(const char *name) {
  const std::string path = Dir().path() + name;
  if (!test::ReadFileBytes(path).empty()) return path;
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) return {};
  QProcess::execute(ffmpeg, {"-v", "error", "-y", "-i", QString::fromStdString(Wav("src.wav", 9000)), "-b:a", "192k",
                             QString::fromStdString(path)});
  return test::ReadFileBytes(path).empty() ? std::string() : path;
}

// One second of output from two looping streams, in 10 ms blocks.
void MixOneSecond(benchmark::State &state, const std::string &a, const std::string &b) {
  if (a.empty() || b.empty()) {
    state.SkipWithError("no input (ffmpeg missing?)");
    return;
  }
  AudioMixer mixer(kRate);
  auto da = std::make_unique<AudioDecoder>(), db = std::make_unique<AudioDecoder>();
  if (!da->Open(a, 0, 0, kRate) || !db->Open(b, 0, 0, kRate)) {
    state.SkipWithError("cannot open the inputs");
    return;
  }
  auto sa = mixer.NewStream(std::move(da)), sb = mixer.NewStream(std::move(db));
  for (auto *s : {sa.get(), sb.get()}) {
    mixer.SetLoop(*s, true);
    mixer.Play(*s, false);
  }
  mixer.SetVolume(*sb, 180);
  std::vector<int16_t> out(size_t(kBlock) * 2);
  for (auto _ : state) {
    for (int i = 0; i < kRate / kBlock; ++i) mixer.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  mixer.Remove(*sa);
  mixer.Remove(*sb);
}

void BM_MixTwoWavStreams(benchmark::State &state) { MixOneSecond(state, Wav("a.wav", 12000), Wav("b.wav", 9000)); }
void BM_MixTwoMp3Streams(benchmark::State &state) { MixOneSecond(state, Mp3("a.mp3"), Mp3("b.mp3")); }
// The floor: the same second of output bytes copied in the same blocks.
void BM_CopyOneSecond(benchmark::State &state) {
  std::vector<int16_t> src(size_t(kBlock) * 2, 7), out(src.size());
  for (auto _ : state) {
    for (int i = 0; i < kRate / kBlock; ++i) {
      std::memcpy(out.data(), src.data(), out.size() * sizeof(int16_t));
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_MixTwoWavStreams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixTwoMp3Streams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOneSecond)->Unit(benchmark::kMicrosecond);

// Each mix iteration is one second of sound: its CPU time over that second is
// the share of one core the mix takes while the sound plays.
class ShareReporter final : public vistrola::bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && r.benchmark_name().rfind("BM_Mix", 0) == 0)
        shares_.push_back({r.benchmark_name(), r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit)});
  }
  void PrintShares() const {
    std::printf("\nshare of one core while the sound plays (CPU time of the mix / time of the sound):\n");
    for (const auto &[name, seconds] : shares_)
      std::printf("  %-28s %.3f %% of a core = %.3f of the 1 %% goal\n", name.c_str(), seconds * 100, seconds * 100);
  }

 private:
  std::vector<std::pair<std::string, double>> shares_;
};

// Pulls 20 ms blocks every 20 ms on its own thread, as a sound server does.
class PacedOutput final : public AudioOutput {
 public:
  ~PacedOutput() override { Stop(); }
  bool Start(AudioSource *source) override {
    run_ = true;
    thread_ = std::thread([this, source] {
      std::vector<int16_t> buf(size_t(kRate / 50) * 2);
      auto next = std::chrono::steady_clock::now();
      while (run_) {
        source->Render(buf.data(), kRate / 50);
        consumed_ += kRate / 50;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }
  void Stop() override {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }
  int SampleRate() const override { return kRate; }
  int64_t FramesConsumed() override { return consumed_; }
  std::string Name() const override { return "paced 20 ms pulls"; }

 private:
  std::thread thread_;
  std::atomic<bool> run_{false};
  std::atomic<int64_t> consumed_{0};
};

void PlayLatency() {
  const std::unique_ptr<Scheduler> loop = CreateEventLoopScheduler();
  Scheduler &timers = *loop;
  AudioEngine engine(timers);
  auto device = std::make_unique<DeviceAudioOutput>(kRate);
  std::string output = "sound device";
  if (!engine.Start(std::move(device))) {
    engine.Start(std::make_unique<PacedOutput>());
    output = "no sound device; an output pulling 20 ms every 20 ms";
  }
  // A device may take a moment before it plays at all.
  const auto warm = std::chrono::steady_clock::now();
  while (engine.Output()->FramesConsumed() < kRate / 4 && std::chrono::steady_clock::now() - warm < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string file = Wav("a.wav", 12000);
  std::vector<double> ms, call;
  for (int i = 0; i < 25; ++i) {
    auto sound = TSound::Create(engine, file, 0);
    const auto t0 = std::chrono::steady_clock::now();
    if (!sound->Play(255, 1000, 0, false)) break;
    call.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    while (sound->Stream()->FirstSoundedFrame() < 0 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    sound.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(37));
  }
  engine.Stop();
  if (ms.empty()) {
    std::printf("\nplay latency: the sound did not start\n");
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::sort(call.begin(), call.end());
  const double median = ms[ms.size() / 2], p90 = ms[ms.size() * 9 / 10], worst = ms.back();
  std::printf("\nplay to first sample handed to the output (%s, %zu plays):\n", output.c_str(), ms.size());
  std::printf("  median %.1f ms = %.2f of the 50 ms budget; 90th percentile %.1f ms = %.2f; worst %.1f ms = %.2f\n",
              median, median / 50, p90, p90 / 50, worst, worst / 50);
  std::printf("  of which the Play call itself (open, decoder, seek): median %.1f ms, worst %.1f ms\n",
              call[call.size() / 2], call.back());
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"BM_MixTwoWavStreams", "BM_CopyOneSecond"}, {"BM_MixTwoMp3Streams", "BM_CopyOneSecond"}});
  reporter.PrintShares();
  PlayLatency();
  return 0;
}
