#pragma once
// The presentation window: shows a show's slides one after another with their
// transitions until input (or a termination request) ends the run. The next
// slide's files are fetched by a worker and the slide is composed off screen
// before its turn, so a slide change costs only its transition.
//
// UI thread only. The shows, the sound control and the fetch callback are
// not owned and must outlive the window.
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/bitmap.h"
#include "media/image_load_thread.h"
#include "media/video_player.h"
#include "presentation/slide_canvas.h"
#include "presentation/slide_sounds.h"
#include "transitions/clock.h"

class QMenu;
class QWindow;
class QEventLoop;

namespace vistrola {
class Clock;
}

namespace vistrola {

class TSlideShow;
class TSlide;
class HostWindow;

// Event types of the window's own posted messages.
inline constexpr QEvent::Type kStartShowEvent = QEvent::Type(QEvent::User + 0x8004 - 0x8000);
inline constexpr QEvent::Type kShowNextSlideEvent = QEvent::Type(QEvent::User + 0x8003 - 0x8000);
inline constexpr QEvent::Type kCloseRequestEvent = QEvent::Type(QEvent::User + 16);

struct PresentationOptions {
  bool screenSaver = true;   // any input ends the show (after the password check)
  bool windowed = false;     // an ordinary window; only Escape ends the show
  HostWindow *hostWindow = nullptr;  // draw into another program's window; input belongs to the host
  bool hideCursor = true;
  bool repeatShow = true;
  const ArchiveFetch *fetch = nullptr;  // files still in the show archive; may be null
  std::string extractionFolder;        // where fetched files land (deleted after composing)
  SlideSoundControl *sounds = nullptr;  // null: a control that plays nothing
  TEClock *clock = nullptr;             // GetTickCount's stand-in; null: the steady clock
  const Clock *dateClock = nullptr;     // "now" for schedules and caption dates; null: the system clock
  bool grabDesktop = true;              // start from the desktop picture where the platform allows
};

class TSlidePrepForm : public QWidget {
 public:
  TSlidePrepForm(std::vector<TSlideShow *> shows, int startIndex, PresentationOptions options);
  ~TSlidePrepForm() override;

  // Shows the window and runs until it closes; returns CloseResult (1, or 2
  // when the user stopped the show).
  int Exec();
  // Ends the run as if Escape had been pressed (termination signals, hosts).
  void RequestStop();
  // True while a transition plays (the loop then runs only briefly, from the
  // abort check).
  bool InTransition() const { return inTransition_; }

  // State, readable for tests.
  int NextIndex = 0, ShownIndex = 0, ResultIndex = 0, StartIndex = 0;
  int RemainingTime = 0, TransitionTime = 0;
  bool Stopping = false, RepeatShow = true, HideCursor = true;
  int CloseResult = 1;
  QPoint LastMousePos{-1, -1};
  TSlideCanvas *SlideCanvas;
  QTimer SlideTimer;
  // Plays a video slide inside its picture box.
  VideoPlayer Animate1;
  // Slides shown so far, in order (index into the show's slides).
  std::vector<int> History;
  // Called at the end of every slide change, with the timer set (tests, export).
  std::function<void(TSlidePrepForm &)> AfterSlideShown;
  // Asks which slide to show next (preselected: NextIndex); false when the
  // user cancels. The Go To Slide dialog by default.
  std::function<bool(int preselected, int *chosen)> ChooseSlide;

  // The "Go To Slide..." menu item: choose, then show that slide at once.
  void GoToSlide();

 protected:
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  void StartShow();
  void StartLoadThread();
  void PrepareNextSlide();
  void ShowNextSlide();
  bool DisplaySlide(TSlide &slide);
  void SlideTimerTimer();
  void StopTimerAndTick();
  void ApplyCursorRule(bool show);
  void HandleKeyPress(int key);
  bool VerifyPassword();
  void OpenPopupMenu();
  void ResetShowState();
  void FitCanvas();
  void DeleteExtractedPictures();
  void StartVideo(const TSlide &slide);
  void VideoEnded();
  void AbortQuery(bool &abort);
  int Ticks() const;

  std::vector<TSlideShow *> shows_;
  TSlideShow *show_ = nullptr;
  PresentationOptions options_;
  SlideSoundControl nullSounds_;
  SlideSoundControl *sounds_;
  TEClock *clock_;
  const Clock *dateClock_;

  std::unique_ptr<TSlide> preparedSlide_;
  Bitmap canvasBitmap_;
  std::unique_ptr<QRegion> transitionRegion_;
  std::unique_ptr<TImageLoadThread> loadThread_;
  QByteArray pictureStream_;
  bool started_ = false;
  bool inTransition_ = false;
  bool keyDuringTransition_ = false;
  std::vector<std::unique_ptr<QEvent>> deferred_;
  std::vector<QPointer<QObject>> deferredTargets_;
  QEventLoop *loop_ = nullptr;
  QMenu *PopupMenu1 = nullptr;
  bool closing_ = false;
  QRect videoRect_;
};

// Whether a password must be checked before input ends the run; this system
// offers no screen-saver password service, so it never does.
bool ScreenSaverPasswordRequired();

}  // namespace vistrola
