/*
 * Runs slide shows in a full-screen, windowed or hosted widget. Exec shows the window and spins a
 * local event loop; showEvent fits the canvas and posts kStartShowEvent, and StartShow loads and
 * composes the first slide. ShowNextSlide plays the prepared slide through DisplaySlide, advances
 * NextIndex to the next active slide, starts loading its files and arms either SlideTimer or a
 * sound notice, and SlideTimerTimer counts RemainingTime down and calls ShowNextSlide again. Input
 * goes through HandleKeyPress, which sets Stopping, and the timer path then closes the window.
 * While a transition plays, an event filter holds back input and the form's own posted events and
 * replays them afterwards.
 */
#include "presentation/slide_prep_form.h"

#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>

#include "media/picture_loading.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "presentation/go_to_slide.h"
#include "presentation/host_window.h"
#include "show/compose.h"
#include "show/compose_prepare.h"
#include "show/rendered_image.h"
#include "show/slide_show.h"
#include "transitions/transition_runner.h"

namespace vistrola {

namespace {
// This is the longest single timer interval; longer times run in slices, so 150000 ms fires at
// 60000, 60000 and 30000.
constexpr int kMaxTimerSlice = 60000;

// These are the event types eventFilter holds back while a transition plays.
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

// Because this is false, VerifyPassword always succeeds.
bool ScreenSaverPasswordRequired() { return false; }

TSlidePrepForm::TSlidePrepForm(std::vector<TSlideShow *> shows, int startIndex,
                               PresentationOptions options)
    : QWidget(nullptr), shows_(std::move(shows)), options_(std::move(options)) {
  // Missing options fall back to the built-in null sounds and the default clocks, so these
  // pointers are never null.
  sounds_ = options_.sounds ? options_.sounds : &nullSounds_;
  clock_ = options_.clock ? options_.clock : &DefaultEffectClock();
  dateClock_ = options_.dateClock ? options_.dateClock : &DefaultClock();
  StartIndex = ResultIndex = startIndex;
  RepeatShow = options_.repeatShow;
  HideCursor = options_.hideCursor;
  // Only the front show plays now; closeEvent moves on to the next one.
  show_ = shows_.empty() ? nullptr : shows_.front();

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

  SlideCanvas = new TSlideCanvas(this);
  // The timer repeats, but SlideTimerTimer stops it on each tick and restarts it with a new
  // interval where one is needed.
  SlideTimer.setSingleShot(false);
  connect(&SlideTimer, &QTimer::timeout, this, [this] { SlideTimerTimer(); });

  // Each video frame is scaled into videoRect_ on the canvas, and only that area is repainted.
  connect(&Animate1, &VideoPlayer::FrameReady, this, [this](const QImage &frame) {
    QPainter p(&SlideCanvas->Canvas());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(videoRect_, frame);
    SlideCanvas->update(videoRect_);
  });
  connect(&Animate1, &VideoPlayer::Ended, this, [this] { VideoEnded(); });

  PopupMenu1 = new QMenu(this);
  // Each menu item hides the pointer again and then goes the same way as a key press.
  QAction *back = PopupMenu1->addAction("Back", [this] {
    ApplyCursorRule(false);
    HandleKeyPress(Qt::Key_Backspace);
  });
  PopupMenu1->setDefaultAction(back);
  PopupMenu1->addAction("Forward", [this] {
    ApplyCursorRule(false);
    HandleKeyPress(Qt::Key_Right);
  });
  PopupMenu1->addAction("Go To Slide...", [this] { GoToSlide(); });
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("Pause", [this] {
    ApplyCursorRule(false);
    HandleKeyPress(Qt::Key_P);
  });
  PopupMenu1->addAction("Stop", [this] {
    ApplyCursorRule(false);
    HandleKeyPress(Qt::Key_Escape);
  });
  ResetShowState();
}

TSlidePrepForm::~TSlidePrepForm() {
  // The load thread is waited for so it does not outlive the form.
  if (loadThread_) loadThread_->Wait();
  qApp->removeEventFilter(this);
  if (options_.hostWindow) options_.hostWindow->Detach();
}

void TSlidePrepForm::ResetShowState() {
  // This clears per-show state; the constructor calls it, and so does closeEvent before the next
  // show starts.
  transitionRegion_.reset();
  Stopping = false;
  preparedSlide_.reset();
  loadThread_.reset();
  pictureStream_.clear();
}

// Clock milliseconds are truncated to int.
int TSlidePrepForm::Ticks() const { return int(int64_t(clock_->Now())); }

int TSlidePrepForm::Exec() {
  if (options_.hostWindow) {
    // Never mapped: what the window paints is copied into the host's window,
    // whose size it takes and follows. A host window that goes away ends the show.
    options_.hostWindow->Attach(this, [this] { RequestStop(); });
    options_.hostWindow->SetPointerHidden(HideCursor);
    show();
  } else if (options_.windowed) {
    show();
  } else {
    // Without a window manager the full-screen state is not honoured: the
    // bounds are set outright.
    if (QScreen *screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    showFullScreen();
    activateWindow();
    raise();
    grabKeyboard();
  }
  // The loop returns once closeEvent quits it; CloseResult is then the run's result.
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  releaseKeyboard();
  hide();
  return CloseResult;
}

void TSlidePrepForm::RequestStop() {
  // During a transition, a stop request also makes the next AbortQuery abort the effect.
  if (inTransition_) keyDuringTransition_ = true;
  // Posting the request means the Escape is handled from the event loop rather than inside the
  // caller.
  QCoreApplication::postEvent(this, new QEvent(kCloseRequestEvent));
}

bool TSlidePrepForm::event(QEvent *e) {
  if (e->type() == kStartShowEvent) {
    StartShow();
    return true;
  }
  if (e->type() == kShowNextSlideEvent) {
    ShowNextSlide();
    return true;
  }
  if (e->type() == kCloseRequestEvent) {
    HandleKeyPress(Qt::Key_Escape);
    return true;
  }
  return QWidget::event(e);
}

void TSlidePrepForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // The run starts once; later show events do not restart it.
  if (started_) return;
  started_ = true;
  FitCanvas();
  // The first transition starts from the desktop picture where the platform
  // lets us read it (not under Wayland, not inside a host's window).
  Bitmap &canvas = SlideCanvas->Canvas();
  canvas.fill(Qt::black);
  if (options_.grabDesktop && !options_.hostWindow && !options_.windowed &&
      QGuiApplication::platformName() == "xcb") {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
      QPixmap desktop = screen->grabWindow(0);
      if (!desktop.isNull()) {
        QPainter p(&canvas);
        // The offset by the canvas position lines the grabbed desktop up with the screen.
        p.drawImage(-SlideCanvas->x(), -SlideCanvas->y(), desktop.toImage());
      }
    }
  }
  SlideCanvas->update();
  // Posting the start lets the window appear before the first slide is composed.
  QCoreApplication::postEvent(this, new QEvent(kStartShowEvent));
}

// The canvas is sized to the largest centred rectangle whose height to width matches AspectRatio:
// 1920x1080 at 0.75 gives e=1440, which is more than 1080, so e=1080 and d=1440, placed at x 240.
void TSlidePrepForm::FitCanvas() {
  const int W = std::max(width(), 1), H = std::max(height(), 1);
  // Without a ratio, the widget's own ratio is used, so the canvas fills the widget.
  const double ratio = show_ && show_->AspectRatio > 0 ? show_->AspectRatio : double(H) / W;
  int d = W, e = int(std::lround(W * ratio));
  if (e > H) {
    e = H;
    d = int(std::lround(H / ratio));
  }
  SlideCanvas->setGeometry((W - d) / 2, (H - e) / 2, std::max(d, 1), std::max(e, 1));
  SlideCanvas->ResizeCanvas();
}

void TSlidePrepForm::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // After a resize, the next mouse move only records the pointer position instead of counting as
  // movement that stops the show.
  LastMousePos = QPoint(-1, -1);
  FitCanvas();
}

void TSlidePrepForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The black fill paints the bars around the canvas; the +1 covers the edge pixels.
  p.fillRect(QRect(0, 0, width() + 1, height() + 1), Qt::black);
}

void TSlidePrepForm::StartShow() {
  TraceMark("start-show");
  {
    TFlickerFreeTransition initial;
    initial.SetClock(clock_);
    // The initial flicker-free transition puts the canvas, black or the desktop, on screen before
    // the first slide.
    if (initial.Prepare(*SlideCanvas, SlideCanvas->rect())) initial.Execute();
  }
  NextIndex = StartIndex;
  ResultIndex = StartIndex;
  // Without a show, nothing starts and only input ends the run.
  if (!show_) return;
  show_->SetPlaying(true);
  if (show_->SlideCount() == 0) {
    // Nothing to show: the screen stays as it is until input ends the run.
    ApplyCursorRule(show_->KeepCursorVisible);
    return;
  }
  // An out-of-range start index is clamped into the slide range.
  NextIndex = std::clamp(NextIndex, 0, show_->SlideCount() - 1);
  // PrepareNextSlide waits for this load, so the first slide is composed here, synchronously.
  StartLoadThread();
  PrepareNextSlide();
  // Sounds start where earlier slides would have left them.
  sounds_->ResumeSoundsAt(NextIndex);
  ApplyCursorRule(show_->KeepCursorVisible);
  QCoreApplication::postEvent(this, new QEvent(kShowNextSlideEvent));
}

void TSlidePrepForm::StartLoadThread() {
  if (loadThread_) {
    // Any earlier load is finished before it is discarded.
    loadThread_->Wait();
    loadThread_.reset();
  }
  pictureStream_.clear();
  // Out of range, no thread starts and pictureStream_ stays empty.
  if (!show_ || NextIndex < 0 || NextIndex >= show_->SlideCount()) return;
  TSlide copy(show_);
  // The copy resolves the style sheet, so SlideFilesOf sees the files the slide actually shows.
  copy.ApplyStyleSheet(*show_->SlideAt(NextIndex), show_->StyleSheet, false);
  loadThread_ = std::make_unique<TImageLoadThread>(SlideFilesOf(copy), options_.fetch);
}

void TSlidePrepForm::PrepareNextSlide() {
  if (!show_ || NextIndex < 0 || NextIndex >= show_->SlideCount()) return;
  preparedSlide_ = std::make_unique<TSlide>(show_);
  preparedSlide_->ApplyStyleSheet(*show_->SlideAt(NextIndex), show_->StyleSheet, false);
  // Composing starts from what the canvas shows now (an overlay keeps it).
  canvasBitmap_ = SlideCanvas->Canvas().copy();
  if (loadThread_) {
    // A non-zero result adds a missing-picture caption sized to the canvas width.
    int result = loadThread_->Wait();
    pictureStream_ = loadThread_->TakeOutput();
    if (result != 0) AddMissingPictureCaption(*preparedSlide_, canvasBitmap_.width());
  }
  loadThread_.reset();
  transitionRegion_ = std::make_unique<QRegion>();
  QBuffer stream(&pictureStream_);
  stream.open(QIODevice::ReadOnly);
  try {
    // Compose gets no stream when nothing was loaded.
    Compose(*preparedSlide_, show_->ScreenSize, canvasBitmap_, kComposeAll, transitionRegion_.get(),
            pictureStream_.isEmpty() ? nullptr : &stream, show_, dateClock_);
  } catch (const std::exception &) {
    // A damaged texture must not end the show: the slide shows what was drawn.
  }
  // This runs after composing, because composing reads the extracted files.
  DeleteExtractedPictures();
  TraceMark("composed", std::to_string(NextIndex));
}

void TSlidePrepForm::DeleteExtractedPictures() {
  // Deletion happens only when a fetch callback and an extraction folder are both set.
  if (!options_.fetch || options_.extractionFolder.empty()) return;
  std::string dir = options_.extractionFolder;
  if (dir.back() != '/') dir += '/';
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> doomed;
  // Names are gathered first and unlinked after closedir, and video files are kept.
  while (dirent *e = ::readdir(d)) {
    int index = -1;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (RecognisePictureExtension(ExtensionPart(name), &index) && index != kVideoExtensionIndex)
      doomed.push_back(dir + name);
  }
  ::closedir(d);
  for (const std::string &f : doomed) ::unlink(f.c_str());
}

void TSlidePrepForm::StartVideo(const TSlide &slide) {
  videoRect_ = QRect(slide.PictureLeft, slide.PictureTop, slide.PictureWidth, slide.PictureHeight);
  // A failed open or an empty picture box goes straight to VideoEnded.
  if (!Animate1.Open(slide.FileName) || videoRect_.isEmpty()) {
    // A video that cannot play must not hold the show: its time runs as if it had ended.
    Animate1.Close();
    VideoEnded();
    return;
  }
  Animate1.Play();
}

void TSlidePrepForm::VideoEnded() {
  Animate1.Close();
  // After the video, the slide's Additional_Time, at least 1 ms, runs on the timer; on that tick
  // the interval is subtracted from RemainingTime.
  int time = 1;
  if (show_ && ShownIndex >= 0 && ShownIndex < show_->SlideCount())
    time = std::max(1, int(show_->SlideAt(ShownIndex)->Additional_Time));
  SlideTimer.setInterval(time);
  SlideTimer.start();
}

void TSlidePrepForm::ShowNextSlide() {
  const int t0 = Ticks();
  // While stopping, sounds are released and the tick takes the close path.
  if (Stopping) {
    sounds_->ReleaseSounds();
    StopTimerAndTick();
    return;
  }
  RemainingTime = 0;
  std::unique_ptr<TSlide> slide = std::move(preparedSlide_);
  // With no slide prepared, for example past the end without RepeatShow, nothing changes and the
  // last slide stays until input.
  if (!slide) return;
  // A screen saver never waits for a key.
  if (slide->Duration == sdEnterPressed) {
    // A key-wait slide becomes 5 s on a timer.
    slide->Duration = sdTimeElapsed;
    slide->Additional_Time = 5000;
  }
  const bool timerOn = DisplaySlide(*slide);
  ShownIndex = NextIndex;
  History.push_back(ShownIndex);
  TraceMark("slide-shown", std::to_string(ShownIndex));

  const int count = show_->SlideCount();
  // Advances to the next slide whose schedule is active now; at the end, RepeatShow wraps to 0
  // without checking slide 0, and otherwise NextIndex is left equal to count.
  for (;;) {
    ++NextIndex;
    if (NextIndex >= count) {
      if (RepeatShow) NextIndex = 0;
      break;
    }
    if (show_->SlideAt(NextIndex)->Schedule.IsActiveNow(dateClock_->Now())) break;
  }
  // Input during the transition sends the show straight to the close path.
  if (Stopping) {
    SlideTimerTimer();
    return;
  }
  if (NextIndex < count) StartLoadThread();

  switch (slide->Duration) {
    case sdTimeElapsed:
      // Time already spent, mostly the transition, counts against the slide: 5000 minus 1200 ms
      // leaves 3800.
      RemainingTime = slide->Additional_Time - (Ticks() - t0);
      break;
    case sdForeSoundEnded:
    case sdBackSoundEnded: {
      int kind = slide->Duration == sdForeSoundEnded ? 0 : 1;
      // The end notice ticks the timer at once; without a sound, DisplaySlide armed the timer with
      // RemainingTime 0, so the next slide follows after 1 ms.
      if (sounds_->HasSound(kind)) sounds_->NotifyEnd(kind, [this] { StopTimerAndTick(); });
      break;
    }
    case sdForeSoundSync:
    case sdBackSoundSync: {
      int kind = slide->Duration == sdForeSoundSync ? 0 : 1;
      if (sounds_->HasSound(kind))
        sounds_->NotifySync(kind, slide->Additional_Time, [this] { StopTimerAndTick(); });
      else
        RemainingTime = 1500;
      break;
    }
    default:
      break;
  }
  // The interval is kept between 1 ms and one slice.
  SlideTimer.setInterval(RemainingTime < 1 ? 1 : std::min(RemainingTime, kMaxTimerSlice));
  if (timerOn) SlideTimer.start();
  else SlideTimer.stop();

  if (IsVideo(*slide) && slide->Displayable()) {
    // For a video, the next slide is prepared before playback starts, because preparing blocks on
    // the load.
    if (!Stopping && NextIndex < count) PrepareNextSlide();
    StartVideo(*slide);
  }
  // Other slides compose the next one now, on this thread, while the current one is shown.
  if (!Stopping && !preparedSlide_ && NextIndex < count) PrepareNextSlide();
  if (AfterSlideShown) AfterSlideShown(*this);
}

bool TSlidePrepForm::DisplaySlide(TSlide &slide) {
  // When the slide uses the style sheet's transition, that descriptor is the one that runs.
  TTransition &descriptor = (slide.Style_Sheet_Options & ssTransition)
                                ? show_->StyleSheet.Transition
                                : slide.Transition;
  if (slide.Displayable()) {
    const TTransitionType type = descriptor.TransitionType();
    // A flicker-free transition counts as taking no time.
    TransitionTime = type == TTransitionType::ttFlickerFree ? 0 : descriptor.Milliseconds;
    Bitmap picture;
    // A pan travels across the whole (wider) picture; the others show it at
    // the control's size. QImage shares the pixels; nothing is copied here.
    if (type == TTransitionType::ttPan || canvasBitmap_.size() == SlideCanvas->size()) {
      picture = canvasBitmap_;
    } else {
      picture = canvasBitmap_.scaled(SlideCanvas->size(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
    }
    // The region is lent to the effect only for this run, because it is freed right after.
    descriptor.Region = transitionRegion_.get();
    RunTransitionOptions run;
    run.abortQuery = [this](TTransitionEffect &, bool &abort) { AbortQuery(abort); };
    run.randomList = show_->StyleSheet.RandomTransitions;
    run.clock = clock_;
    inTransition_ = true;
    keyDuringTransition_ = false;
    // The filter is installed application-wide only while frames play.
    qApp->installEventFilter(this);
    const int presentedBefore = SlideCanvas->FramesPresented();
    // This blocks while the effect plays, calling abortQuery between frames.
    RunTransition(descriptor, picture, *SlideCanvas, SlideCanvas->Canvas(), &slide, run);
    if (TraceEnabled())
      TraceMark("transition", std::to_string(int(descriptor.TransitionNumber)) + " " +
                                  std::to_string(descriptor.Milliseconds) + " " +
                                  std::to_string(SlideCanvas->FramesPresented() - presentedBefore));
    qApp->removeEventFilter(this);
    inTransition_ = false;
    descriptor.Region = nullptr;
    transitionRegion_.reset();
    SlideCanvas->update();
    // Input that arrived while frames played reaches its handlers now.
    for (size_t i = 0; i < deferred_.size(); ++i)
      if (deferredTargets_[i]) QCoreApplication::postEvent(deferredTargets_[i], deferred_[i].release());
    // Each held event was a clone, so the queued copy now belongs to Qt.
    deferred_.clear();
    deferredTargets_.clear();
  } else {
    TransitionTime = 0;
  }
  // A stop during the transition skips sounds and the timer.
  if (Stopping) return false;
  const bool isVideo = IsVideo(slide) && slide.Displayable();
  // A video slide that waits on a sound is turned into a 3 s timed slide.
  if (isVideo && slide.Duration >= sdForeSoundEnded && slide.Duration <= sdBackSoundSync) {
    slide.Duration = sdTimeElapsed;
    slide.Additional_Time = 3000;
  }
  sounds_->DisplaySounds(slide);
  // A video arms no timer; VideoEnded arms it.
  if (isVideo) return false;
  switch (slide.Duration) {
    case sdTimeElapsed:
      return true;
    case sdForeSoundEnded:
    case sdForeSoundSync:
      // A sound-waiting slide runs the timer only when that sound is missing; otherwise the sound
      // notice ends the slide.
      return !sounds_->HasSound(0);
    case sdBackSoundEnded:
    case sdBackSoundSync:
      return !sounds_->HasSound(1);
    default:
      return false;
  }
}

bool TSlidePrepForm::eventFilter(QObject *watched, QEvent *e) {
  // While frames play the loop is not ours: the abort query lets events
  // through briefly, and input and our own posted messages wait for the end.
  if (!inTransition_) return false;
  const QEvent::Type t = e->type();
  const bool ours = t == kStartShowEvent || t == kShowNextSlideEvent || t == kCloseRequestEvent;
  if (!IsInputEvent(t) && !ours) return false;
  // A key press or a close request makes the effect abort at its next query.
  if (t == QEvent::KeyPress || t == kCloseRequestEvent) keyDuringTransition_ = true;
  // A clone is kept and the original is swallowed.
  deferred_.emplace_back(e->clone());
  deferredTargets_.emplace_back(watched);
  return true;
}

void TSlidePrepForm::AbortQuery(bool &abort) {
  // Events are processed for up to 5 ms, so painting and timers keep running while the filter
  // catches input.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  abort = keyDuringTransition_;
}

void TSlidePrepForm::SlideTimerTimer() {
  SlideTimer.stop();
  Animate1.Close();
  if (Stopping) {
    // The window closes only once, and queued, so close is not called inside a timer or handler.
    if (!closing_) {
      closing_ = true;
      QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
    return;
  }
  // Counts down by the slice just waited: 150000 becomes 90000, then 30000, then the next slide.
  RemainingTime -= SlideTimer.interval();
  if (RemainingTime > 0) {
    SlideTimer.setInterval(std::min(RemainingTime, kMaxTimerSlice));
    SlideTimer.start();
  } else {
    ShowNextSlide();
  }
}

void TSlidePrepForm::StopTimerAndTick() {
  SlideTimer.stop();
  RemainingTime = 0;
  // With RemainingTime at 0, this tick shows the next slide, or takes the close path when
  // stopping.
  SlideTimerTimer();
}

void TSlidePrepForm::ApplyCursorRule(bool showCursor) {
  if (showCursor || !HideCursor) {
    unsetCursor();
    SlideCanvas->unsetCursor();
  } else {
    setCursor(Qt::BlankCursor);
    SlideCanvas->setCursor(Qt::BlankCursor);
  }
}

bool TSlidePrepForm::VerifyPassword() {
  // Being static, a verification holds for the rest of the process.
  static bool passwordVerified = false;
  if (passwordVerified) return true;
  passwordVerified = !ScreenSaverPasswordRequired();
  return passwordVerified;
}

void TSlidePrepForm::HandleKeyPress(int key) {
  // Inside another program's window the host owns input; in a window of our
  // own only Escape ends the show.
  if (options_.windowed && key != Qt::Key_Escape) return;
  if (!VerifyPassword()) return;
  Stopping = true;
  // ResultIndex becomes the slide last shown; CloseResult 2 makes closeEvent end every show.
  ResultIndex = ShownIndex;
  CloseResult = 2;
  StopTimerAndTick();
}

void TSlidePrepForm::keyPressEvent(QKeyEvent *e) {
  // Inside a host's window, the host owns the keys.
  if (options_.hostWindow) return;
  HandleKeyPress(e->key());
}

void TSlidePrepForm::mouseMoveEvent(QMouseEvent *e) {
  if (options_.hostWindow || options_.windowed) return;
  const QPoint pos = e->position().toPoint();
  // The first move only records the position.
  if (LastMousePos.x() < 0) {
    LastMousePos = pos;
    return;
  }
  if (pos != LastMousePos) {
    LastMousePos = pos;
    HandleKeyPress(0);
  }
}

void TSlidePrepForm::mousePressEvent(QMouseEvent *e) {
  if (options_.hostWindow) return;
  if (e->button() == Qt::LeftButton) {
    HandleKeyPress(0);
  } else if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton) {
    OpenPopupMenu();
  }
}

void TSlidePrepForm::OpenPopupMenu() {
  // The pointer is shown, the timer halted and the pointer moved next to the canvas centre before
  // the menu opens.
  ApplyCursorRule(true);
  SlideTimer.stop();
  const QRect c = SlideCanvas->geometry();
  const QPoint centre = mapToGlobal(QPoint(c.left() + c.width() / 2, c.top() + c.height() / 2));
  QCursor::setPos(centre - QPoint(2, 2));
  // The menu's own loop runs here; its items act on return.
  PopupMenu1->exec(centre);
  // The timer resumes only if no menu item stopped the show or restarted the timer.
  if (!Stopping && !SlideTimer.isActive() && !closing_) {
    ApplyCursorRule(false);
    SlideTimer.start();
  }
}

void TSlidePrepForm::GoToSlide() {
  SlideTimer.stop();
  // Sounds are detached before the dialog runs.
  sounds_->Detach();
  int chosen = NextIndex;
  const bool picked = ChooseSlide ? ChooseSlide(NextIndex, &chosen)
                                  : show_ && RunGoToSlideDialog(this, *show_, NextIndex, &chosen);
  // A cancelled dialog or an out-of-range choice keeps NextIndex.
  if (picked && show_ && chosen >= 0 && chosen < show_->SlideCount()) NextIndex = chosen;
  ApplyCursorRule(false);
  // The chosen slide is loaded and composed, its sounds resume at their positions, and the tick
  // shows it at once.
  StartLoadThread();
  PrepareNextSlide();
  sounds_->ReleaseSounds();
  sounds_->ResumeSoundsAt(NextIndex);
  StopTimerAndTick();
}

void TSlidePrepForm::closeEvent(QCloseEvent *e) {
  if (!Stopping) {
    // A close request from outside counts as Escape; the show ends its own way.
    e->ignore();
    HandleKeyPress(Qt::Key_Escape);
    return;
  }
  // Tear down video, timer, sounds and loading before the show is left.
  Animate1.Close();
  SlideTimer.stop();
  sounds_->ReleaseSounds();
  preparedSlide_.reset();
  if (loadThread_) {
    loadThread_->Wait();
    loadThread_.reset();
  }
  pictureStream_.clear();
  transitionRegion_.reset();
  if (show_) show_->SetPlaying(false);
  // The finished show is dropped from the list.
  if (!shows_.empty()) shows_.erase(shows_.begin());
  // On the last show, or after input, the close is accepted and Exec's loop quits.
  if (shows_.empty() || CloseResult == 2) {
    canvasBitmap_ = Bitmap();
    ApplyCursorRule(true);
    e->accept();
    if (loop_) loop_->quit();
    return;
  }
  // Otherwise the window stays open and the next show starts from the beginning.
  e->ignore();
  closing_ = false;
  show_ = shows_.front();
  ResetShowState();
  QCoreApplication::postEvent(this, new QEvent(kStartShowEvent));
}

}  // namespace vistrola
