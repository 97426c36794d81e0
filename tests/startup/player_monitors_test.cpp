// Runs on real X servers (Xvfb) with more than one monitor and with a HiDPI
// setting: beside a full-screen show the other monitors go black (and input
// over them ends the run); under xsecurelock's multiplexer one copy plays on
// each monitor; a 2x screen gets slides composed at its own pixels.
// Skipped where Xvfb, xdotool or xrandr are not installed.
#include <gtest/gtest.h>

#include "startup/x_display.h"

namespace vistrola {
namespace {

using namespace xtest;

// Runs fn on a connection to the display (for setting it up).
template <class Fn>
void WithDisplay(const std::string &display, Fn fn) {
  xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
  EXPECT_FALSE(xcb_connection_has_error(c)) << display;
  if (!xcb_connection_has_error(c)) {
    fn(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  xcb_disconnect(c);
}

class PlayerMonitorsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("xrandr"))
      GTEST_SKIP() << "Xvfb, xdotool or xrandr missing";
  }
  std::vector<std::string> Env(const Xvfb &x) {
    return {"DISPLAY=" + x.display(), "TMPDIR=" + temp.path(), "XDG_RUNTIME_DIR=" + temp.path(),
            "QT_QPA_PLATFORM="};
  }
  test::TempDir dir, temp;
};

TEST_F(PlayerMonitorsTest, MonitorsBesideTheShowGoBlack) {
  // A white desktop over two monitors side by side, the left one primary.
  Xvfb xvfb("1280x480x24", {"-wr"});
  ASSERT_TRUE(xvfb.ok());
  for (const char *monitor : {"*LEFT 640/169x480/127+0+0", "RIGHT 640/169x480/127+640+0"})
    ASSERT_EQ(std::system(("DISPLAY=" + xvfb.display() + " xrandr --setmonitor " + monitor +
                           " none >/dev/null 2>&1").c_str()),
              0);
  const std::string player = MakeColourShow(dir);
  ASSERT_FALSE(player.empty());
  pid_t pid = Spawn({player, "/s"}, Env(xvfb));
  EXPECT_TRUE(Eventually(20000, [&] {
    QImage shot = GrabWindow(xvfb.display(), 0);
    return !shot.isNull() && IsSlideColour(shot.pixel(320, 240)) && IsSlideColour(shot.pixel(5, 5)) &&
           (shot.pixel(960, 240) & 0xffffff) == 0 && (shot.pixel(1275, 475) & 0xffffff) == 0;
  })) << "the show on the primary monitor and black beside it";
  // The pointer over the other monitor is input like any other.
  std::system(("DISPLAY=" + xvfb.display() + " xdotool mousemove 900 200 >/dev/null 2>&1").c_str());
  ::usleep(300000);
  std::system(("DISPLAY=" + xvfb.display() + " xdotool mousemove 1000 300 >/dev/null 2>&1").c_str());
  int status = 0;
  EXPECT_TRUE(EndWithin(pid, 10000, &status)) << "the pointer over a cover did not end the run";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(EntriesStartingWith(temp.path(), "Colours~").empty());
}

TEST_F(PlayerMonitorsTest, XsecurelockRunsOneCopyPerMonitorInItsWindows) {
  // xsecurelock's saver_multiplex splits its window per monitor and runs the
  // saver in each part with "-root" and a decimal XSCREENSAVER_WINDOW.
  const char *multiplex = "/usr/libexec/xsecurelock/saver_multiplex";
  if (!fs::exists(multiplex)) GTEST_SKIP() << "xsecurelock missing";
  Xvfb xvfb("1280x480x24", {"-wr"});
  ASSERT_TRUE(xvfb.ok());
  for (const char *monitor : {"*LEFT 640/169x480/127+0+0", "RIGHT 640/169x480/127+640+0"})
    ASSERT_EQ(std::system(("DISPLAY=" + xvfb.display() + " xrandr --setmonitor " + monitor +
                           " none >/dev/null 2>&1").c_str()),
              0);
  const std::string player = MakeColourShow(dir);
  ASSERT_FALSE(player.empty());
  BareWindow lock(xvfb.display(), 1280, 480);  // the locker's own window
  std::vector<std::string> env = Env(xvfb);
  env.push_back("XSCREENSAVER_WINDOW=" + lock.idText());
  env.push_back("XSECURELOCK_SAVER=" + player);
  pid_t pid = Spawn({multiplex}, env);
  EXPECT_TRUE(Eventually(20000, [&] {
    QImage img = lock.Grab();
    return ProcessesOf(player).size() == 2 && !img.isNull() && IsSlideColour(img.pixel(320, 240)) &&
           IsSlideColour(img.pixel(960, 240)) && IsSlideColour(img.pixel(5, 5)) &&
           IsSlideColour(img.pixel(1275, 475));
  })) << "not one show on each monitor";
  EXPECT_EQ(EntriesStartingWith(temp.path(), "Colours~s.").size(), 2u);
  EXPECT_EQ(ViewableTopLevels(xvfb.display()), 1) << "a window besides the locker's";
  ::kill(pid, SIGTERM);
  int status = 0;
  EXPECT_TRUE(EndWithin(pid, 10000, &status));
  EXPECT_TRUE(Eventually(5000, [&] { return ProcessesOf(player).empty(); }));
  EXPECT_TRUE(Eventually(5000, [&] { return EntriesStartingWith(temp.path(), "Colours~").empty(); }));
}

TEST_F(PlayerMonitorsTest, DoubleDensityScreenGetsSlidesAtItsOwnPixels) {
  // A desktop set to 192 dpi: Qt would lay windows out at half the pixels.
  Xvfb xvfb("640x480x24");
  ASSERT_TRUE(xvfb.ok());
  WithDisplay(xvfb.display(), [](xcb_connection_t *c, xcb_window_t root) {
    const std::string db = "Xft.dpi:\t192\n";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, uint32_t(db.size()), db.data());
  });
  // One-pixel checks survive only a slide composed 1:1 at the screen's pixels.
  QImage checks(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) checks.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
  const std::string player = MakePictureShow(dir, "Checks.scr", {{"Checks.png", checks}});
  ASSERT_FALSE(player.empty());
  auto sharp = [](const QImage &img, QPoint from) {
    if (img.isNull()) return false;
    for (int x = from.x(); x < from.x() + 200; ++x) {
      const QRgb a = img.pixel(x, from.y()) & 0xffffff, b = img.pixel(x + 1, from.y()) & 0xffffff;
      if ((a != 0 && a != 0xffffff) || a == b) return false;
    }
    return true;
  };
  {
    SCOPED_TRACE("full screen");
    pid_t pid = Spawn({player, "/s"}, Env(xvfb));
    EXPECT_TRUE(Eventually(20000, [&] { return sharp(GrabWindow(xvfb.display(), 0), {200, 240}); }));
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(EndWithin(pid, 10000, &status));
  }
  {
    SCOPED_TRACE("in a host's window");
    BareWindow host(xvfb.display(), 640, 480);
    pid_t pid = Spawn({player, "-window-id", host.idText()}, Env(xvfb));
    EXPECT_TRUE(Eventually(20000, [&] { return sharp(host.Grab(), {200, 240}); }));
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(EndWithin(pid, 10000, &status));
  }
}

}  // namespace
}  // namespace vistrola
