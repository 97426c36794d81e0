/*
 * Covers every screen Qt reports, except the show's screen and any screen whose bounds intersect
 * it, with a black, frameless, always-on-top window. Each window reports keys, clicks and pointer
 * movement through the shared onInput callback. The windows live as long as the MonitorCovers
 * object that owns them.
 */
#include "presentation/monitor_covers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vistrola {

namespace {

class Cover final : public QWidget {
 public:
  Cover(QScreen *screen, bool hideCursor, std::function<void()> onInput)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
        onInput_(std::move(onInput)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    if (hideCursor) setCursor(Qt::BlankCursor);
    setWindowTitle("vistrola");
    // Forces the native window to exist, so windowHandle() is non-null and can be put on the
    // screen before showing.
    winId();
    windowHandle()->setScreen(screen);
    // Without a window manager the full-screen state alone is not honoured.
    setGeometry(screen->geometry());
    showFullScreen();
  }

 protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
  void keyPressEvent(QKeyEvent *) override { onInput_(); }
  void mousePressEvent(QMouseEvent *) override { onInput_(); }
  void mouseMoveEvent(QMouseEvent *e) override {
    const QPoint pos = e->globalPosition().toPoint();
    // The first move only records the position (last_ starts at -1,-1), so a cover that appears
    // under a still pointer does not count as input.
    if (last_.x() >= 0 && pos != last_) onInput_();
    last_ = pos;
  }

 private:
  std::function<void()> onInput_;
  QPoint last_{-1, -1};
};

}  // namespace

MonitorCovers::MonitorCovers(QScreen *showScreen, bool hideCursor, std::function<void()> onInput) {
  for (QScreen *screen : QGuiApplication::screens()) {
    // A monitor that mirrors or overlaps the show's already shows the show.
    if (screen == showScreen || (showScreen && screen->geometry().intersects(showScreen->geometry())))
      continue;
    covers_.push_back(std::make_unique<Cover>(screen, hideCursor, onInput));
  }
}

MonitorCovers::~MonitorCovers() = default;

}  // namespace vistrola
