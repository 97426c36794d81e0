// The real binaries: pack a show into a copy of the player and run it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/instance_lock.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;

// Result of one shell command: its exit status and its combined standard output and error text.
struct Output {
  int status;
  std::string text;
};

// Runs cmd through popen with stderr merged into stdout, reads the pipe in 4096-byte chunks until
// end of file, then closes it to collect the status.
Output Shell(const std::string &cmd) {
  Output o{-1, {}};
  FILE *p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) o.text.append(buf.data(), n);
  int st = ::pclose(p);
  // A process ended by a signal, or a failed popen, yields -1, which no real exit code (0 to 255)
  // can match.
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

// Run folders of the package still in the temp folder ("Holiday~s.123", ...).
std::vector<std::string> RunFolders(const std::string &temp, const std::string &name) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error_code form, a missing or unreadable folder gives an empty list instead of
  // throwing.
  for (auto &e : fs::directory_iterator(temp, ec))
    if (e.path().filename().string().rfind(name + "~", 0) == 0)
      found.push_back(e.path().filename().string());
  return found;
}

class PlayerE2eTest : public testing::Test {
 protected:
  // Builds a packaged show listing two slides, packs it with the player binary into Holiday.scr,
  // and stops the test with the tool's output if packing fails.
  void SetUp() override {
    std::string show = dir.path() + "show/";
    fs::create_directory(show);
    test::ShowDesc desc;
    desc.packaged = 1;
    for (const char *name : {"Beach.JPG", "Gone.jpg"}) {
      test::SlideDesc slide;
      slide.folder = "C:\\Authoring\\Pictures\\";
      slide.name = name;
      slide.transition.number = 151;
      desc.slides.push_back(slide);
    }
    ASSERT_TRUE(test::WriteShowFile(show + "VSTRFSS.bld", desc));
    // Only Beach.JPG gets bytes; Gone.jpg stays absent so the describe output must report it as
    // missing.
    test::WriteFileBytes(show + "Beach.JPG", "picture");
    Output o = Shell(std::string(VISTROLA_BIN_DIR) + "/vistrola-tool pack " VISTROLA_BIN_DIR
                   "/vistrola " + show + " -o " + dir.path() + "Holiday.scr");
    ASSERT_EQ(o.status, 0) << o.text;
    // Prefixed to every command so each run unpacks into this test's temp folder and Qt needs no
    // display.
    env = "TMPDIR=" + temp.path() + " QT_QPA_PLATFORM=offscreen ";
  }
  test::TempDir dir, temp;
  std::string env;
};

TEST_F(PlayerE2eTest, PackagedPlayerDescribesItsShowAndCleansUp) {
  Output o = Shell(env + dir.path() + "Holiday.scr --describe");
  EXPECT_EQ(o.status, 0) << o.text;
  EXPECT_NE(o.text.find("VSTRFSS.bld"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("Beach.JPG"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("Holiday~s"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("2 slides"), std::string::npos) << o.text;
  // Slide names are reported in lower case: "Beach.JPG" is expected as "beach.jpg".
  EXPECT_NE(o.text.find("#1 beach.jpg (in package); transition 151 wipe"), std::string::npos)
      << o.text;
  EXPECT_NE(o.text.find("#2 gone.jpg (MISSING)"), std::string::npos) << o.text;
  // A run folder left behind after the player exits fails the test.
  EXPECT_TRUE(RunFolders(temp.path(), "Holiday").empty());
}

TEST_F(PlayerE2eTest, SecondFullScreenInstanceEndsSilently) {
  // Holding the lock here makes the /s run find its instance already taken; it must then exit 0
  // with no output and no folder.
  InstanceLock first(temp.path(), "Holiday");
  ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
  Output o = Shell(env + dir.path() + "Holiday.scr /s");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text, "");
  EXPECT_TRUE(RunFolders(temp.path(), "Holiday").empty());
}

TEST_F(PlayerE2eTest, PasswordChangeAndHelp) {
  Output o = Shell(env + dir.path() + "Holiday.scr /a 1234");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text, "");
  o = Shell(env + dir.path() + "Holiday.scr --help");
  EXPECT_EQ(o.status, 0);
  for (const char *form : {"/s", "/p ID", "/c", "-root", "--root", "-window-id",
                           "XSCREENSAVER_WINDOW", "whatever the arguments", "--show", "--window",
                           "--describe", "--silent", "--sound", "--hide-cursor", "--show-cursor"})
    EXPECT_NE(o.text.find(form), std::string::npos) << form;
  // The window-id switch without its value must be rejected with a nonzero status.
  o = Shell(env + dir.path() + "Holiday.scr -window-id");
  EXPECT_NE(o.status, 0);
}

TEST_F(PlayerE2eTest, UnreachableDisplayOrWindowIsReportedNotACrash) {
  // No X server answers on this display; nothing of the run may remain.
  const std::string noDisplay = "TMPDIR=" + temp.path() + " QT_QPA_PLATFORM= DISPLAY=:65099 ";
  for (const char *args : {"/s", "--window", "-window-id 0x400001", "-root"}) {
    SCOPED_TRACE(args);
    Output o = Shell(noDisplay + dir.path() + "Holiday.scr " + args);
    EXPECT_EQ(o.status, 1) << o.text;
    EXPECT_NE(o.text.find("cannot open the X display :65099"), std::string::npos) << o.text;
  }
  EXPECT_TRUE(RunFolders(temp.path(), "Holiday").empty());
}

// Starts the packaged player with one switch, waits until it has unpacked its
// show, lets it run a moment, then terminates it as a screen-saver host does.
void RunUntilTerminated(const std::string &exe, const std::string &tempFolder, const char *sw,
                        const std::string &stem, int *status) {
  // The child sets its environment and execs the player with the switch and "0"; if exec fails it
  // leaves with 127 and never returns into the test.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("TMPDIR", tempFolder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(exe.c_str(), exe.c_str(), sw, "0", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  // The run folder is the stem, a dot and the child's pid, for example
  // "Holiday~p.4242/VSTRFSS.bld".
  std::string show = tempFolder + stem + "." + std::to_string(pid) + "/VSTRFSS.bld";
  // Polls up to 500 times at 20 ms, about 10 seconds, for the unpacked show.
  for (int i = 0; i < 500 && !fs::exists(show); ++i) ::usleep(20000);
  EXPECT_TRUE(fs::exists(show));
  ::usleep(300000);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, status, 0);
}

TEST_F(PlayerE2eTest, RunsUntilTerminatedThenCleanUp) {
  for (const char *sw : {"/p", "/s"}) {
    SCOPED_TRACE(sw);
    int status = 0;
    RunUntilTerminated(dir.path() + "Holiday.scr", temp.path(), sw,
                       sw[1] == 'p' ? "Holiday~p" : "Holiday~s", &status);
    // After SIGTERM the player must exit normally with 0, not be killed by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(RunFolders(temp.path(), "Holiday").empty());
  }
}

}  // namespace
}  // namespace vistrola
