// The player on a real X server (Xvfb): a packaged show plays full-screen until
// a real pointer movement ends it, and a run inside another window ends on
// SIGTERM; both leave no work folder behind. Skipped where Xvfb, xdotool or
// ImageMagick's import are not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;

bool Have(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string &cmd) {
  std::string out;
  if (FILE *p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::setpgid(0, 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the process; false when it is still running after the guard time.
bool WaitExit(pid_t pid, int *status, int guardMs) {
  for (int waited = 0; waited < guardMs; waited += 20) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    ::usleep(20000);
  }
  return false;
}

class PlayerXvfbTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "Xvfb, xdotool or import missing";
    display = ":" + std::to_string(100 + ::getpid() % 800);
    xvfb = Spawn({"Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {});
    std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 250 && !fs::exists(socket); ++i) ::usleep(20000);
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";
    env = {"DISPLAY=" + display, "TMPDIR=" + temp.path(), "QT_QPA_PLATFORM=xcb",
           "XDG_RUNTIME_DIR=" + temp.path()};

    // Two slides of plain colours, so a screenshot tells them from the desktop.
    std::string show = dir.path() + "show/";
    fs::create_directory(show);
    for (auto [name, colour] : {std::pair{"Red.png", Qt::red}, std::pair{"Green.png", Qt::green}}) {
      QImage img(640, 480, QImage::Format_RGB32);
      img.fill(colour);
      ASSERT_TRUE(img.save(QString::fromStdString(show + name)));
    }
    test::ShowDesc desc;
    desc.packaged = 1;
    desc.signature = "Vistrola 8.0";  // pixels
    for (const char *name : {"Red.png", "Green.png"}) {
      test::SlideDesc s;
      s.name = name;
      s.pictureWidth = 640, s.pictureHeight = 480;
      s.transition.number = 0;
      s.transition.milliseconds = 300;
      s.additionalTime = 400;
      desc.slides.push_back(s);
    }
    ASSERT_TRUE(test::WriteShowFile(show + "VSTRFSS.bld", desc));
    showFile = show + "VSTRFSS.bld";
    player = dir.path() + "Colours.scr";
    ASSERT_EQ(std::system((std::string(VISTROLA_BIN_DIR) + "/vistrola-tool pack " VISTROLA_BIN_DIR
                           "/vistrola " + show + " -o " + player + " >/dev/null").c_str()),
              0);
  }
  void TearDown() override {
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
  }
  QImage Screenshot() {
    std::string png = Capture("DISPLAY=" + display + " import -window root png:- 2>/dev/null");
    return QImage::fromData(QByteArray(png.data(), int(png.size())), "PNG");
  }
  // Waits (within a guard) until the screen centre shows a slide's colour.
  bool SlideOnScreen(int guardMs) {
    for (int waited = 0; waited < guardMs; waited += 200) {
      QImage shot = Screenshot();
      if (!shot.isNull()) {
        QRgb c = shot.pixel(shot.width() / 2, shot.height() / 2) & 0xffffff;
        if (c == 0xff0000 || c == 0x00ff00) return true;
      }
      ::usleep(200000);
    }
    return false;
  }
  void Xdotool(const std::string &args) {
    std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
  }

  test::TempDir dir, temp;
  std::string display, player, showFile;
  std::vector<std::string> env;
  pid_t xvfb = -1;
};

TEST_F(PlayerXvfbTest, PointerMovementEndsTheFullScreenRun) {
  pid_t pid = Spawn({player, "/s"}, env);
  ASSERT_TRUE(SlideOnScreen(20000)) << "no slide reached the screen";
  Xdotool("mousemove 100 100");
  ::usleep(300000);
  Xdotool("mousemove 140 120");
  int status = 0;
  bool ended = WaitExit(pid, &status, 10000);
  if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
  EXPECT_TRUE(ended) << "the pointer did not end the run";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(temp.path() + "Colours~s"));
}

TEST_F(PlayerXvfbTest, RunInsideAnotherWindowEndsOnTermination) {
  // A windowed player is the host; a second one draws inside its window.
  pid_t host = Spawn({std::string(VISTROLA_BIN_DIR) + "/vistrola", "--window", showFile}, env);
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    ::usleep(100000);
    id = Capture("DISPLAY=" + display + " xdotool search --name '^vistrola$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  }
  ASSERT_FALSE(id.empty()) << "the host window did not appear";
  // The show loop, then the thumbnail preview, each inside the host's window.
  for (auto [sw, folder] : {std::pair{"-window-id", "Colours~s"}, std::pair{"/p", "Colours~p"}}) {
    SCOPED_TRACE(sw);
    pid_t pid = Spawn({player, sw, id}, env);
    const std::string work = temp.path() + folder;
    for (int i = 0; i < 250 && !fs::exists(work + "/VSTRFSS.bld"); ++i) ::usleep(20000);
    ASSERT_TRUE(fs::exists(work + "/VSTRFSS.bld"));
    ::usleep(800000);
    // Input belongs to the host: the pointer does not end this run.
    Xdotool("mousemove 10 10");
    Xdotool("mousemove 60 60");
    int status = 0;
    EXPECT_FALSE(WaitExit(pid, &status, 500));
    ::kill(pid, SIGTERM);
    bool ended = WaitExit(pid, &status, 10000);
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_FALSE(fs::exists(work));
  }
  ::kill(host, SIGTERM);
  ::waitpid(host, nullptr, 0);
}

}  // namespace
}  // namespace vistrola
