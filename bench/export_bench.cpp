// Video export speed, side by side in one run:
//  - our encoder (VideoEncoder, H.264 preset veryfast, quality 23, 30 fps)
//    against the ffmpeg program encoding the same raw 1920 x 1080 frames from
//    a pipe with the same settings (goal: at most 1.25x);
//  - `vistrola-tool export` of a 1080p show as long as those frames, as a
//    multiple of the show's real time and against the same ffmpeg run.
// EXPORT_BENCH_FRAMES sets the number of frames (default 150, 5 s). Every
// wait on another process has a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "media/video_encoder.h"
#include "support/show_writer.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFps = 30, kDistinct = 10;
constexpr int kTw = 15;

int Frames() {
  const char *v = std::getenv("EXPORT_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 150;
  return n > 0 && n <= 100000 ? n : 150;
}

// A picture that pans: soft gradients, hard-edged shapes and fine texture, so
// the encoder has motion to search and detail to keep.
QImage Picture(int k) {
  QImage image(kW, kH, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = int(seed >> 28);
      const int u = x + k * 6;
      line[x] = qRgb((u / 8 + n) & 255, (y / 5 + n) & 255, ((u + y) / 12 + ((u / 160 + y / 160) % 2) * 70) & 255);
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor::fromHsv((i * 30 + k * 3) % 360, 200, 230));
    p.drawEllipse(QPointF(150 + i * 140 + k * 9, 300 + 200 * std::sin(i + k * 0.2)), 90, 70);
  }
  return image;
}

struct Fixture {
  QTemporaryDir dir;
  std::vector<QImage> pictures;
  std::string tool, show;
  int frames = Frames();
  bool ok = false;

  Fixture() {
    tool = (QCoreApplication::applicationDirPath() + "/vistrola-tool").toStdString();
    for (int k = 0; k < kDistinct; ++k) pictures.push_back(Picture(k));
    // A show of one-second slides as long as the frames, on 1080p pictures,
    // with blends between them.
    vistrola::test::ShowDesc desc;
    desc.designWidth = kW * kTw;
    desc.designHeight = -kH * kTw;
    desc.packaged = 1;
    for (int i = 0; i < std::max(1, frames / kFps); ++i) {
      const QString name = QString("slide%1.jpg").arg(i);
      if (!pictures[size_t(i % kDistinct)].save(dir.filePath(name), "JPEG", 90)) return;
      vistrola::test::SlideDesc s;
      s.name = name.toStdString();
      s.center = 1;
      s.pictureWidth = kW * kTw;
      s.pictureHeight = -kH * kTw;
      s.additionalTime = 1000;
      // Every slide after the first comes by a half-second blend, so the
      // export composes, blends and encodes at once.
      s.transition.number = i == 0 ? 55 : 0;
      s.transition.milliseconds = 500;
      desc.slides.push_back(s);
    }
    show = dir.filePath("show.bld").toStdString();
    ok = vistrola::test::WriteShowFile(show, desc);
    std::fprintf(stderr, "fixture: %d frames of %dx%d at %d fps; a show of %zu one-second slides\n", frames, kW, kH,
                 kFps, desc.slides.size());
  }
  std::string Out(const char *name) const { return dir.filePath(name).toStdString(); }
};

Fixture &Fix() {
  static Fixture f;
  return f;
}

// CPU seconds of this process (with its threads) or of its waited-for children.
double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Waits for the child at most `seconds`; kills it after that. Exit status, or
// -1 on a timeout or a signal.
int WaitFor(pid_t pid, double seconds) {
  const double until = Now() + seconds;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (Now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(2000);
  }
}

// Starts argv with its stdin on a pipe (stdin_fd) or /dev/null, output gone.
pid_t Spawn(const std::vector<std::string> &argv, int *stdin_fd) {
  int fds[2] = {-1, -1};
  if (stdin_fd && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = stdin_fd ? fds[0] : ::open("/dev/null", O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (stdin_fd) {
    ::close(fds[0]);
    *stdin_fd = fds[1];
  }
  return pid;
}

// Writes all of data, giving up when the reader takes nothing for a minute.
bool WriteAll(int fd, const uchar *data, size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

void BM_OurEncoder(benchmark::State &state) {
  Fixture &f = Fix();
  const double cpu = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    vistrola::VideoEncoder encoder;
    vistrola::VideoEncoderOptions o;
    o.path = f.Out("ours.mp4");
    o.width = kW;
    o.height = kH;
    o.fps = kFps;
    o.quality = 23;
    o.preset = "veryfast";
    if (!encoder.Open(o)) return state.SkipWithError(encoder.Error().c_str());
    for (int i = 0; i < f.frames; ++i)
      if (!encoder.AddFrame(f.pictures[size_t(i % kDistinct)], i)) return state.SkipWithError(encoder.Error().c_str());
    if (!encoder.Finish()) return state.SkipWithError(encoder.Error().c_str());
  }
  state.counters["cpu_s"] = (CpuSeconds(RUSAGE_SELF) - cpu) / double(state.iterations());
}

void BM_FfmpegFromPipe(benchmark::State &state) {
  Fixture &f = Fix();
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) return state.SkipWithError("ffmpeg not installed");
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    int in = -1;
    // The same settings as ours: H.264 veryfast at quality 23, 4:2:0.
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra"};
    args.insert(args.end(), {"-s", size, "-r", std::to_string(kFps), "-i", "pipe:", "-c:v", "libx264"});
    args.insert(args.end(), {"-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", f.Out("ffmpeg.mp4")});
    const pid_t pid = Spawn(args, &in);
    if (pid < 0) return state.SkipWithError("cannot start ffmpeg");
    bool fed = true;
    for (int i = 0; i < f.frames && fed; ++i) {
      const QImage &p = f.pictures[size_t(i % kDistinct)];
      fed = WriteAll(in, p.constBits(), size_t(p.sizeInBytes()));
    }
    ::close(in);
    const int status = WaitFor(pid, 600);
    if (!fed || status != 0) return state.SkipWithError("ffmpeg failed or took over 10 minutes");
  }
  // ffmpeg's own and the feeding.
  state.counters["cpu_s"] = (CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}

void BM_ExportTool(benchmark::State &state) {
  Fixture &f = Fix();
  if (!f.ok) return state.SkipWithError("fixture could not be written");
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    const pid_t pid = Spawn({f.tool, "export", f.show, "-o", f.Out("export.mp4"), "--size",
                             std::to_string(kW) + "x" + std::to_string(kH), "--fps", std::to_string(kFps)},
                            nullptr);
    if (pid < 0 || WaitFor(pid, 600) != 0) return state.SkipWithError("export failed or took over 10 minutes");
  }
  state.counters["cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}

// Mean wall and CPU time of each benchmark over its rounds. The rounds run
// in turn (ours, ffmpeg, export, ours, ...) so that a neighbour's load on a
// shared machine falls on all of them alike.
class Reporter : public benchmark::ConsoleReporter {
 public:
  struct Sum {
    double wallMs = 0, cpuS = 0;
    int n = 0;
  };
  std::map<std::string, Sum> sums;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      Sum &sum = sums[r.benchmark_name().substr(0, r.benchmark_name().find('/'))];
      sum.wallMs += r.GetAdjustedRealTime();
      auto c = r.counters.find("cpu_s");
      if (c != r.counters.end()) sum.cpuS += c->second;
      ++sum.n;
    }
  }
  bool Has(const std::string &name) const { return sums.count(name) && sums.at(name).n > 0; }
  double Wall(const std::string &name) const { return sums.at(name).wallMs / sums.at(name).n; }
  double Cpu(const std::string &name) const { return sums.at(name).cpuS / sums.at(name).n; }
  void PrintRatio(const std::string &a, const std::string &b) const {
    if (!Has(a) || !Has(b)) {
      std::printf("  %-20s / %-20s  (not measured)\n", a.c_str(), b.c_str());
      return;
    }
    std::printf("  %-20s / %-20s = %.2f wall time, %.2f CPU time\n", a.c_str(), b.c_str(), Wall(a) / Wall(b),
                Cpu(a) > 0 && Cpu(b) > 0 ? Cpu(a) / Cpu(b) : 0.0);
  }
};

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::signal(SIGPIPE, SIG_IGN);  // a reader that dies shows as a failed write
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_OurEncoder", BM_OurEncoder)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_FfmpegFromPipe", BM_FfmpegFromPipe)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ExportTool", BM_ExportTool)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (means of the rounds):\n");
  reporter.PrintRatio("BM_OurEncoder", "BM_FfmpegFromPipe");
  reporter.PrintRatio("BM_ExportTool", "BM_FfmpegFromPipe");
  std::printf("  goal: BM_OurEncoder / BM_FfmpegFromPipe <= 1.25 (wall time)\n");
  if (reporter.Has("BM_ExportTool"))
    std::printf("export speed: %.2fx the show's real time (%d s of show)\n",
                double(Fix().frames) / kFps * 1000.0 / reporter.Wall("BM_ExportTool"), Fix().frames / kFps);
  return 0;
}
