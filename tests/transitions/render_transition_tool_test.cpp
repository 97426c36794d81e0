// vistrola-tool render-transition end to end: both forms (--class and --show)
// name their frames the same way, frame-00000.png upwards without gaps, and
// --class takes short names as well as class names.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/show_writer.h"

namespace vistrola {
namespace {

// Runs vistrola-tool render-transition as a child process and checks the frame files it writes.
// The fixture saves two solid 32x24 PNGs, red and blue, into a temporary directory. One test
// renders them through --class, using four spellings of the blend name, the short name wipe and an
// unknown name. The other renders from a two-slide show file written beside the pictures.
// FrameCount is the shared check that the frames are named from frame-00000.png upwards with no
// gaps and no other files.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

ToolRun Tool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"), args);
  ToolRun r;
  // If the tool runs past 120 seconds, the result keeps exitCode -1 and empty output, so the
  // caller's exit-code assertion fails.
  if (!p.waitForFinished(120000)) return r;
  // A crash also gives -1, so a crashed run can never pass as exit code 0.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// The frame files in dir, which must be frame-00000.png .. frame-(n-1).png
// and nothing else; returns n, or -1 when the names are not that.
int FrameCount(const QString &dir) {
  // Name order puts file i beside the i-th expected name, because the five-digit zero padding
  // makes name order match numeric order.
  const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
  for (int i = 0; i < files.size(); ++i)
    if (files[i] != QString::asprintf("frame-%05d.png", i)) {
      ADD_FAILURE() << "file " << i << " is " << files[i].toStdString();
      return -1;
    }
  return int(files.size());
}

class RenderTransitionTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QImage a(32, 24, QImage::Format_RGB32), b(32, 24, QImage::Format_RGB32);
    a.fill(qRgb(200, 20, 20));
    b.fill(qRgb(20, 20, 200));
    from = dir.path() + "/from.png";
    to = dir.path() + "/to.png";
    ASSERT_TRUE(a.save(from) && b.save(to));
  }
  QTemporaryDir dir;
  QString from, to;
};

TEST_F(RenderTransitionTool, ClassNamesAndShortNamesGiveTheSameFramesNamedFromZero) {
  int expected = -1;
  // The first successful count is stored in expected, and each later spelling must write that same
  // number of frames.
  for (const char *name : {"TBlendTransition", "blend", "Blend", "BLEND"}) {
    SCOPED_TRACE(name);
    const QString out = dir.path() + "/" + name;
    const ToolRun r = Tool({"render-transition", "--class", name, "--ms", "400", "--fps", "25", from, to, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int n = FrameCount(out);
    ASSERT_GT(n, 2);
    EXPECT_EQ(std::to_string(n) + "\n", r.out) << "prints the number of frames written";
    // The last frame must show the destination picture's blue fill.
    EXPECT_EQ(QImage(out + QString::asprintf("/frame-%05d.png", n - 1)).pixel(5, 5), qRgb(20, 20, 200));
    if (expected < 0) expected = n;
    EXPECT_EQ(n, expected);
  }
  const ToolRun wipe = Tool({"render-transition", "--class", "wipe", from, to, "-o", dir.path() + "/wipe"});
  EXPECT_EQ(wipe.exitCode, 0) << wipe.err;
  EXPECT_GT(FrameCount(dir.path() + "/wipe"), 2);

  const ToolRun none = Tool({"render-transition", "--class", "nothing", from, to, "-o", dir.path() + "/none"});
  // An unknown class name must exit with code 2 and name the class in the error text.
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("no effect class 'nothing'"), std::string::npos) << none.err;
}

TEST_F(RenderTransitionTool, ShowFormNamesFramesTheSameWay) {
  test::ShowDesc show;
  show.packaged = 1;  // pictures beside the show file
  test::SlideDesc slide;
  slide.folder = "C:\\Pictures\\";
  slide.transition.number = 0;  // blend
  slide.transition.milliseconds = 400;
  slide.name = "from.png";
  show.slides.push_back(slide);
  slide.name = "to.png";
  show.slides.push_back(slide);
  const QString showPath = dir.path() + "/show.bld";
  ASSERT_TRUE(test::WriteShowFile(showPath.toStdString(), show));

  const QString out = dir.path() + "/frames";
  const ToolRun r = Tool({"render-transition", "--show", showPath, "--slide", "1", "--fps", "25", "--size", "64x48",
                          "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int n = FrameCount(out);
  ASSERT_GT(n, 2);
  // In this form the count appears inside a longer summary line rather than alone.
  EXPECT_NE(r.out.find(", " + std::to_string(n) + " frames in"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vistrola
