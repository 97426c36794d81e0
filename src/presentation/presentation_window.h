#pragma once
// The on-screen stage: a full-screen window (or a window of its own, or one
// inside a host's window) that puts the sequencer's slides on screen through
// their transitions, plays video slides in their picture box, and turns the
// user's input into the sequencer's commands.
//
// UI thread only. The sequencer is attached after construction and must
// outlive Exec; the window must outlive the sequencer's use of it.
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/video_player.h"
#include "presentation/slide_canvas.h"
#include "presentation/slide_stage.h"

class QMenu;
class QEventLoop;

namespace vistrola {

class HostWindow;
class ShowSequencer;
class TSlideShow;

struct WindowOptions {
  bool screenSaver = true;  // any input ends the show (after the password check)
  bool windowed = false;    // an ordinary window; only Escape ends the show
  HostWindow *hostWindow = nullptr;  // draw into another program's window (not owned); input belongs to the host
  bool hideCursor = true;
  bool grabDesktop = true;   // start from the desktop picture where the platform allows
  TEClock *clock = nullptr;  // what effects and frames are paced on; null: the steady clock
  float aspectRatio = 0;     // height / width of the show's slides; 0: the window's own
};

class PresentationWindow : public QWidget, public SlideStage {
 public:
  explicit PresentationWindow(WindowOptions options);
  ~PresentationWindow() override;

  // Sizes the window and its canvas for the run (before the sequencer asks).
  void Place();
  // Starts the sequencer, shows the window and runs until the run ends;
  // returns its result (1, or 2 when the user stopped the show).
  int Exec(ShowSequencer &sequencer);
  // Ends the run as if Escape had been pressed (termination signals, hosts).
  void RequestStop();
  bool InTransition() const { return inTransition_; }

  SlideCanvasWidget *Canvas() const { return canvas_; }
  VideoPlayer &Video() { return video_; }
  QPoint LastMousePos{-1, -1};
  // Asks which slide to show next (preselected: the slide due next); false
  // when the user cancels. The Go To Slide dialog by default.
  std::function<bool(const TSlideShow &show, int preselected, int *chosen)> ChooseSlide;
  // The "Go To Slide..." menu item.
  void GoToSlide();

  // SlideStage.
  QSize CanvasSize() const override;
  Bitmap CurrentPicture() const override;
  void BeginShow(const TSlideShow &show) override;
  void PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                    const std::vector<uint8_t> &randomList) override;
  bool PlayVideo(const TSlide &slide, std::function<void()> onEnded) override;
  void StopVideo() override;
  void ApplyCursorRule(bool show) override;
  void RunEnded(int closeResult) override;

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  void FitCanvas();
  void GrabDesktop();
  void OpenPopupMenu();
  void HandleKey(int key);
  void AbortQuery(bool &abort);
  void ReplayDeferredInput();

  WindowOptions options_;
  TEClock *clock_;
  SlideCanvasWidget *canvas_;
  VideoPlayer video_;
  QRect videoRect_;
  std::function<void()> videoEnded_;
  ShowSequencer *sequencer_ = nullptr;
  QMenu *menu_ = nullptr;
  // Benchmarks only (VISTROLA_TRACE): reports gaps in the UI thread's event
  // handling outside transitions.
  QTimer stallProbe_;
  double lastProbe_ = -1;
  QEventLoop *loop_ = nullptr;
  int result_ = 1;
  bool ended_ = false;
  bool inTransition_ = false;
  bool keyDuringTransition_ = false;
  bool fitPending_ = false;
  std::vector<std::unique_ptr<QEvent>> deferred_;
  std::vector<QPointer<QObject>> deferredTargets_;
};

}  // namespace vistrola
