// A show played as an ordinary program holds the desktop's screen saver off
// over D-Bus (org.freedesktop.ScreenSaver Inhibit) and lets go when it ends;
// a screen-saver run never does, and a desktop without the service is no
// error. On private buses: a stand-in desktop that records the calls, and the
// real service xscreensaver ships (xscreensaver-systemd, which needs a login
// manager on its system bus, where a stand-in gives it its sleep lock, and a
// display). Skipped without dbus-daemon.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <cstdio>
#include <filesystem>

#include "startup/x_display.h"
#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;

// The desktop's screen-saver service, recording what it is asked.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QStringList calls;
 public slots:
  uint Inhibit(const QString &application, const QString &reason) {
    calls << "Inhibit " + application + (reason.isEmpty() ? " (no reason)" : "");
    return 4711;
  }
  void UnInhibit(uint cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

// The login manager's sleep lock, all xscreensaver-systemd needs of it.
class FakeLoginManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  FakeLoginManager() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~FakeLoginManager() override {
    for (int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }
 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &,
                                  const QString &) {
    return QDBusUnixFileDescriptor(pipe_[0]);
  }

 private:
  int pipe_[2];
};

// A private message bus, ended with the object.
class Bus {
 public:
  explicit Bus(const QString &name) : name_(name) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);  // its notes about resource limits are no concern here
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
               static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[512];
    ssize_t n = ::read(out[0], buf, sizeof buf - 1);
    ::close(out[0]);
    if (n > 0) {
      address_.assign(buf, size_t(n));
      while (!address_.empty() && (address_.back() == '\n' || address_.back() == ' '))
        address_.pop_back();
    }
  }
  ~Bus() {
    if (!address_.empty()) QDBusConnection::disconnectFromBus(name_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !address_.empty(); }
  const std::string &address() const { return address_; }
  QDBusConnection Connection() {
    return QDBusConnection::connectToBus(QString::fromStdString(address_), name_);
  }

 private:
  QString name_;
  std::string address_;
  pid_t pid_ = -1;
};

// Waits (within a guard) while the event loop serves the stand-ins.
template <class Pred>
bool Serve(int guardMs, Pred pred) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > guardMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(10000);
  }
  return true;
}

class PlayerInhibitTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "dbus-daemon missing";
    ASSERT_TRUE(session.ok());
    std::string show = dir.path() + "show/";
    fs::create_directory(show);
    test::ShowDesc desc;
    desc.packaged = 1;
    test::SlideDesc slide;
    slide.name = "Beach.jpg";
    desc.slides.push_back(slide);
    ASSERT_TRUE(test::WriteShowFile(show + "VSTRFSS.bld", desc));
    player = dir.path() + "Holiday.scr";
    ASSERT_EQ(std::system((std::string(VISTROLA_BIN_DIR) + "/vistrola-tool pack " VISTROLA_BIN_DIR
                           "/vistrola " + show + " -o " + player + " >/dev/null").c_str()),
              0);
  }

  // Starts the player with one switch on the private session bus; it is
  // playing once its work folder holds the show.
  pid_t Start(const char *sw) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
      ::setenv("TMPDIR", temp.path().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
      ::execl(player.c_str(), player.c_str(), sw, static_cast<char *>(nullptr));
      ::_exit(127);
    }
    const std::string show = temp.path() + "Holiday~s." + std::to_string(pid) + "/VSTRFSS.bld";
    EXPECT_TRUE(Serve(20000, [&] { return fs::exists(show); })) << "the show did not start";
    return pid;
  }
  // SIGTERM, as a desktop or a host ends us; the exit status.
  int Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = -1;
    Serve(10000, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    return status;
  }

  test::TempDir dir, temp;
  Bus session{"vistrola-test-session"};
  std::string player;
};

TEST_F(PlayerInhibitTest, OrdinaryProgramHoldsTheDesktopsSaverOffUntilItEnds) {
  FakeScreenSaver desktop;
  QDBusConnection bus = session.Connection();
  ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &desktop,
                                 QDBusConnection::ExportAllSlots));

  pid_t pid = Start("--window");
  EXPECT_TRUE(Serve(5000, [&] { return !desktop.calls.isEmpty(); }));
  EXPECT_EQ(desktop.calls, QStringList{"Inhibit vistrola"});
  EXPECT_EQ(Stop(pid), 0);
  EXPECT_TRUE(Serve(5000, [&] { return desktop.calls.size() == 2; }));
  EXPECT_EQ(desktop.calls, (QStringList{"Inhibit vistrola", "UnInhibit 4711"}));

  // A screen-saver run is the saver itself: it asks nothing of the desktop.
  desktop.calls.clear();
  pid = Start("/s");
  Serve(500, [] { return false; });
  EXPECT_EQ(Stop(pid), 0);
  EXPECT_TRUE(desktop.calls.isEmpty()) << desktop.calls.join(", ").toStdString();
}

TEST_F(PlayerInhibitTest, NoServiceIsNoError) {
  pid_t pid = Start("--window");
  EXPECT_EQ(Stop(pid), 0);
}

TEST_F(PlayerInhibitTest, XscreensaverSystemdSeesTheHoldAndItsRelease) {
  const char *service = "/usr/libexec/xscreensaver/xscreensaver-systemd";
  if (!fs::exists(service) || !xtest::Have("Xvfb")) GTEST_SKIP() << "xscreensaver-systemd or Xvfb missing";
  xtest::Xvfb display;
  ASSERT_TRUE(display.ok());
  Bus system("vistrola-test-system");
  ASSERT_TRUE(system.ok());
  FakeLoginManager logind;
  QDBusConnection systemBus = system.Connection();
  ASSERT_TRUE(systemBus.registerService("org.freedesktop.login1"));
  ASSERT_TRUE(systemBus.registerObject("/org/freedesktop/login1", &logind,
                                       QDBusConnection::ExportAllSlots));

  const std::string log = dir.path() + "systemd.log";
  pid_t daemon = ::fork();
  if (daemon == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::dup2(fd, 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);
    // It insists on a display, the one whose saver it holds off.
    ::setenv("DISPLAY", display.display().c_str(), 1);
    ::execl(service, service, "-verbose", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  auto logHas = [&](const std::string &text) {
    return test::ReadFileBytes(log).find(text) != std::string::npos;
  };
  ASSERT_TRUE(Serve(10000, [&] { return logHas("registered as \"org.freedesktop.ScreenSaver\""); }))
      << test::ReadFileBytes(log);

  pid_t pid = Start("--window");
  EXPECT_TRUE(Serve(5000, [&] { return logHas("inhibited by \"vistrola\""); }))
      << test::ReadFileBytes(log);
  EXPECT_EQ(Stop(pid), 0);
  EXPECT_TRUE(Serve(5000, [&] { return logHas("uninhibited by \"vistrola\""); }))
      << test::ReadFileBytes(log);
  // Released by the call, not because our connection went away.
  EXPECT_FALSE(logHas("has died")) << test::ReadFileBytes(log);

  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
}

}  // namespace
}  // namespace vistrola

#include "player_inhibit_test.moc"
