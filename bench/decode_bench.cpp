// JPEG decoding of a 24-megapixel photo-like picture: our decoder against
// libjpeg used directly and against the djpeg command on the same file, and
// the gain of DCT scaling when the caller only needs a smaller picture.
// Prints the ratios at the end; times alone mean little on a shared machine.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "imaging/decoders.h"

using namespace vistrola;

namespace {

QTemporaryDir *g_dir;
QByteArray g_jpeg;
std::string g_path;

void MakePicture() {
  // Smooth gradients with texture: compresses like a photograph.
  QImage img(6000, 4000, QImage::Format_RGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < img.height(); ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      int n = int(rng() % 8);
      row[x] = qRgb((x / 24 + n) & 0xff, (y / 16 + n) & 0xff, ((x + y) / 40 + n) & 0xff);
    }
  }
  QBuffer buf(&g_jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  g_dir = new QTemporaryDir;
  g_path = g_dir->filePath("photo.jpg").toStdString();
  FILE *f = std::fopen(g_path.c_str(), "wb");
  std::fwrite(g_jpeg.constData(), 1, size_t(g_jpeg.size()), f);
  std::fclose(f);
}

imaging::Bytes Data() { return {reinterpret_cast<const uint8_t *>(g_jpeg.constData()), size_t(g_jpeg.size())}; }

void Ours(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(imaging::DecodeJpeg(Data()));
}

// libjpeg alone, decoding into a fresh buffer in the same pixel layout.
void LibjpegDirect(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<uint8_t> out;
    jpeg_decompress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, Data().data(), Data().size());
    jpeg_read_header(&ci, TRUE);
    ci.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&ci);
    out.resize(size_t(ci.output_width) * ci.output_height * 4);
    while (ci.output_scanline < ci.output_height) {
      JSAMPROW row = out.data() + size_t(ci.output_scanline) * ci.output_width * 4;
      jpeg_read_scanlines(&ci, &row, 1);
    }
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    benchmark::DoNotOptimize(out.data());
  }
}

// The djpeg command on the same file (process start included). PPM output
// streams rows away; BMP output is written bottom-up, so djpeg holds the whole
// picture in memory first, as a decoder that returns a bitmap must.
void Djpeg(benchmark::State &state) {
  if (QStandardPaths::findExecutable("djpeg").isEmpty()) {
    state.SkipWithError("djpeg not installed (libjpeg-turbo-progs)");
    return;
  }
  const std::string cmd = std::string("djpeg ") + (state.range(0) ? "-bmp " : "") + "-outfile /dev/null '" + g_path + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("djpeg failed");
}

void Scaled(benchmark::State &state) {
  const int div = int(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(imaging::DecodeJpegScaled(Data(), QSize(6000 / div, 4000 / div)));
}

class Collect : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (!r.error_occurred) {
        std::string name = r.benchmark_name();
        if (auto cut = name.find("/real_time"); cut != std::string::npos) name.erase(cut);
        seconds[name] = r.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibjpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Djpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scaled)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  MakePicture();
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto &s = reporter.seconds;
  auto ratio = [&](const char *a, const char *b) {
    if (s.count(a) && s.count(b) && s[b] > 0) std::printf("  %-28s / %-20s = %.2f\n", a, b, s[a] / s[b]);
  };
  std::printf("\nratios (24 Mpx JPEG, %lld bytes):\n", static_cast<long long>(g_jpeg.size()));
  ratio("Ours", "LibjpegDirect");
  ratio("Ours", "Djpeg/0");
  ratio("Ours", "Djpeg/1");
  ratio("Scaled/2", "Ours");
  ratio("Scaled/4", "Ours");
  ratio("Scaled/8", "Ours");
  benchmark::Shutdown();
  delete g_dir;
  return 0;
}
