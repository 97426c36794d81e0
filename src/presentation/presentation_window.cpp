/*
 * Shows slides full-screen, in an ordinary window or inside a host's window, and turns user input
 * into sequencer commands. Exec places the window, puts the desktop picture on the canvas, starts
 * the sequencer and runs a local event loop until RunEnded quits it. During a transition,
 * PresentSlide installs an application-wide filter that holds back input and scheduled calls,
 * looking at them only for the abort rule, and replays them in order afterwards. Frames from the
 * video player are painted into the canvas at the slide's picture box.
 */
#include "presentation/presentation_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/scheduler.h"
#include "platform/trace.h"
#include "presentation/go_to_slide.h"
#include "presentation/host_window.h"
#include "presentation/show_sequencer.h"
#include "presentation/transition_runner.h"
#include "show/slide_show.h"

namespace vistrola {

namespace {
// The event types held back during a transition and replayed afterwards.
bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}
}  // namespace

PresentationWindow::PresentationWindow(WindowOptions options)
    : QWidget(nullptr), options_(std::move(options)) {
  // With no clock given, the shared default effect clock times the transitions.
  clock_ = options_.clock ? options_.clock : &DefaultEffectClock();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  if (options_.windowed) {
    setWindowTitle("vistrola");
    resize(960, 540);
  } else if (!options_.hostWindow) {
    // Never a task-bar entry; above everything while the saver runs.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  }
  canvas_ = new SlideCanvasWidget(this, clock_);

  connect(&video_, &VideoPlayer::FrameReady, this, [this](const QImage &frame) {
    QPainter p(&canvas_->Canvas());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(videoRect_, frame);
    canvas_->update(videoRect_);
  });
  connect(&video_, &VideoPlayer::Ended, this, [this] {
    // exchange clears the callback before it runs, so a second Ended, or one after StopVideo, runs
    // nothing.
    if (auto ended = std::exchange(videoEnded_, nullptr)) ended();
  });

  menu_ = new QMenu(this);
  // Each menu command hides the cursor again, since the menu showed it, and does nothing once Exec
  // has let go of the sequencer.
  auto command = [this](void (ShowSequencer::*cmd)()) {
    return [this, cmd] {
      ApplyCursorRule(false);
      if (sequencer_) (sequencer_->*cmd)();
    };
  };
  QAction *back = menu_->addAction("Back", command(&ShowSequencer::Back));
  menu_->setDefaultAction(back);
  menu_->addAction("Forward", command(&ShowSequencer::Forward));
  menu_->addAction("Go To Slide...", [this] { GoToSlide(); });
  menu_->addSeparator();
  menu_->addAction("Pause", command(&ShowSequencer::TogglePause));
  menu_->addAction("Stop", command(&ShowSequencer::Stop));
}

PresentationWindow::~PresentationWindow() {
  qApp->removeEventFilter(this);
  if (options_.hostWindow) options_.hostWindow->Detach();
}

void PresentationWindow::Place() {
  if (options_.hostWindow) {
    // Never mapped: what the window paints is copied into the host's window,
    // whose size it takes and follows. A host window that goes away ends the show.
    options_.hostWindow->Attach(this, [this] { RequestStop(); });
    options_.hostWindow->SetPointerHidden(options_.hideCursor);
    HostWindow *host = options_.hostWindow;
    // Each frame the canvas presents is copied into the host's window at once, so a transition
    // shows there frame by frame.
    canvas_->SetAfterFrame([host] { host->Flush(); });
  } else if (!options_.windowed) {
    // Without a window manager the full-screen state is not honoured: the
    // bounds are set outright.
    if (QScreen *screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  }
  // Frame pacing follows the refresh rate of the screen the window is on.
  if (QScreen *s = screen()) canvas_->Pacer().SetRefreshRate(s->refreshRate());
  FitCanvas();
}

int PresentationWindow::Exec(ShowSequencer &sequencer) {
  sequencer_ = &sequencer;
  Place();
  GrabDesktop();
  // The first slide is prepared while the window comes up.
  sequencer.Start();
  TraceMark("window-show");
  if (options_.hostWindow || options_.windowed) {
    show();
  } else {
    showFullScreen();
    activateWindow();
    raise();
    grabKeyboard();
  }
  if (TraceEnabled()) {
    stallProbe_.setTimerType(Qt::PreciseTimer);
    stallProbe_.setInterval(1);
    connect(&stallProbe_, &QTimer::timeout, this, [this] {
      const double now = clock_->Now();
      // The probe ticks every millisecond. A gap over 8 ms outside a transition is traced: ticks
      // at 100 and 115 ms trace "ui-gap 15". lastProbe_ is -1 during transitions, so their long
      // ticks are never reported.
      if (lastProbe_ >= 0 && !inTransition_ && now - lastProbe_ > 8)
        TraceMark("ui-gap", std::to_string(int(now - lastProbe_)));
      lastProbe_ = inTransition_ ? -1 : now;
    });
    stallProbe_.start();
  }
  // RunEnded may already have come during Start, in which case no loop is run.
  if (!ended_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  stallProbe_.stop();
  releaseKeyboard();
  hide();
  // Cleared because the caller's sequencer is destroyed after Exec returns, and the handlers and
  // queued calls check sequencer_.
  sequencer_ = nullptr;
  return result_;
}

namespace {
// The root window's pixels straight into the canvas, over Qt's own X
// connection: one GetImage, no intermediate pictures. False when the server's
// pixel layout is not the canvas's (then Qt's grab, which converts, is used).
bool GrabRootOverXcb(Bitmap &canvas, QPoint origin) {
  auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen || screen->root_depth != 24 || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    return false;
  // Clamps the grab to the part of the root right of and below origin. A 1920-wide canvas at x 100
  // on a 1920-wide root grabs 1820 columns.
  const int w = std::min<int>(canvas.width(), screen->width_in_pixels - origin.x());
  const int h = std::min<int>(canvas.height(), screen->height_in_pixels - origin.y());
  if (w <= 0 || h <= 0) return false;
  xcb_get_image_reply_t *reply = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(origin.x()), int16_t(origin.y()),
                       uint16_t(w), uint16_t(h), ~0u),
      nullptr);
  if (!reply) return false;
  const uint8_t *data = xcb_get_image_data(reply);
  const int length = xcb_get_image_data_length(reply);
  // A reply shorter than w*h*4 bytes is rejected, since the loop reads exactly that many bytes as
  // packed rows of w pixels.
  const bool ok = reply->depth == 24 && length >= w * h * 4;
  if (ok) {
    // 24-bit depth at 32 bits a pixel, least significant byte first: the
    // canvas's own layout once the unused byte is made opaque.
    for (int y = 0; y < h; ++y) {
      const auto *src = reinterpret_cast<const uint32_t *>(data + size_t(y) * size_t(w) * 4);
      auto *dst = reinterpret_cast<uint32_t *>(canvas.scanLine(y));
      for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xff000000u;
    }
  }
  // xcb replies are allocated with malloc and freed by the caller.
  std::free(reply);
  return ok;
}
}  // namespace

void PresentationWindow::GrabDesktop() {
  // The first transition starts from the desktop picture where the platform
  // lets us read it (not under Wayland, not inside a host's window).
  Bitmap &canvas = canvas_->Canvas();
  canvas.fill(Qt::black);
  if (!options_.grabDesktop || options_.hostWindow || options_.windowed ||
      QGuiApplication::platformName() != "xcb")
    return;
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The canvas sits inside the window with FitCanvas's margins, so the grab starts at the screen
  // origin plus the canvas offset.
  const QPoint origin = screen->geometry().topLeft() + canvas_->pos();
  if (canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32_Premultiplied ||
      canvas.format() == QImage::Format_ARGB32) {
    if (GrabRootOverXcb(canvas, origin)) return;
  }
  QPixmap desktop = screen->grabWindow(0);
  if (!desktop.isNull()) {
    QPainter p(&canvas);
    // Qt grabs the whole screen; shifting by the canvas position lines the desktop up with where
    // the canvas lies.
    p.drawImage(-canvas_->x(), -canvas_->y(), desktop.toImage());
  }
}

void PresentationWindow::RequestStop() {
  // A stop that arrives during a transition also aborts it through AbortQuery.
  if (inTransition_) keyDuringTransition_ = true;
  // Through the event queue: never in the middle of a transition.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (sequencer_) sequencer_->Stop();
      },
      Qt::QueuedConnection);
}

void PresentationWindow::FitCanvas() {
  // The canvas is not resized while a transition draws on it; PresentSlide refits once the
  // transition ends.
  if (inTransition_) {
    fitPending_ = true;
    return;
  }
  const int W = std::max(width(), 1), H = std::max(height(), 1);
  // ratio is height over width; with none set, the window's own is used and the canvas fills it.
  // For example, a 1000x500 window at 0.75 gives e=750 > 500, so e=500, d=667, placed at x 166.
  const double ratio = options_.aspectRatio > 0 ? options_.aspectRatio : double(H) / W;
  int d = W, e = int(std::lround(W * ratio));
  if (e > H) {
    e = H;
    d = int(std::lround(H / ratio));
  }
  canvas_->setGeometry((W - d) / 2, (H - e) / 2, std::max(d, 1), std::max(e, 1));
  canvas_->ResizeCanvas();
}

void PresentationWindow::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // The remembered pointer position is dropped, so the next move only records anew instead of
  // ending the show.
  LastMousePos = QPoint(-1, -1);
  FitCanvas();
}

void PresentationWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width() + 1, height() + 1), Qt::black);
}

QSize PresentationWindow::CanvasSize() const { return canvas_->size().expandedTo(QSize(1, 1)); }

Bitmap PresentationWindow::CurrentPicture() const { return canvas_->Canvas(); }

void PresentationWindow::BeginShow(const TSlideShow &) {
  TFlickerFreeTransition initial;
  initial.SetClock(clock_);
  // Puts the canvas as it stands, the grabbed desktop or black, on view with a flicker-free cut
  // over its whole rect, run only when Prepare succeeds.
  if (initial.Prepare(*canvas_, canvas_->rect())) initial.Execute();
}

void PresentationWindow::PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                                      const std::vector<uint8_t> &randomList) {
  RunTransitionOptions run;
  run.abortQuery = [this](TTransitionEffect &, bool &abort) { AbortQuery(abort); };
  run.clock = clock_;
  // The flags are set before the filter goes in, so holding back starts at once, and a key from an
  // earlier transition cannot abort this one.
  inTransition_ = true;
  keyDuringTransition_ = false;
  qApp->installEventFilter(this);
  const int before = canvas_->FramesPresented();
  RunSlideTransition(slide, transition, *canvas_, canvas_->Canvas(), randomList, run);
  if (TraceEnabled())
    TraceMark("transition", std::to_string(int(transition.TransitionNumber)) + " " +
                                std::to_string(transition.Milliseconds) + " " +
                                std::to_string(canvas_->FramesPresented() - before));
  qApp->removeEventFilter(this);
  inTransition_ = false;
  // The stall probe starts measuring afresh, so the transition's length is not reported as a gap.
  lastProbe_ = -1;
  canvas_->update();
  if (fitPending_) {
    fitPending_ = false;
    FitCanvas();
  }
  ReplayDeferredInput();
}

void PresentationWindow::ReplayDeferredInput() {
  // What arrived while frames played reaches its handlers now, in order.
  for (size_t i = 0; i < deferred_.size(); ++i)
    if (deferredTargets_[i]) QCoreApplication::postEvent(deferredTargets_[i], deferred_[i].release());
  deferred_.clear();
  deferredTargets_.clear();
}

bool PresentationWindow::eventFilter(QObject *watched, QEvent *e) {
  // While frames play only input is looked at (for the abort rule); it and
  // the timeline's own work wait for the end of the transition.
  if (!inTransition_) return false;
  const QEvent::Type t = e->type();
  // Scheduled timeline calls are held back as well, so AbortQuery's processEvents never runs
  // sequencer work in the middle of a transition.
  const bool scheduled = int(t) == ScheduledCallEventType();
  const bool closing = t == QEvent::Close && watched == this;
  if (!IsInputEvent(t) && !scheduled && !closing) return false;
  // Only a key press or a close of this window aborts; mouse input is deferred without aborting.
  if (t == QEvent::KeyPress || closing) keyDuringTransition_ = true;
  // Returning true swallows the original, so a clone is kept for reposting after the transition.
  deferred_.emplace_back(e->clone());
  deferredTargets_.emplace_back(watched);
  return true;
}

void PresentationWindow::AbortQuery(bool &abort) {
  // Each query handles events for at most 5 ms; any key that arrives meanwhile sets
  // keyDuringTransition_ through the filter.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  abort = keyDuringTransition_;
}

bool PresentationWindow::PlayVideo(const TSlide &slide, std::function<void()> onEnded) {
  videoRect_ = QRect(slide.PictureLeft, slide.PictureTop, slide.PictureWidth, slide.PictureHeight);
  // On failure the player is closed and onEnded is not kept.
  if (videoRect_.isEmpty() || !video_.Open(slide.FileName)) {
    video_.Close();
    return false;
  }
  videoEnded_ = std::move(onEnded);
  video_.Play();
  return true;
}

void PresentationWindow::StopVideo() {
  // Cleared first, so an Ended signal from here on runs nothing.
  videoEnded_ = nullptr;
  video_.Close();
}

void PresentationWindow::ApplyCursorRule(bool showCursor) {
  if (showCursor || !options_.hideCursor) {
    unsetCursor();
    canvas_->unsetCursor();
  } else {
    setCursor(Qt::BlankCursor);
    canvas_->setCursor(Qt::BlankCursor);
  }
}

void PresentationWindow::RunEnded(int closeResult) {
  result_ = closeResult;
  ended_ = true;
  if (loop_) loop_->quit();
}

void PresentationWindow::HandleKey(int key) {
  if (!sequencer_) return;
  // In a screen-saver run without its own window, any key ends the show.
  if (options_.screenSaver && !options_.windowed) {
    sequencer_->Stop();
    return;
  }
  // A window of its own: Escape ends the show, the others move within it.
  switch (key) {
    case Qt::Key_Escape:
      sequencer_->Stop();
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
      sequencer_->Forward();
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
      sequencer_->Back();
      break;
    case Qt::Key_P:
      sequencer_->TogglePause();
      break;
    default:
      break;
  }
}

void PresentationWindow::keyPressEvent(QKeyEvent *e) {
  // Inside a host's window, keys do nothing here.
  if (options_.hostWindow) return;
  HandleKey(e->key());
}

void PresentationWindow::mouseMoveEvent(QMouseEvent *e) {
  if (options_.hostWindow || options_.windowed || !sequencer_) return;
  const QPoint pos = e->position().toPoint();
  // The first move after start or a resize only records the position, so a window appearing under
  // the pointer does not end the show; any later movement stops it.
  if (LastMousePos.x() < 0) {
    LastMousePos = pos;
    return;
  }
  if (pos != LastMousePos) {
    LastMousePos = pos;
    sequencer_->Stop();
  }
}

void PresentationWindow::mousePressEvent(QMouseEvent *e) {
  if (options_.hostWindow || !sequencer_) return;
  if (e->button() == Qt::LeftButton) {
    // In a window of its own, a left click does nothing.
    if (!options_.windowed) sequencer_->Stop();
  } else if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton) {
    OpenPopupMenu();
  }
}

void PresentationWindow::OpenPopupMenu() {
  ApplyCursorRule(true);
  // The sequencer is suspended while the menu's modal loop runs and resumed afterwards only if it
  // still exists.
  sequencer_->SuspendForMenu();
  const QRect c = canvas_->geometry();
  const QPoint centre = mapToGlobal(QPoint(c.left() + c.width() / 2, c.top() + c.height() / 2));
  QCursor::setPos(centre - QPoint(2, 2));
  // The menu's own loop runs here; its items act on return.
  menu_->exec(centre);
  if (sequencer_) sequencer_->ResumeAfterMenu();
}

void PresentationWindow::GoToSlide() {
  if (!sequencer_ || !sequencer_->CurrentShow()) return;
  const TSlideShow &show = *sequencer_->CurrentShow();
  // BeginGoTo gives the slide to preselect. EndGoTo always follows, with nullopt when nothing was
  // picked.
  const int preselected = sequencer_->BeginGoTo();
  int chosen = preselected;
  // The dialog lets go of the show's keyboard grab while it is open.
  const bool picked =
      ChooseSlide ? ChooseSlide(show, preselected, &chosen) : RunGoToSlideDialog(this, show, preselected, &chosen);
  if (sequencer_) sequencer_->EndGoTo(picked ? std::optional<int>(chosen) : std::nullopt);
}

void PresentationWindow::closeEvent(QCloseEvent *e) {
  if (!ended_) {
    // A close request from outside counts as Escape; the show ends its own way.
    e->ignore();
    if (sequencer_) sequencer_->Stop();
    return;
  }
  e->accept();
}

}  // namespace vistrola
