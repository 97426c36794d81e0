// Opening a large show against reading its bytes: the reader should cost a
// small multiple of the raw read, and thumbnails must not dominate.
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/messages.h"
#include "show/slide_show.h"
#include "support/show_writer.h"

namespace {

using namespace vistrola;

// The slide count each show is written with; Open skips with an error when a read show has any
// other count.
constexpr int kSlides = 10000;

// One temporary directory for the whole run, made on first use; both show files live in it.
QTemporaryDir &Dir() {
  static QTemporaryDir dir;
  return dir;
}

// A 10,000-slide show with realistic names, a caption and a sound per slide.
std::string WriteLargeShow(bool withThumbnails) {
  test::ShowDesc d;
  d.thumbnailSize = 60;
  // One slide description is reused for all slides, and only its name changes in the loop, so
  // every slide carries the same folder, caption, sound and thumbnail.
  test::SlideDesc s;
  s.folder = "C:\\Documents and Settings\\Someone\\My Pictures\\Holiday\\";
  s.background.texture = "C:\\Textures\\Paper.jpg";
  test::CaptionDesc c;
  // Adjacent literals end each hex escape, so the following letters are not read as more hex
  // digits.
  c.lines = {"Slide \xAB" "s\xBB of the trip", "\xAB" "dd.mm.yyyy\xBB"};
  s.captions = {c};
  s.foreSound.fileName = "C:\\Music\\Track.mp3";
  if (withThumbnails) s.thumbnail = test::MakeBmp(60, 45, 0x336699);
  for (int i = 0; i < kSlides; ++i) {
    s.name = "IMG_" + std::to_string(i) + ".JPG";
    d.slides.push_back(s);
  }
  std::string path = Dir().path().toStdString() + (withThumbnails ? "/thumbs.bld" : "/plain.bld");
  test::WriteShowFile(path, d);
  return path;
}

// The show is written once, on first use, from inside Open's argument, so the writing falls before
// Open's timed loop.
const std::string &WithThumbnails() {
  static const std::string path = WriteLargeShow(true);
  return path;
}
const std::string &WithoutThumbnails() {
  static const std::string path = WriteLargeShow(false);
  return path;
}

// Times a whole-file read into memory, sized by seeking to the end, as the floor that opening is
// measured against.
double RawReadSeconds(const std::string &path) {
  auto t0 = std::chrono::steady_clock::now();
  FILE *f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  benchmark::DoNotOptimize(n);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Raw read and open are timed separately each round and summed. With three rounds of 40 ms to open
// and 10 ms to read, x_raw_read is 120/30 = 4.0, while open_ms (averaged over rounds) is 40.
void Open(benchmark::State &state, const std::string &path) {
  RecordingMessageSink messages;
  double openTotal = 0, rawTotal = 0;
  for (auto _ : state) {
    rawTotal += RawReadSeconds(path);
    auto t0 = std::chrono::steady_clock::now();
    ThumbnailList thumbs;
    // A fresh list and show each round, so every open starts empty; their construction counts as
    // open time.
    TSlideShow show(ScreenInfo{}, messages, &thumbs);
    bool ok = show.Open(path);
    openTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok || show.SlideCount() != kSlides) state.SkipWithError("show did not read");
  }
  state.counters["x_raw_read"] = openTotal / rawTotal;
  state.counters["open_ms"] = benchmark::Counter(openTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["raw_ms"] = benchmark::Counter(rawTotal * 1e3, benchmark::Counter::kAvgIterations);
  // File size in decimal megabytes.
  state.counters["MB"] = double(QFileInfo(QString::fromStdString(path)).size()) / 1e6;
}

void BM_OpenWithThumbnails(benchmark::State &state) { Open(state, WithThumbnails()); }
void BM_OpenWithoutThumbnails(benchmark::State &state) { Open(state, WithoutThumbnails()); }

// The cost of actually looking at every thumbnail once (decode and scale).
void BM_DecodeAllThumbnails(benchmark::State &state) {
  RecordingMessageSink messages;
  for (auto _ : state) {
    ThumbnailList thumbs;
    TSlideShow show(ScreenInfo{}, messages, &thumbs);
    // Each round opens the show again, so this time includes the open; the part above
    // BM_OpenWithThumbnails is the decoding.
    show.Open(WithThumbnails());
    for (int i = 0; i < thumbs.Count(); ++i) benchmark::DoNotOptimize(thumbs.Image(i));
  }
}

// The opens repeat for at least one second, and the decode benchmark runs exactly three rounds.
BENCHMARK(BM_OpenWithThumbnails)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenWithoutThumbnails)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeAllThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  // The offscreen platform lets the GUI application start without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
