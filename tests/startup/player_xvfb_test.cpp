// The player on a real X server (Xvfb): a packaged show plays full-screen until
// a real pointer movement ends it; inside a bare window of the test's own it
// draws into that window (and follows it when it grows) without a window of
// its own, and ends on SIGTERM; runs side by side keep their own folders.
// Skipped where Xvfb, xdotool or ImageMagick's import are not installed.
#include <gtest/gtest.h>

#include <memory>

#include "startup/x_display.h"

namespace vistrola {
namespace {

using namespace xtest;

class PlayerXvfbTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("import"))
      GTEST_SKIP() << "Xvfb, xdotool or import missing";
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    env = {"DISPLAY=" + xvfb.display(), "TMPDIR=" + temp.path(), "XDG_RUNTIME_DIR=" + temp.path(),
           "QT_QPA_PLATFORM="};
    player = MakeColourShow(dir);
    ASSERT_FALSE(player.empty());
  }
  QImage Screenshot() {
    std::string png = Capture("DISPLAY=" + xvfb.display() + " import -window root png:- 2>/dev/null");
    return QImage::fromData(QByteArray(png.data(), int(png.size())), "PNG");
  }
  void Xdotool(const std::string &args) {
    std::system(("DISPLAY=" + xvfb.display() + " xdotool " + args + " >/dev/null 2>&1").c_str());
  }
  int MappedTopLevels() { return ViewableTopLevels(xvfb.display()); }

  Xvfb xvfb;
  test::TempDir dir, temp;
  std::string player;
  std::vector<std::string> env;
};

TEST_F(PlayerXvfbTest, PointerMovementEndsTheFullScreenRun) {
  pid_t pid = Spawn({player, "/s"}, env);
  ASSERT_TRUE(Eventually(20000, [&] {
    QImage shot = Screenshot();
    return !shot.isNull() && IsSlideColour(shot.pixel(shot.width() / 2, shot.height() / 2));
  })) << "no slide reached the screen";
  Xdotool("mousemove 100 100");
  ::usleep(300000);
  Xdotool("mousemove 140 120");
  int status = 0;
  EXPECT_TRUE(EndWithin(pid, 10000, &status)) << "the pointer did not end the run";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
}

TEST_F(PlayerXvfbTest, TheFirstTransitionStartsFromTheDesktop) {
  if (!Have("xsetroot")) GTEST_SKIP() << "xsetroot missing";
  // A blue desktop, and a red slide that comes by a slow blend: while it
  // blends, the screen mixes the two; had it started from black, no blue.
  ASSERT_EQ(std::system(("DISPLAY=" + xvfb.display() + " xsetroot -solid '#2050e0'").c_str()), 0);
  const std::string show = dir.path() + "blend/";
  fs::create_directories(show);
  QImage red(640, 480, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(show + "Red.png")));
  test::ShowDesc desc;
  desc.packaged = 1;
  desc.signature = "Vistrola 8.0";
  test::SlideDesc s;
  s.name = "Red.png";
  s.pictureWidth = 640, s.pictureHeight = 480;
  s.transition.number = 0;  // blend
  s.transition.milliseconds = 4000;
  s.additionalTime = 100000;
  desc.slides = {s};
  ASSERT_TRUE(test::WriteShowFile(show + "VSTRFSS.bld", desc));
  const std::string blend = dir.path() + "Blend.scr";
  ASSERT_EQ(std::system((std::string(VISTROLA_BIN_DIR) + "/vistrola-tool pack " VISTROLA_BIN_DIR "/vistrola " +
                         show + " -o " + blend + " >/dev/null").c_str()),
            0);
  pid_t pid = Spawn({blend, "/s"}, env);
  bool mixed = false;
  ASSERT_TRUE(Eventually(20000, [&] {
    const QImage shot = Screenshot();
    if (shot.isNull()) return false;
    const QRgb c = shot.pixel(shot.width() / 2, shot.height() / 2);
    mixed = mixed || (qRed(c) > 60 && qBlue(c) > 60);
    return qRed(c) > 250 && qBlue(c) < 5;  // the blend is over
  })) << "the slide never arrived";
  EXPECT_TRUE(mixed) << "no frame mixed the desktop with the slide";
  ::kill(pid, SIGTERM);
  int status = 0;
  EXPECT_TRUE(EndWithin(pid, 10000, &status));
}

TEST_F(PlayerXvfbTest, DrawsIntoABareWindowAndFollowsItsSize) {
  for (const char *sw : {"-window-id", "/p"}) {
    SCOPED_TRACE(sw);
    BareWindow host(xvfb.display(), 320, 240);
    ASSERT_NE(host.id(), 0u);
    const int before = MappedTopLevels();
    pid_t pid = Spawn({player, sw, host.idText()}, env);
    // The show (or the preview's thumbnails) in the host's own pixels; a
    // slide covers the window to its corners.
    auto covered = [&](int w, int h) {
      QImage img = host.Grab();
      if (img.width() != w || img.height() != h) return false;
      for (QPoint p : {QPoint(2, 2), QPoint(w / 2, h / 2), QPoint(w - 3, h - 3)}) {
        const QRgb c = img.pixel(p) & 0xffffff;
        if (sw[1] == 'w' ? !IsSlideColour(c) : c == BareWindow::kGrey) return false;
      }
      return true;
    };
    EXPECT_TRUE(Eventually(20000, [&] { return covered(320, 240); })) << "nothing in the host";
    EXPECT_EQ(MappedTopLevels(), before) << "the player mapped a window of its own";
    // The host grows: the new area shows the show too.
    host.Resize(640, 480);
    EXPECT_TRUE(Eventually(10000, [&] { return covered(640, 480); })) << "the new area stays empty";
    // Input belongs to the host: the pointer does not end this run.
    Xdotool("mousemove 10 10");
    Xdotool("mousemove 60 60");
    int status = 0;
    EXPECT_FALSE(WaitExit(pid, &status, 500));
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(EndWithin(pid, 10000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
  }
}

TEST_F(PlayerXvfbTest, HostWindowThatGoesAwayEndsTheRun) {
  for (const char *sw : {"-window-id", "/p"}) {
    SCOPED_TRACE(sw);
    auto host = std::make_unique<BareWindow>(xvfb.display(), 200, 150);
    pid_t pid = Spawn({player, sw, host->idText()}, env);
    EXPECT_TRUE(Eventually(20000, [&] {
      return (host->Grab().pixel(100, 75) & 0xffffff) != BareWindow::kGrey;
    })) << "nothing in the host";
    host.reset();  // the host's window goes with its connection
    int status = 0;
    EXPECT_TRUE(EndWithin(pid, 10000, &status)) << "the run outlived its window";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
  }
  // A window that never existed is reported before anything is unpacked.
  std::string out = Capture("DISPLAY=" + xvfb.display() + " TMPDIR=" + temp.path() + " " + player +
                            " -window-id 0x7ffffe 2>&1; echo status=$?");
  EXPECT_NE(out.find("no window 0x7ffffe"), std::string::npos) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
  EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
}

TEST_F(PlayerXvfbTest, EndingOneRunLeavesTheOtherRunsFolderAndPictures) {
  // Two copies in one temp folder, as a host starts them for two monitors or
  // for the next cycle while the last one is ending.
  BareWindow first(xvfb.display(), 200, 150), second(xvfb.display(), 200, 150);
  pid_t a = Spawn({player, "-window-id", first.idText()}, env);
  pid_t b = Spawn({player, "-window-id", second.idText()}, env);
  const std::string folderB = temp.path() + "Colours~s." + std::to_string(b) + "/";
  ASSERT_TRUE(Eventually(20000, [&] {
    return fs::exists(temp.path() + "Colours~s." + std::to_string(a) + "/VSTRFSS.bld") &&
           fs::exists(folderB + "VSTRFSS.bld");
  }));
  ::kill(a, SIGTERM);
  int status = 0;
  EXPECT_TRUE(EndWithin(a, 10000, &status));
  EXPECT_EQ(EntriesStartingWith(temp.path(), "Colours~"),
            std::vector<std::string>{"Colours~s." + std::to_string(b)});
  EXPECT_TRUE(fs::exists(folderB + "VSTRARC.ZIP"));
  // The second run still fetches and shows both pictures.
  auto seen = [&](QRgb colour) {
    return Eventually(10000, [&] {
      QImage img = second.Grab();
      return !img.isNull() && (img.pixel(100, 75) & 0xffffff) == colour;
    });
  };
  EXPECT_TRUE(seen(0xff0000));
  EXPECT_TRUE(seen(0x00ff00));
  ::kill(b, SIGTERM);
  EXPECT_TRUE(EndWithin(b, 10000, &status));
  EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
}

}  // namespace
}  // namespace vistrola
