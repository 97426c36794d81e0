// vistrola-tool export end to end: a small show written to a video and read
// back with FFmpeg's own programs.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/show_writer.h"
#include "support/zip_writer.h"
#include "tool/ffmpeg_readback.h"

namespace vistrola::test {
namespace {

// Versions from 8.1 on store design units in twips, and ShowDesc's default signature is 8.4, so
// every size and position below is a pixel count times 15.
constexpr int kTw = 15;  // twips per pixel at 96 dpi
// Every export uses these values, and the expectations count frames at kFps: a 1500 ms hold is 15
// frames.
constexpr int kW = 320, kH = 240, kFps = 10;

// status stays -1 when the tool crashed or never finished.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs the built tool with a five-minute limit. A hung tool is killed and recorded as a test
// failure, and the result keeps status -1 and empty output.
ToolRun Tool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"), args);
  ToolRun r;
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished(5000);
    ADD_FAILURE() << "vistrola-tool did not finish: " << args.join(' ').toStdString();
    return r;
  }
  // A crash gives -1 instead of an exit code, which matches none of the statuses the tests expect
  // (0 to 5 and 130).
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

class ExportTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpegPrograms()) GTEST_SKIP() << "ffmpeg/ffprobe programs not installed";
    // Three pictures of their own look on three backgrounds, one captioned.
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 140, 200), QColor(90, 180, 70)};
    // Each picture is a diagonal gradient from its colour to the next one lightened, with a white
    // block shifted 30 px per picture. Neighbouring slides therefore differ enough for the PSNR
    // checks to tell them apart.
    for (int i = 0; i < 3; ++i) {
      QImage picture(160, 120, QImage::Format_RGB32);
      QPainter p(&picture);
      QLinearGradient g(0, 0, 160, 120);
      g.setColorAt(0, colours[i]);
      g.setColorAt(1, colours[(i + 1) % 3].lighter(150));
      p.fillRect(picture.rect(), g);
      p.fillRect(20 + 30 * i, 30, 50, 40, Qt::white);
      p.end();
      ASSERT_TRUE(picture.save(dir.filePath(QString("pic%1.png").arg(i)), "PNG"));
    }
    ShowDesc show;
    show.designWidth = kW * kTw;
    show.designHeight = -kH * kTw;
    show.packaged = 1;  // pictures beside the show file
    show.loopShow = 1;  // the export still plays it once
    const int holds[] = {1000, 1500, 700};
    for (int i = 0; i < 3; ++i) {
      SlideDesc s;
      // The stored Windows folder does not exist on this machine; the pictures are found by name
      // beside show.bld.
      s.folder = "C:\\Show\\";
      s.name = "pic" + std::to_string(i) + ".png";
      s.center = 0;
      // The picture covers a 240x180 px area at (40, 30) inside the 320x240 design, leaving a
      // border of background around it.
      s.pictureLeft = 40 * kTw;
      s.pictureTop = -30 * kTw;
      s.pictureWidth = 240 * kTw;
      s.pictureHeight = -180 * kTw;
      // The backgrounds are 0x303030, 0x404040 and 0x505050, one step of 0x10 per channel per
      // slide.
      s.background.color = 0x303030 + 0x101010 * uint32_t(i);
      s.additionalTime = holds[i];
      // The transition number keeps its default. The first test expects the video to last exactly
      // the sum of the holds, 3200 ms.
      s.transition.milliseconds = 200;
      if (i == 1) {
        CaptionDesc c;
        c.lines = {"Harbour at dusk"};
        c.fontName = "DejaVu Serif";
        c.fontSize = 14;
        c.transparent = 1;
        c.fontColor = 0xFFFFFF;
        // The caption sits 200 px down, spans the picture's width, is transparent and white, and
        // appears only on slide 1.
        c.top = -200 * kTw;
        c.left = 40 * kTw;
        c.width = 240 * kTw;
        s.captions = {c};
      }
      show.slides.push_back(s);
      // holdsMs mirrors the additional times so a test can find each slide's middle frame.
      holdsMs.push_back(holds[i]);
    }
    showPath = dir.filePath("show.bld");
    ASSERT_TRUE(WriteShowFile(showPath.toStdString(), show));
  }

  // Draws one slide through the tool's render-slide command at the export's size, as the reference
  // a video frame is compared with. A failed render returns a null image.
  QImage RenderSlide(int index) {
    const QString out = dir.filePath(QString("slide%1.png").arg(index));
    const ToolRun r = Tool({"render-slide", showPath, QString::number(index), "-o", out, "--size", "320x240"});
    EXPECT_EQ(r.status, 0) << r.err;
    return QImage(out);
  }

  ToolRun Export(const QString &out, const QStringList &more = {}) {
    // Every export here shares the size and kFps, so frame indexes line up with RenderSlide's
    // images.
    return Tool(QStringList{"export", showPath, "-o", out, "--size", "320x240", "--fps", QString::number(kFps)} + more);
  }

  QTemporaryDir dir;
  QString showPath;
  std::vector<int> holdsMs;
};

TEST_F(ExportTool, TheVideoHoldsEachSlideForItsTimeAsRenderSlideDrawsIt) {
  const QString out = dir.filePath("show.mp4");
  const ToolRun r = Export(out);
  ASSERT_EQ(r.status, 0) << r.err;
  // A finished export leaves no .partial file beside the output.
  EXPECT_FALSE(QFileInfo::exists(out + ".partial"));
  // Not a terminal: one line per slide.
  EXPECT_NE(r.err.find("slide 1 of 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("slide 3 of 3"), std::string::npos) << r.err;

  const ProbedFile probe = Probe(out);
  ASSERT_TRUE(probe.ok && probe.Stream("video"));
  // 3.2 s of video, which is 32 frames at 10 fps.
  const double timeline = (1000 + 1500 + 700) / 1000.0;
  EXPECT_NEAR(probe.duration, timeline, 1.0 / kFps);
  EXPECT_EQ(probe.Stream("video")->frames, std::lround(timeline * kFps));

  const std::vector<QImage> frames = DecodePictures(out, kW, kH);
  ASSERT_EQ(frames.size(), size_t(std::lround(timeline * kFps)));
  int startMs = 0;
  for (int i = 0; i < 3; ++i) {
    // Middle frame of slide i. For example, slide 1 starts at 1000 ms and holds 1500, so (1000 +
    // 750) * 10 / 1000 gives frame 17.
    const size_t middle = size_t((startMs + holdsMs[size_t(i)] / 2) * kFps / 1000);
    const QImage expected = RenderSlide(i);
    ASSERT_FALSE(expected.isNull());
    // 35 dB PSNR allows for encoding loss. The check below, under 30 dB against the neighbour,
    // shows the frame is not just close to any slide.
    EXPECT_GE(Psnr(expected, frames[middle]), 35.0) << "slide " << i << ", frame " << middle;
    // And not the slide beside it.
    EXPECT_LT(Psnr(RenderSlide((i + 1) % 3), frames[middle]), 30.0) << "slide " << i;
    startMs += holdsMs[size_t(i)];
  }
}

// A show archive plays from its work folder, its pictures fetched from the
// archive as the player fetches them.
TEST_F(ExportTool, TransitionsPlayOnTheTimelineBetweenSlides) {
  // Slide 1 comes by a 1000 ms blend that counts against its 1500 ms: the
  // video is 1000 + 1500 ms long, and half-way through the blend each pixel
  // is half of each slide.
  ShowDesc show;
  show.designWidth = kW * kTw;
  show.designHeight = -kH * kTw;
  show.packaged = 1;
  for (int i = 0; i < 2; ++i) {
    SlideDesc s;
    s.name = "pic" + std::to_string(i) + ".png";
    s.center = 0;
    s.pictureLeft = 40 * kTw, s.pictureTop = -30 * kTw, s.pictureWidth = 240 * kTw, s.pictureHeight = -180 * kTw;
    s.background.color = i ? 0xC0C0C0 : 0x202020;
    s.additionalTime = i ? 1500 : 1000;
    s.transition.number = i ? 0 : 55;  // blend, then the cut
    s.transition.milliseconds = 1000;
    show.slides.push_back(s);
  }
  const QString path = dir.filePath("blend.bld");
  ASSERT_TRUE(WriteShowFile(path.toStdString(), show));
  const QString out = dir.filePath("blend.mp4");
  const ToolRun r = Tool({"export", path, "-o", out, "--size", "320x240", "--fps", QString::number(kFps)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<QImage> frames = DecodePictures(out, kW, kH);
  // 25 frames: slide 0's 1000 ms, then slide 1's 1500 ms, which include the blend.
  ASSERT_EQ(frames.size(), size_t(25));
  auto render = [&](int index) {
    const QString png = dir.filePath(QString("blend%1.png").arg(index));
    EXPECT_EQ(Tool({"render-slide", path, QString::number(index), "-o", png, "--size", "320x240"}).status, 0);
    return QImage(png).convertToFormat(QImage::Format_RGB32);
  };
  const QImage from = render(0), to = render(1);
  // Reference for the blend's midpoint: the per-channel average of the two rendered slides.
  QImage half(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb a = from.pixel(x, y), b = to.pixel(x, y);
      half.setPixel(x, y, qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2));
    }
  EXPECT_GE(Psnr(from, frames[5]), 35.0);  // before the blend
  // Frame 15 is at 1.5 s, half way through the blend that runs from 1.0 to 2.0 s. The lower 30 dB
  // bar, plus the under-25 checks against both ends, shows it is a mix and not either slide.
  EXPECT_GE(Psnr(half, frames[15]), 30.0);  // half-way
  EXPECT_LT(Psnr(from, frames[15]), 25.0);
  EXPECT_LT(Psnr(to, frames[15]), 25.0);
  EXPECT_GE(Psnr(to, frames[22]), 35.0);  // after it
}

TEST_F(ExportTool, SoundsStartWithTheirSlideAndFadeInSteps) {
  // Slide 1 starts a 1 kHz tone; slide 2 fades it from 255 to 0 over 2000 ms,
  // which the player does in steps of 285 ms: 219, 183, ... 3, then silence.
  const QString tone = dir.filePath("tone.wav");
  // Eight seconds of a 1 kHz sine, longer than the 5.5 s show, so within the video only the fade
  // can end it.
  ASSERT_EQ(QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=1000:sample_rate=48000:duration=8", tone}),
            0);
  ShowDesc show;
  show.designWidth = kW * kTw;
  show.designHeight = -kH * kTw;
  show.packaged = 1;
  const int holds[] = {1000, 1500, 3000};
  for (int i = 0; i < 3; ++i) {
    SlideDesc s;
    s.background.color = 0x101010 * uint32_t(i + 2);
    s.additionalTime = holds[i];
    s.transition.number = 55;
    // The aggregate order is play, fileName, fadeOption, fadeTime, volume. Slide 1 plays tone.wav
    // at volume 255; slide 2 starts nothing and fades over 2000 ms.
    if (i == 1) s.foreSound = {1, "tone.wav", 0, 0, 255};
    if (i == 2) s.foreSound = {0, "", 2 /* fade down */, 2000, 0};
    show.slides.push_back(s);
  }
  const QString path = dir.filePath("sound.bld");
  ASSERT_TRUE(WriteShowFile(path.toStdString(), show));
  const QString out = dir.filePath("sound.mp4");
  const ToolRun r = Tool({"export", path, "-o", out, "--size", "320x240", "--fps", QString::number(kFps)});
  ASSERT_EQ(r.status, 0) << r.err;
  const ProbedFile probe = Probe(out);
  // 1000 + 1500 + 3000 ms.
  EXPECT_NEAR(probe.duration, 5.5, 1.0 / kFps);

  constexpr int kRate = 48000;
  const std::vector<float> left = DecodeLeftChannel(out, kRate);
  ASSERT_GT(left.size(), size_t(5 * kRate));
  // The tone starts with slide 1, within one frame.
  const int64_t onset = FirstAbove(left, 0.02f);
  // The onset is expected at slide 1's start, 1.0 s, within one frame (0.1 s).
  EXPECT_NEAR(double(onset) / kRate, 1.0, 1.0 / kFps);
  // Reference level: the RMS over 1.2 to 2.4 s, while the tone plays at 255 and before slide 2
  // begins the fade at 2.5 s.
  const double full = Rms(left, size_t(1.2 * kRate), size_t(2.4 * kRate));
  ASSERT_GT(full, 0.05);  // the sine source plays at 1/8 of full scale
  for (int k = 0; k < 7; ++k) {
    // Step k covers 2.5 + 0.285k to 2.5 + 0.285(k+1) s, trimmed by 40 ms at each end to keep clear
    // of the step edges. Its level should be (219 - 36k)/255; for example, step 1 is 183/255,
    // about 0.718.
    const double from = 2.5 + 0.285 * k + 0.04, to = 2.5 + 0.285 * (k + 1) - 0.04;
    const double level = Rms(left, size_t(from * kRate), size_t(to * kRate)) / full;
    EXPECT_NEAR(level, (219 - 36 * k) / 255.0, 0.03) << "step " << k;
  }
  EXPECT_LT(Rms(left, size_t(4.6 * kRate), size_t(5.4 * kRate)), 0.002);  // the fade ended the sound
}

TEST_F(ExportTool, ShowArchive) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const char *name : {"show.bld", "pic0.png", "pic1.png", "pic2.png"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The show goes into the archive under the member name VSTRFSS.bld; the pictures keep their
    // own names.
    members.push_back({name == std::string("show.bld") ? "VSTRFSS.bld" : name, f.readAll().toStdString()});
  }
  const QString archive = dir.filePath("album.zip"), out = dir.filePath("album.mp4");
  WriteZip(archive.toStdString(), members);
  // --to 0 exports slide 0 alone: its 1000 ms hold gives the 10 frames checked below, and frame 5
  // is its middle.
  const ToolRun r = Tool({"export", archive, "-o", out, "--size", "320x240", "--fps", "10", "--to", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<QImage> frames = DecodePictures(out, kW, kH);
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_GE(Psnr(RenderSlide(0), frames[5]), 35.0);
}

TEST_F(ExportTool, RangeAndScheduleMoment) {
  // Slide 1 alone.
  const QString one = dir.filePath("one.mkv");
  // --from 1 --to 1 picks slide 1 alone, 1500 ms or 15 frames, and frame 7 is its middle.
  ToolRun r = Export(one, {"--from", "1", "--to", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ProbedFile probe = Probe(one);
  ASSERT_TRUE(probe.ok && probe.Stream("video"));
  EXPECT_EQ(probe.Stream("video")->frames, 15);
  const std::vector<QImage> frames = DecodePictures(one, kW, kH);
  ASSERT_EQ(frames.size(), 15u);
  EXPECT_GE(Psnr(RenderSlide(1), frames[7]), 35.0);

  // A show whose middle slide runs only in 2030: exported as of a day in it,
  // and as of a day before.
  ShowDesc show;
  show.designWidth = kW * kTw;
  show.designHeight = -kH * kTw;
  for (int i = 0; i < 3; ++i) {
    SlideDesc s;
    s.additionalTime = 500;
    s.background.color = 0x202020 * uint32_t(i + 1);
    if (i == 1) {
      s.schedule.start = 47484.0;  // 2030-01-01
      s.schedule.end = 47848.0;    // 2030-12-31
    }
    show.slides.push_back(s);
  }
  const QString scheduled = dir.filePath("scheduled.bld");
  ASSERT_TRUE(WriteShowFile(scheduled.toStdString(), show));
  // Inside the schedule all three 500 ms slides play, giving 15 frames. A moment before it leaves
  // the middle slide out, giving 10 frames.
  for (const auto &[at, frames] : {std::pair<QString, int>{"2030-06-01 12:00", 15}, {"2029-06-01 12:00", 10}}) {
    const QString out = dir.filePath("scheduled.mp4");
    r = Tool({"export", scheduled, "-o", out, "--size", "320x240", "--fps", "10", "--at", at});
    ASSERT_EQ(r.status, 0) << r.err;
    probe = Probe(out);
    ASSERT_TRUE(probe.ok && probe.Stream("video"));
    EXPECT_EQ(probe.Stream("video")->frames, frames) << at.toStdString();
  }
}

TEST_F(ExportTool, ExitStatusesSayWhatWentWrong) {
  ShowDesc d;
  // A one-slide show with every default field, as bytes, damaged below in two ways.
  d.slides = {SlideDesc{}};
  std::vector<uint8_t> good = WriteShow(d);
  std::vector<uint8_t> refused = good;
  // A one-byte change near the start is expected to be refused as not a show file (status 3).
  refused[1] = 'v';
  std::vector<uint8_t> malformed = good;
  // Cuts 60 bytes from the end, then appends 0x01, the long-string type 0x0C and the little-endian
  // length 0x7FFFFFFF. The result is a string far longer than the file, expected to fail with
  // status 4 and a stream read error.
  malformed.resize(good.size() - 60);  // inside the slide's strings
  malformed.push_back(0x01);
  malformed.push_back(0x0C);
  malformed.insert(malformed.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  auto write = [&](const std::vector<uint8_t> &bytes, const QString &name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    return f.fileName();
  };
  const QString out = dir.filePath("x.mp4");
  // A folder occupying an output name, for the case that must refuse to write over it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp4"));
  struct Case {
    QStringList args;
    int status;
    std::string message;
  };
  // As the cases expect them: status 1 for bad options, 2 for a missing input, 3 for an
  // unrecognised file, 4 for a malformed one and 5 for an output that cannot be written.
  const Case cases[] = {
      {{dir.filePath("none.bld"), "-o", out}, 2, "no such file"},
      {{write(refused, "r.bld"), "-o", out}, 3, "is not a slide show file"},
      {{write(malformed, "m.bld"), "-o", out}, 4, "Stream read error"},
      {{showPath, "-o", dir.filePath("no/such/folder/x.mp4")}, 5, "No such file or directory"},
      {{showPath, "-o", dir.path() + "/folder.mp4"}, 5, "it is a folder"},
      {{showPath, "-o", dir.filePath("x.avi")}, 1, ".mp4, .mkv, .webm or .mov"},
      {{showPath, "-o", dir.filePath("x.webm"), "--codec", "h264"}, 1, "carry vp9, av1, not h264"},
      {{showPath, "-o", out, "--quality", "60"}, 1, "quality for h264 runs from 0 to 51"},
      {{showPath, "-o", out, "--size", "321x240"}, 1, "even numbers"},
      {{showPath, "-o", out, "--from", "3"}, 1, "the show has 3 slides"},
      {{showPath, "-o", out, "--at", "tomorrow"}, 1, "--at wants"},
      {{showPath}, 1, "no output file"},
  };
  for (const Case &c : cases) {
    const ToolRun r = Tool(QStringList{"export"} + c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No failing run may leave x.mp4 behind, including those whose output it names.
    EXPECT_FALSE(QFileInfo::exists(out)) << c.args.join(' ').toStdString();
  }
  // Nor may any run leave a .partial file in the folder.
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.partial"}).isEmpty());
}

// Ctrl-C half way: the file under the final name plays, and holds what was
// done; nothing partial stays behind.
TEST_F(ExportTool, InterruptedExportLeavesAPlayableFile) {
  ShowDesc show;
  show.designWidth = kW * kTw;
  show.designHeight = -kH * kTw;
  for (int i = 0; i < 2; ++i) {
    SlideDesc s;
    s.additionalTime = i == 0 ? 1000 : 3600 * 1000;  // the second far longer than the test waits
    s.background.color = 0x405060 * uint32_t(i + 1);
    show.slides.push_back(s);
  }
  const QString longShow = dir.filePath("long.bld"), out = dir.filePath("long.mp4");
  ASSERT_TRUE(WriteShowFile(longShow.toStdString(), show));
  QProcess p;
  p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"),
          {"export", longShow, "-o", out, "--size", "320x240", "--fps", "10"});
  ASSERT_TRUE(p.waitForStarted(30000));
  // Until the second slide comes: the first one's ten frames are in.
  QByteArray err;
  QElapsedTimer guard;
  guard.start();
  // Gathers stderr in waits of up to 100 ms, since the line may arrive split across reads. It
  // stops early if the tool exits, and after two minutes at most.
  while (!err.contains("slide 2 of 2") && !guard.hasExpired(120000) && p.state() == QProcess::Running) {
    p.waitForReadyRead(100);
    err += p.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("slide 2 of 2")) << err.toStdString();
  ASSERT_EQ(p.state(), QProcess::Running);
  // While the export runs, output goes to the .partial name and the final name does not exist yet.
  EXPECT_TRUE(QFileInfo::exists(out + ".partial"));
  EXPECT_FALSE(QFileInfo::exists(out));
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(120000));
  err += p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
  EXPECT_TRUE(err.contains("stopped; ")) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out + ".partial"));
  const ProbedFile probe = Probe(out);
  ASSERT_TRUE(probe.ok && probe.Stream("video"));
  const int64_t frames = probe.Stream("video")->frames;
  EXPECT_GE(frames, 10);
  // The duration must match the frame count at 10 fps, showing the stopped file was finalised and
  // not left open mid-stream.
  EXPECT_NEAR(probe.duration, double(frames) / kFps, 1.0 / kFps);
}

TEST(ExportToolCodecs, ListsWhatThisMachineEncodes) {
  const ToolRun r = Tool({"export", "--list-codecs"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each container line must show its default video codec, and the spacing after each extension is
  // part of the match.
  for (const char *line : {".mp4   video: h264", ".mkv   video: h264", ".webm  video: vp9", ".mov   video: h264"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  if (!QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
    // What the ffmpeg program has, we have: both use the same libraries.
    const QByteArray encoders = RunForOutput("ffmpeg", {"-v", "error", "-encoders"});
    if (encoders.contains(" libx264 ")) {
      EXPECT_NE(r.out.find("h264 (libx264, default)"), std::string::npos) << r.out;
    }
    if (encoders.contains(" libopus ")) {
      EXPECT_NE(r.out.find("opus (libopus, default)"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace vistrola::test
