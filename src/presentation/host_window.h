#pragma once
// Drawing into a window that another program owns: the window a screen-saver
// host (xscreensaver, xsecurelock) hands its saver, a window named by id, or
// the root window. Our widget is never mapped; what it paints is copied into
// the host's window over a connection of our own to the X server, so the
// host's window, its size and its lifetime are read from the server itself.
//
// UI thread only.
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

class QImage;
class QSocketNotifier;
class QWidget;
struct xcb_connection_t;

namespace vistrola {

// A connection to $DISPLAY, held while Qt makes its own: Qt's X platform ends
// the process when it cannot connect, and right after a connection closes
// the server may refuse the next one for a moment (so a probe that connected
// and closed could itself make Qt fail).
class XDisplayProbe {
 public:
  XDisplayProbe();  // a few attempts, a few milliseconds apart
  ~XDisplayProbe();
  XDisplayProbe(const XDisplayProbe &) = delete;
  XDisplayProbe &operator=(const XDisplayProbe &) = delete;
  bool Reachable() const { return c_ != nullptr; }
  // Why not, when not.
  const std::string &Why() const { return why_; }

 private:
  xcb_connection_t *c_ = nullptr;
  std::string why_;
};

class HostWindow : public QObject {
 public:
  // Connects to $DISPLAY and finds the window to draw into: `window`, or with
  // none the root window (the virtual root where a window manager has set
  // __SWM_VROOT on a child of the root). Null with a reason when there is no
  // display, no such window, or the window's pixel format is not one we write.
  static std::unique_ptr<HostWindow> Open(std::optional<unsigned long> window, std::string *why);
  ~HostWindow() override;

  unsigned long Id() const { return window_; }
  // The window's size as the server reports it now (device pixels).
  QSize Size() const { return size_; }
  // The monitor the window's centre lies on, in root coordinates, and its
  // size and DPI for reading a show (the DPI is Xft.dpi, else 96).
  QRect Monitor() const;
  ScreenInfo MonitorScreen() const;

  // Makes `widget` (a top-level not yet shown) draw into the host: it is never
  // mapped, takes the host's size and follows it, and what it paints reaches
  // the host's window. onGone runs once when the host window is destroyed or
  // the connection breaks. The widget may be deleted at any time; Detach
  // stops the copying earlier.
  void Attach(QWidget *widget, std::function<void()> onGone);
  void Detach();
  // Hides the pointer over the host's window while attached (never over the
  // root, which is the whole desktop's).
  void SetPointerHidden(bool hidden);
  // Copies what the widget painted since the last copy into the host's window
  // now (the frames of a transition, which leaves the event loop no time).
  void Flush() { Push(); }

 protected:
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  enum class Pixels { Rgb32, Rgb16 };
  HostWindow() = default;
  void FitWidget();
  void Drain();
  void Handle(const void *event);
  void SchedulePush();
  void Push();
  // Writes the part `from` of image into the host's window at `to`.
  void Put(const QImage &image, QRect from, QPoint to);
  void Gone(const std::string &reason);

  xcb_connection_t *c_ = nullptr;
  unsigned long window_ = 0;
  unsigned long root_ = 0;
  unsigned long gc_ = 0;
  unsigned long cursor_ = 0;
  uint8_t depth_ = 24;
  Pixels pixels_ = Pixels::Rgb32;
  bool swapBytes_ = false;
  QSize size_;
  QSocketNotifier *notifier_ = nullptr;
  QWidget *widget_ = nullptr;
  QMetaObject::Connection widgetGone_;
  std::function<void()> onGone_;
  QRegion dirty_;
  bool pushPending_ = false;
  bool gone_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace vistrola
