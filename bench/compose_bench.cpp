// Composing a slide whose picture is a 24-megapixel JPEG (6000 x 4000,
// quality 90) into a 1920 x 1080 screen, as a whole process
// (vistrola-tool render-slide) and in process, side by side with vipsthumbnail
// fitting the same file to 1920 x 1080 and djpeg decoding it at full scale.
// Outside tools that are not installed are reported as not measured.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <random>
#include <string>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/decoders.h"
#include "media/resample.h"
#include "platform/messages.h"
#include "show/compose.h"
#include "show/slide_show.h"
#include "support/show_writer.h"


namespace {

// 1440 twips per inch divided by 96 pixels per inch gives 15 twips per pixel.
constexpr int kTw = 15;  // twips per pixel at 96 dpi

// Writes a 6000 × 4000 JPEG and a one-slide show that uses it into a temporary directory. ok
// becomes true only when the JPEG is written and WriteShowFile succeeds. A failed JPEG write
// returns early with ok still false, and every benchmark then skips.
struct Fixture {
  QTemporaryDir dir;
  std::string jpeg, show, tool;
  bool ok = false;

  Fixture() {
    const QString base = dir.path();
    jpeg = (base + "/big.jpg").toStdString();
    show = (base + "/show.bld").toStdString();
    // The tool is built into the same folder as the benchmarks.
    tool = (QCoreApplication::applicationDirPath() + "/vistrola-tool").toStdString();
    // Smooth gradients with fine noise and edges: a photograph's mix of easy
    // and hard blocks for the encoder.
    QImage img(6000, 4000, QImage::Format_RGB32);
    // A fixed seed makes the JPEG, and so its size and decode cost, the same on every run.
    std::mt19937 rng(42);
    for (int y = 0; y < img.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const int n = int(rng() % 16);
        // Red steps every 24 columns and green every 16 rows. Blue is a diagonal ramp plus 90 on
        // alternate 200-pixel checker squares. Every channel adds noise of 0..15 and is masked to
        // 0..255.
        line[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + ((x / 200 + y / 200) % 2) * 90) & 255);
      }
    }
    std::fprintf(stderr, "fixture: 6000 x 4000 JPEG, quality 90\n");
    QImageWriter writer(base + "/big.jpg", "jpeg");
    writer.setQuality(90);
    if (!writer.write(img)) return;

    vistrola::test::ShowDesc desc;
    // The design size is 1920 × 15 = 28,800 by 1080 × 15 = 16,200 twips. Heights here are stored
    // negative, as is the picture height below.
    desc.designWidth = 1920 * kTw;
    desc.designHeight = -1080 * kTw;
    desc.packaged = 1;
    vistrola::test::SlideDesc s;
    s.name = "big.jpg";
    s.center = 1;
    // 1620 = 1080 × 3 / 2, which matches the picture's 6000 : 4000 = 3 : 2 shape at the screen's
    // full height.
    s.pictureWidth = 1620 * kTw;  // 3:2 fitted to the screen's height
    s.pictureHeight = -1080 * kTw;
    desc.slides = {s};
    ok = vistrola::test::WriteShowFile(show, desc);
    std::fprintf(stderr, "fixture: %lld bytes of JPEG\n", (long long)QFileInfo(base + "/big.jpg").size());
  }
};

// Built once on first use. The QTemporaryDir removes the directory and everything written into it
// when the static is destroyed at exit.
Fixture &Fix() {
  static Fixture f;
  return f;
}

// Searches PATH for the program.
bool Have(const char *program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// Runs the shell command once per iteration. A non-zero exit status ends the benchmark with an
// error, so a failed command is not timed as a success.
void RunOrSkip(benchmark::State &state, const std::string &command) {
  if (!Fix().ok) return state.SkipWithError("fixture could not be written");
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError(("failed: " + command).c_str());
}

// Outputs go into the temporary directory and are removed with it.
std::string Out(const char *name) { return (Fix().dir.path() + "/" + name).toStdString(); }

// Runs the tool without a display. The PNG and BMP variants differ only in the output file's
// encoding, so their difference is the cost of encoding.
void BM_RenderSlidePng(benchmark::State &state) {
  RunOrSkip(state, "QT_QPA_PLATFORM=offscreen '" + Fix().tool + "' render-slide '" + Fix().show + "' 0 -o '" +
                       Out("out.png") + "' >/dev/null 2>&1");
}
void BM_RenderSlideBmp(benchmark::State &state) {
  RunOrSkip(state, "QT_QPA_PLATFORM=offscreen '" + Fix().tool + "' render-slide '" + Fix().show + "' 0 -o '" +
                       Out("out.bmp") + "' >/dev/null 2>&1");
}
// The process's floor: loading the tool and its libraries, nothing else.
void BM_ToolStartup(benchmark::State &state) { RunOrSkip(state, "'" + Fix().tool + "' --help >/dev/null 2>&1"); }
// -s 1920x1080 fits the picture within that box.
void BM_VipsthumbnailPng(benchmark::State &state) {
  if (!Have("vipsthumbnail")) return state.SkipWithError("vipsthumbnail not installed");
  RunOrSkip(state, "vipsthumbnail '" + Fix().jpeg + "' -s 1920x1080 -o '" + Out("vips.png") + "' >/dev/null 2>&1");
}
void BM_VipsthumbnailJpg(benchmark::State &state) {
  if (!Have("vipsthumbnail")) return state.SkipWithError("vipsthumbnail not installed");
  RunOrSkip(state, "vipsthumbnail '" + Fix().jpeg + "' -s 1920x1080 -o '" + Out("vips.jpg") + "' >/dev/null 2>&1");
}
void BM_DjpegFullScale(benchmark::State &state) {
  if (!Have("djpeg")) return state.SkipWithError("djpeg not installed");
  // A full-scale decode whose output is thrown away.
  RunOrSkip(state, "djpeg -outfile /dev/null '" + Fix().jpeg + "'");
}

// The same composition inside one process: no start-up, no file output.
void BM_ComposeInProcess(benchmark::State &state) {
  if (!Fix().ok) return state.SkipWithError("fixture could not be written");
  // The JPEG is read into memory once, outside the timed loop.
  vistrola::RecordingMessageSink messages;
  vistrola::TSlideShow show(vistrola::ScreenInfo{1920, 1080, 96}, messages);
  if (!show.Open(Fix().show)) return state.SkipWithError("show did not open");
  QFile f(QString::fromStdString(Fix().jpeg));
  f.open(QIODevice::ReadOnly);
  QByteArray bytes = f.readAll();
  for (auto _ : state) {
    // Each iteration starts from a fresh copy of slide 0 with the style sheet applied. The canvas
    // is filled opaque black, and a new read-only QBuffer starts the stream again at offset 0.
    vistrola::TSlide copy(&show);
    copy.ApplyStyleSheet(*show.SlideAt(0), show.StyleSheet, false);
    vistrola::Bitmap canvas(1920, 1080, vistrola::kBitmapFormat);
    canvas.fill(0xff000000u);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    vistrola::Compose(copy, show.ScreenSize, canvas, vistrola::kComposeAll, nullptr, &stream, &show);
    benchmark::DoNotOptimize(canvas.constBits());
  }
}

// The in-process steps one by one: DCT-scaled decoding at the scale compose
// picks (3/8 here) and at 4/8, and the resample from each to the box.
QByteArray JpegBytes() {
  QFile f(QString::fromStdString(Fix().jpeg));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}
void DecodeAt(benchmark::State &state, QSize box) {
  if (!Fix().ok) return state.SkipWithError("fixture could not be written");
  const QByteArray bytes = JpegBytes();
  const vistrola::imaging::Bytes data(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
  // DoNotOptimize keeps each decoded result, so the decode cannot be dropped.
  for (auto _ : state) benchmark::DoNotOptimize(vistrola::imaging::DecodeJpegScaled(data, box));
}
// 3/8 of 6000 × 4000 is 2250 × 1500. The 1620 × 1080 box is the picture box from the show.
void BM_DecodeScaled3of8(benchmark::State &state) { DecodeAt(state, QSize(1620, 1080)); }
// 2251 × 1501 is one pixel wider and taller than the 3/8 size. The 4/8 size is 3000 × 2000.
void BM_DecodeScaled4of8(benchmark::State &state) { DecodeAt(state, QSize(2251, 1501)); }
// A default QSize is invalid, with width and height of -1.
void BM_DecodeFull(benchmark::State &state) { DecodeAt(state, QSize()); }
// The source is a flat fill; the resample target is the 1620 × 1080 picture box.
void ResampleFrom(benchmark::State &state, QSize from) {
  vistrola::Bitmap src(from, vistrola::kBitmapFormat);
  src.fill(0xff336699u);
  for (auto _ : state) benchmark::DoNotOptimize(vistrola::ResampleHermite(src, 1620, 1080));
}
// 2250 × 1500 and 3000 × 2000 are the 3/8 and 4/8 decode sizes.
void BM_Resample2250To1620(benchmark::State &state) { ResampleFrom(state, QSize(2250, 1500)); }
void BM_Resample3000To1620(benchmark::State &state) { ResampleFrom(state, QSize(3000, 2000)); }

// Real time is used because the command benchmarks spend their time in child processes, whose CPU
// time is not counted in this process's CPU time.
BENCHMARK(BM_DecodeScaled3of8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeScaled4of8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample2250To1620)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample3000To1620)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlidePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlideBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolStartup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsthumbnailPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsthumbnailJpg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DjpegFullScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // Must be set before QGuiApplication is constructed, because the platform plugin is chosen then.
  // Offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  vistrola::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A pair with a skipped run prints as not measured instead of a ratio.
  reporter.PrintRatios({{"BM_RenderSlidePng", "BM_VipsthumbnailPng"},
                        {"BM_RenderSlidePng", "BM_VipsthumbnailJpg"},
                        {"BM_RenderSlidePng", "BM_DjpegFullScale"},
                        {"BM_RenderSlideBmp", "BM_DjpegFullScale"},
                        {"BM_ToolStartup", "BM_DjpegFullScale"},
                        {"BM_ComposeInProcess", "BM_DjpegFullScale"},
                        {"BM_ComposeInProcess", "BM_VipsthumbnailJpg"}});
  return 0;
}
