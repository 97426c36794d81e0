// The packaged player as a hack of the real xscreensaver daemon, on Xvfb.
// xscreensaver runs its hacks as "PROGRAM --root" with XSCREENSAVER_WINDOW
// naming its own window; the show must appear in that window (never in one of
// its own), stay there, and end with its folder when the daemon deactivates.
// xscreensaver refuses to run as root: as root the test runs the daemon as an
// unprivileged user it creates when missing. Skipped without xscreensaver,
// Xvfb or xscreensaver-command.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "startup/run_mode.h"
#include "startup/x_display.h"

namespace vistrola {
namespace {

using namespace xtest;

// One variable of a process's environment ("" when it has none).
std::string EnvironmentOf(pid_t pid, const std::string &name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
  return {};
}

class PlayerXscreensaverTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xscreensaver") || !Have("xscreensaver-command"))
      GTEST_SKIP() << "Xvfb or xscreensaver missing";
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    std::string why;
    ASSERT_TRUE(SaverUser(&uid, &gid, &why)) << why;
    // The daemon's user reaches the player through this folder.
    ::chmod(dir.path().c_str(), 0755);
    player = MakeColourShow(dir);
    ASSERT_FALSE(player.empty());
    ::chmod(player.c_str(), 0755);
    home = dir.path() + "home/";
    tmp = dir.path() + "tmp/";
    runtime = dir.path() + "run/";
    for (const std::string &d : {home, tmp, runtime}) {
      fs::create_directory(d);
      ::chmod(d.c_str(), 0700);
      ASSERT_EQ(::chown(d.c_str(), uid, gid), 0);
    }
    // One hack, never cycled, no fading, no locking: the test drives it.
    std::ofstream rc(home + ".xscreensaver");
    rc << "timeout: 0:30:00\ncycle: 0:00:00\nlock: False\nfade: False\nunfade: False\n"
          "splash: False\ndpmsEnabled: False\ngrabDesktopImages: False\n"
          "captureStderr: False\nmode: one\nselected: 0\n"
          "programs: \"Colours\" " << player << " --root \\n\n";
    rc.close();
    ::chown((home + ".xscreensaver").c_str(), uid, gid);
    StartDaemon();
  }

  void TearDown() override {
    if (daemon > 0) {
      ::kill(-daemon, SIGTERM);
      int status;
      EndWithin(daemon, 5000, &status);
    }
    for (pid_t p : ProcessesOf(player)) ::kill(p, SIGKILL);
  }

  void StartDaemon() {
    log = dir.path() + "xscreensaver.log";
    daemon = ::fork();
    if (daemon == 0) {
      ::setpgid(0, 0);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
        ::_exit(126);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      ::setenv("DISPLAY", xvfb.display().c_str(), 1);
      // What the hack sees is what xscreensaver gives it, nothing of ours.
      for (const char *v : {"QT_QPA_PLATFORM", "XSCREENSAVER_WINDOW", "XAUTHORITY"}) ::unsetenv(v);
      ::execlp("xscreensaver", "xscreensaver", "-no-splash", "-verbose", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ASSERT_TRUE(Eventually(20000, [&] { return Command("-time") == 0; }))
        << "the daemon did not come up:\n" << test::ReadFileBytes(log);
  }

  int Command(const std::string &what) {
    return std::system(("xscreensaver-command -display " + xvfb.display() + " " + what +
                        " >/dev/null 2>&1").c_str());
  }

  // The one hack process of ours, once it has unpacked its show.
  pid_t WaitForHack() {
    pid_t hack = -1;
    Eventually(20000, [&] {
      std::vector<pid_t> p = ProcessesOf(player);
      if (p.size() != 1) return false;
      hack = p[0];
      return fs::exists(tmp + "Colours~s." + std::to_string(hack) + "/VSTRFSS.bld");
    });
    return hack;
  }

  bool ShowsSlide(uint32_t window) {
    QImage img = GrabWindow(xvfb.display(), window);
    if (img.isNull()) return false;
    for (QPoint p : {QPoint(img.width() / 2, img.height() / 2), QPoint(3, 3),
                     QPoint(img.width() - 4, img.height() - 4)})
      if (!IsSlideColour(img.pixel(p))) return false;
    return true;
  }

  // Top-level windows that belong to the hack: by _NET_WM_PID (but for the
  // daemon's own), or named after it.
  std::vector<uint32_t> WindowsOf(pid_t hack) {
    std::vector<uint32_t> ours;
    xcb_connection_t *c = xcb_connect(xvfb.display().c_str(), nullptr);
    if (xcb_connection_has_error(c)) return ours;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [&](const char *name) {
      auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
      xcb_atom_t a = r ? r->atom : 0;
      std::free(r);
      return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    if (auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
      const xcb_window_t *kids = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        bool pidIsHack = false;
        std::string cls;
        if (auto *p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)) {
          pidIsHack = xcb_get_property_value_length(p) == 4 &&
                      *static_cast<uint32_t *>(xcb_get_property_value(p)) == uint32_t(hack);
          std::free(p);
        }
        if (auto *p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr)) {
          cls.assign(static_cast<char *>(xcb_get_property_value(p)),
                     size_t(xcb_get_property_value_length(p)));
          std::free(p);
        }
        // xscreensaver labels its own saver window with its hack's pid.
        const bool daemons = cls.find("xscreensaver") != std::string::npos;
        const bool mine = (pidIsHack && !daemons) || cls.find("Colours") != std::string::npos ||
                          cls.find("vistrola") != std::string::npos;
        if (mine) ours.push_back(kids[i]);
      }
      std::free(tree);
    }
    xcb_disconnect(c);
    return ours;
  }

  Xvfb xvfb;
  test::TempDir dir;
  std::string player, home, tmp, runtime, log;
  uid_t uid = 0;
  gid_t gid = 0;
  pid_t daemon = -1;
};

TEST_F(PlayerXscreensaverTest, PlaysInTheDaemonsWindowUntilDeactivated) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_EQ(Command("-activate"), 0);
    const pid_t hack = WaitForHack();
    ASSERT_GT(hack, 0) << "xscreensaver did not run the player:\n" << test::ReadFileBytes(log);
    const std::optional<unsigned long> saverWindow =
        ParseWindowId(EnvironmentOf(hack, "XSCREENSAVER_WINDOW"));
    ASSERT_TRUE(saverWindow) << "no XSCREENSAVER_WINDOW in the hack's environment";
    EXPECT_TRUE(Eventually(20000, [&] { return ShowsSlide(uint32_t(*saverWindow)); }))
        << "the show is not in xscreensaver's window";
    EXPECT_TRUE(Eventually(5000, [&] { return ShowsSlide(0); })) << "the screen does not show the show";
    EXPECT_TRUE(WindowsOf(hack).empty()) << "the player made a top-level window of its own";
    if (cycle == 0) {
      // Where the show once vanished behind the daemon's raised window.
      ::sleep(40);
      EXPECT_EQ(ProcessesOf(player), std::vector<pid_t>{hack});
      EXPECT_TRUE(Eventually(5000, [&] { return ShowsSlide(uint32_t(*saverWindow)); }))
          << "the show is gone 40 s later";
      EXPECT_TRUE(Eventually(5000, [&] { return ShowsSlide(0); }));
      EXPECT_TRUE(WindowsOf(hack).empty());
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Command("-deactivate"), 0);
    const bool ended = Eventually(5000, [&] { return ProcessesOf(player).empty(); });
    EXPECT_TRUE(ended) << "the player outlived the deactivation";
    std::printf("[ measured ] deactivate to end of run: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    EXPECT_FALSE(fs::exists(tmp + "Colours~s." + std::to_string(hack)));
  }
  // Nothing of any run is left behind, and no run died on its own.
  EXPECT_TRUE(EntriesStartingWith(tmp, "Colours").empty());
  EXPECT_TRUE(ProcessesOf(player).empty());
  const std::string daemonLog = test::ReadFileBytes(log);
  for (const char *death : {"exited abnormally", "unexpectedly terminated", "mysterious"})
    EXPECT_EQ(daemonLog.find(death), std::string::npos) << daemonLog;
}

}  // namespace
}  // namespace vistrola
