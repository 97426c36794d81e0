// The Go To Slide dialog: its layout and tiles on the offscreen platform, and
// on a real X server (Xvfb, started here) with a full-screen window holding
// the keyboard, as the running show does: it appears on top, looks as drawn,
// and real key presses choose a slide.
#include "presentation/go_to_slide.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "gfx/hatch.h"
#include "platform/messages.h"
#include "show/slide.h"
#include "show/slide_show.h"
#include "show/thumbnail_list.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;

// Eight slides: a picture with a thumbnail, a long name, a blank slide on a
// green background, a spacer, one with both sounds, and more to scroll to.
struct DemoShow {
  DemoShow() : thumbs(60, 60), show(ScreenInfo{640, 480, 96}, messages, &thumbs) {
    auto add = [&](const char *name) -> TSlide & {
      auto s = std::make_unique<TSlide>(&show);
      if (*name) s->FileName = std::string("c:\\show\\") + name;
      TSlide &ref = *s;
      show.AddSlide(std::move(s), show.SlideCount());
      return ref;
    };
    Bitmap red(60, 40, kBitmapFormat);
    red.fill(0xffd02020u);
    add("sunrise.jpg").ThumbnailIndex = int16_t(thumbs.Add(red));
    add("a_really_long_picture_file_name_for_a_tile.jpg");
    TSlide &blank = add("");
    blank.Background.Color = 0x0000c000;  // 0x00BBGGRR: green
    add("").Spacer = 1;
    TSlide &sounds = add("waves.png");
    sounds.ForeSound.Play_Sound = 1;
    sounds.BackSound.Play_Sound = 1;
    for (const char *n : {"six.png", "seven.png", "eight.png", "nine.png", "ten.png"}) add(n);
  }
  RecordingMessageSink messages;
  ThumbnailList thumbs;
  TSlideShow show;
};

void Key(QWidget *w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

TEST(GoToSlideTest, LayoutFollowsTheThumbnailSizeAndTheFont) {
  DemoShow d;
  GoToSlideDialog dialog(d.show, 2);
  dialog.show();
  QFont arial("Arial");
  arial.setPixelSize(11);
  const int h = QFontMetrics(arial).height();
  EXPECT_EQ(dialog.ItemHeight(), 60 + 2 * h + 26);
  const QRect list = dialog.List()->geometry();
  EXPECT_EQ(list.left(), 10);
  EXPECT_EQ(list.width(), dialog.width() - 12);
  EXPECT_EQ(dialog.GoButton()->y(), list.bottom() + 1 + 8);
  EXPECT_EQ(dialog.CancelButton()->y(), dialog.GoButton()->y());
  EXPECT_EQ(dialog.height(), dialog.GoButton()->geometry().bottom() + 1 + 6);
  // One row, as many whole cells of at least 76 pixels as fit: 580 / 76 = 7.
  EXPECT_EQ(dialog.CellWidth(), (580 - 2 * dialog.List()->frameWidth()) / 7);
  EXPECT_EQ(dialog.List()->visualRect(dialog.List()->model()->index(1, 0)).topLeft(),
            QPoint(dialog.CellWidth(), 0));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.windowTitle(), "Go To Slide...");
  EXPECT_TRUE(dialog.GoButton()->isDefault());
}

TEST(GoToSlideTest, KeysMoveTheChoiceAndGoReturnsIt) {
  DemoShow d;
  {
    GoToSlideDialog dialog(d.show, 3);
    dialog.show();
    dialog.GoButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedIndex(), 3);  // nothing moved: the preselection
  }
  {
    GoToSlideDialog dialog(d.show, 3);
    dialog.show();
    Key(dialog.List(), Qt::Key_Right);
    Key(dialog.List(), Qt::Key_Right);
    Key(dialog.List(), Qt::Key_Left);
    Key(dialog.List(), Qt::Key_End);
    Key(dialog.List(), Qt::Key_Left);
    Key(dialog.List(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedIndex(), 8);
  }
  {
    GoToSlideDialog dialog(d.show, 3);
    dialog.show();
    Key(dialog.List(), Qt::Key_Right);
    Key(dialog.List(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.SelectedIndex(), 3);
  }
}

TEST(GoToSlideTest, TilesShowThumbnailBackgroundHatchAndSelection) {
  DemoShow d;
  GoToSlideDialog dialog(d.show, 2);
  dialog.show();
  QListView *list = dialog.List();
  const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  auto tile = [&](int i) { return list->visualRect(list->model()->index(i, 0)); };
  auto thumbBox = [&](int i, int w, int hgt) {
    const QRect r = tile(i);
    return QRect(r.left() + (r.width() - w) / 2, r.top() + (60 - hgt + 10) / 2, w, hgt);
  };
  // The thumbnail, centred in its box.
  const QRect t0 = thumbBox(0, 60, 60);
  EXPECT_EQ(shot.pixel(t0.center()) & 0xffffff, 0xd02020u);
  // "(blank)": the slide's own background.
  const QRect t2 = thumbBox(2, 60, 60);
  EXPECT_EQ(shot.pixel(t2.center()) & 0xffffff, 0x00c000u);
  // "(spacer)": black backward-diagonal hatch on white.
  const QRect t3 = thumbBox(3, 60, 60);
  int hatch = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool line = HatchRow(HatchStyle::BDiagonal, y) & (0x80 >> (x & 7));
      hatch += (shot.pixel(t3.left() + x, t3.top() + y) & 0xffffff) == (line ? 0u : 0xffffffu);
    }
  EXPECT_EQ(hatch, 60 * 60);
  // The selected tile's bevel is lit in the highlight colour, the others are not.
  const QRgb lit = shot.pixel(tile(2).left() + 1, tile(2).top() + 1), unlit = shot.pixel(tile(1).left() + 1, tile(1).top() + 1);
  EXPECT_NE(lit, unlit);
  // The labels stay inside their cells (a long name is shortened).
  for (int i = 0; i < 5; ++i) {
    const QRect r = tile(i);
    for (int y = r.top() + 66; y < r.bottom() - 6; ++y) {
      EXPECT_EQ(shot.pixel(r.left() + 3, y), shot.pixel(r.left() + 4, y)) << i;
    }
  }
}

// The dialog on a real X server, in a child process of this test program.
bool Have(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string &cmd) {
  std::string out;
  if (FILE *p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Ends a process this test started, on every way out of the test.
struct Reaper {
  pid_t pid = -1;
  ~Reaper() { Kill(SIGTERM); }
  void Kill(int sig) {
    if (pid <= 0) return;
    ::kill(pid, sig);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

TEST(GoToSlideXvfbTest, DialogChild) {
  const char *out = std::getenv("VISTROLA_GOTO_CHILD_OUT");
  if (!out) GTEST_SKIP() << "runs only as the child of DialogOnARealServer";
  DemoShow d;
  // The running show: full screen, holding the keyboard.
  QWidget showWindow;
  QPalette black = showWindow.palette();
  black.setColor(QPalette::Window, Qt::black);
  showWindow.setPalette(black);
  showWindow.setAutoFillBackground(true);
  showWindow.showFullScreen();
  showWindow.grabKeyboard();
  QApplication::processEvents();
  int chosen = -1;
  QTimer::singleShot(200, [&] {
    // What the dialog itself draws, to compare with the screen.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *g = qobject_cast<QDialog *>(w); g && g->isVisible())
        g->grab().save(QString::fromUtf8(out) + ".png");
    QFile ready(QString::fromUtf8(out) + ".ready");
    ready.open(QIODevice::WriteOnly);
  });
  const bool go = RunGoToSlideDialog(&showWindow, d.show, 1, &chosen);
  const bool grabbedAgain = QWidget::keyboardGrabber() == &showWindow;
  QFile f(QString::fromUtf8(out));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::number(go) + " " + QByteArray::number(chosen) + " " + QByteArray::number(grabbedAgain));
}

TEST(GoToSlideXvfbTest, DialogOnARealServer) {
  if (!Have("Xvfb") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "Xvfb, xdotool or import missing";
  test::TempDir temp;
  const std::string display = ":" + std::to_string(100 + (::getpid() + 400) % 800);
  Reaper xvfb;
  xvfb.pid = ::fork();
  if (xvfb.pid == 0) {
    ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", (char *)nullptr);
    ::_exit(127);
  }
  const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
  for (int i = 0; i < 250 && !fs::exists(socket); ++i) ::usleep(20000);
  ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";
  const std::string out = temp.path() + "child";
  Reaper child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("VISTROLA_GOTO_CHILD_OUT", out.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
    ::execl("/proc/self/exe", "presentation_tests", "--gtest_filter=GoToSlideXvfbTest.DialogChild", (char *)nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !fs::exists(out + ".ready"); ++i) ::usleep(20000);
  const std::string x = "DISPLAY=" + display + " ";
  const std::string id = Output(x + "xdotool search --name 'Go To Slide' 2>/dev/null | head -1");
  const std::string geometry = Output(x + "xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
  int wx = -1, wy = -1;
  std::sscanf(geometry.c_str() + std::min(geometry.find("X="), geometry.size()), "X=%d", &wx);
  std::sscanf(geometry.c_str() + std::min(geometry.find("Y="), geometry.size()), "Y=%d", &wy);
  const std::string png = Output(x + "import -window root png:- 2>/dev/null");
  const QImage screen = QImage::fromData(QByteArray(png.data(), int(png.size())), "PNG").convertToFormat(QImage::Format_RGB32);
  const QImage drawn = QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
  // Keys go to the dialog although the show holds the keyboard.
  std::system((x + "xdotool key Right Right Return").c_str());
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 500 && !exited; ++i) {
    exited = ::waitpid(child.pid, &status, WNOHANG) == child.pid;
    if (!exited) ::usleep(20000);
  }
  if (exited) child.pid = -1;
  else child.Kill(SIGKILL);
  xvfb.Kill(SIGTERM);
  ASSERT_TRUE(exited) << "the dialog did not close on Return";
  if (!screen.isNull()) screen.save(QString(VISTROLA_BIN_DIR) + "/go_to_slide_xvfb.png");

  std::string result;
  {
    QFile f(QString::fromStdString(out));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    result = f.readAll().toStdString();
  }
  EXPECT_EQ(result, "1 3 1");  // Go, two to the right of slide 1, the show's grab back
  ASSERT_FALSE(id.empty()) << "no window titled Go To Slide";
  ASSERT_FALSE(screen.isNull());
  ASSERT_FALSE(drawn.isNull());
  ASSERT_GE(wx, 0);
  // On screen, above the full-screen window, exactly as drawn.
  int same = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int xx = 0; xx < drawn.width(); ++xx)
      same += screen.pixel(wx + xx, wy + y) == drawn.pixel(xx, y);
  EXPECT_GT(same, drawn.width() * drawn.height() * 99 / 100);
}

}  // namespace
}  // namespace vistrola
