#pragma once
// What the tests that drive the player on a real X server share: a private
// Xvfb, child processes, bare host windows and reading their pixels, and a
// packaged two-colour show whose slides a pixel tells apart from anything else.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/show_writer.h"
#include "support/temp_dir.h"

namespace vistrola::xtest {

namespace fs = std::filesystem;

inline bool Have(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Capture(const std::string &cmd) {
  std::string out;
  if (FILE *p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Starts argv in a process group of its own with env added to ours.
inline pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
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
inline bool WaitExit(pid_t pid, int *status, int guardMs) {
  for (int waited = 0; waited < guardMs; waited += 20) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    ::usleep(20000);
  }
  return false;
}

// Ends a child that is still running after the guard, so a failing test
// leaves no process behind.
inline bool EndWithin(pid_t pid, int guardMs, int *status) {
  if (WaitExit(pid, status, guardMs)) return true;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, status, 0);
  return false;
}

inline bool IsSlideColour(QRgb c) {
  c &= 0xffffff;
  return c == 0xff0000 || c == 0x00ff00;
}

// Polls until pred is true or the guard time has passed.
template <class Pred>
bool Eventually(int guardMs, Pred pred) {
  for (int waited = 0; waited <= guardMs; waited += 100) {
    if (pred()) return true;
    ::usleep(100000);
  }
  return false;
}

// A window's pixels as the server holds them (24/32-bit displays); the root
// window when window is 0.
inline QImage GrabWindow(xcb_connection_t *c, uint32_t window) {
  if (!window) window = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!g) return {};
  const int w = g->width, h = g->height;
  std::free(g);
  xcb_get_image_reply_t *r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u),
      nullptr);
  if (!r) return {};
  QImage img;
  if (xcb_get_image_data_length(r) >= w * h * 4) {
    img = QImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      std::memcpy(img.scanLine(y), xcb_get_image_data(r) + size_t(y) * w * 4, size_t(w) * 4);
  }
  std::free(r);
  return img;
}

inline QImage GrabWindow(const std::string &display, uint32_t window) {
  xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
  QImage img = xcb_connection_has_error(c) ? QImage() : GrabWindow(c, window);
  xcb_disconnect(c);
  return img;
}

// A private Xvfb on a free display number, ended with the object.
class Xvfb {
 public:
  explicit Xvfb(const std::string &geometry = "640x480x24",
                const std::vector<std::string> &extra = {}) {
    for (int n = 100 + ::getpid() % 700, tries = 0; tries < 50; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      display_ = ":" + std::to_string(n);
      // -noreset: the server must not restart between one test client and the next.
      std::vector<std::string> argv{"Xvfb",     display_, "-screen", "0",       geometry,
                                    "-nolisten", "tcp",    "-noreset"};
      argv.insert(argv.end(), extra.begin(), extra.end());
      pid_ = Spawn(argv, {});
      // Another test may have taken the number meanwhile: then our server
      // ends at once, and the socket is not ours.
      bool exited = false;
      for (int i = 0; i < 250 && !exited && !fs::exists(socket); ++i) {
        ::usleep(20000);
        exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      }
      ::usleep(50000);
      if (!exited && ::waitpid(pid_, nullptr, WNOHANG) == 0 && fs::exists(socket)) return;
      if (!exited) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return pid_ > 0; }
  const std::string &display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// A plain window of the test's own, filled with grey by the server: the host
// the player is told to draw into.
class BareWindow {
 public:
  BareWindow(const std::string &display, int width, int height) {
    c_ = xcb_connect(display.c_str(), nullptr);
    EXPECT_FALSE(xcb_connection_has_error(c_)) << "cannot connect to " << display;
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    const uint32_t values[] = {kGrey};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c_, id_);
    Sync();
  }
  ~BareWindow() {
    if (c_) xcb_disconnect(c_);
  }
  static constexpr uint32_t kGrey = 0x404040;
  uint32_t id() const { return id_; }
  std::string idText() const { return std::to_string(id_); }

  void Resize(int width, int height) {
    const uint32_t values[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    Sync();
  }
  // The window's pixels as the server holds them.
  QImage Grab() { return GrabWindow(c_, id_); }
  void Sync() {
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    std::free(r);
  }

 private:
  xcb_connection_t *c_ = nullptr;
  uint32_t id_ = 0;
};

// Top-level windows that are mapped (viewable) on the display now.
inline int ViewableTopLevels(const std::string &display) {
  xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
  int count = 0;
  if (!xcb_connection_has_error(c)) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
      const xcb_window_t *kids = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) ++count;
        std::free(a);
      }
      std::free(tree);
    }
  }
  xcb_disconnect(c);
  return count;
}

// A packaged player whose slides show the given 640x480 pictures one after
// the other, cut from one to the next (no blend) every 400 ms.
inline std::string MakePictureShow(const test::TempDir &dir, const std::string &name,
                                   const std::vector<std::pair<std::string, QImage>> &pictures) {
  std::string show = dir.path() + "show/";
  fs::create_directories(show);
  test::ShowDesc desc;
  desc.packaged = 1;
  desc.signature = "Vistrola 8.0";  // pixels
  for (const auto &[file, picture] : pictures) {
    if (!picture.save(QString::fromStdString(show + file))) return {};
    test::SlideDesc s;
    s.name = file;
    s.pictureWidth = 640, s.pictureHeight = 480;
    s.transition.number = 55;  // flicker-free: a plain cut
    s.transition.milliseconds = 0;
    s.additionalTime = 400;
    desc.slides.push_back(s);
  }
  if (!test::WriteShowFile(show + "VSTRFSS.bld", desc)) return {};
  const std::string player = dir.path() + name;
  if (std::system((std::string(VISTROLA_BIN_DIR) + "/vistrola-tool pack " VISTROLA_BIN_DIR
                   "/vistrola " + show + " -o " + player + " >/dev/null").c_str()) != 0)
    return {};
  return player;
}

// Two slides, plain red and plain green: any pixel of a slide is one of the two.
inline std::string MakeColourShow(const test::TempDir &dir, const std::string &name = "Colours.scr") {
  QImage red(640, 480, QImage::Format_RGB32), green(640, 480, QImage::Format_RGB32);
  red.fill(Qt::red);
  green.fill(Qt::green);
  return MakePictureShow(dir, name, {{"Red.png", red}, {"Green.png", green}});
}

// The processes running `exe` (a path as /proc/PID/exe shows it).
inline std::vector<pid_t> ProcessesOf(const std::string &exe) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (auto &e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec2;
    fs::path target = fs::read_symlink(e.path() / "exe", ec2);
    if (!ec2 && target == exe) found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

// Who runs xscreensaver and its tools, which refuse to run as root: as root an
// unprivileged user, created when missing; otherwise ourselves.
inline bool SaverUser(uid_t *uid, gid_t *gid, std::string *why) {
  if (::geteuid() != 0) {
    *uid = ::geteuid();
    *gid = ::getegid();
    return true;
  }
  const char *name = "vistrola-saver";
  if (!::getpwnam(name) &&
      std::system((std::string("useradd --system --user-group --no-create-home "
                               "--home-dir /nonexistent --shell /usr/sbin/nologin ") +
                   name + " >/dev/null 2>&1").c_str()) != 0) {
    *why = std::string("cannot create the user ") + name;
    return false;
  }
  const passwd *pw = ::getpwnam(name);
  if (!pw) {
    *why = std::string("no user ") + name;
    return false;
  }
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

// Entries of a folder whose names start with prefix.
inline std::vector<std::string> EntriesStartingWith(const std::string &folder,
                                                    const std::string &prefix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto &e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0)
      found.push_back(e.path().filename().string());
  return found;
}

}  // namespace vistrola::xtest
