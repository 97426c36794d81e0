#pragma once
// The show's timeline without a window: which slide comes next (schedules,
// the wrap, repeat, several shows in turn), how long each stays (its time,
// its sound's end or sync point, 60000 ms timer slices), the commands of the
// run (stop, back, forward, pause, go to) and its end. It drives a stage that
// shows slides, a source that prepares them and the slide sounds, on an
// injected scheduler, so it plays the same on screen, off screen and on
// virtual time.
//
// Threads: one, the scheduler's (the UI thread on screen). The shows, the
// stage, the source, the sounds and the scheduler are not owned and must
// outlive the sequencer.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/scheduler.h"
#include "presentation/slide_sounds.h"
#include "presentation/slide_stage.h"

namespace vistrola {

class Clock;
class TSlideShow;

// A slide that waits for its sound's sync point moves on after this long
// when it has no sound.
inline constexpr int kSyncWithoutSoundMs = 1500;

struct SequencerOptions {
  int startIndex = 0;
  // The show ends after this slide (a range of it plays); -1: its last slide.
  int lastIndex = -1;
  bool repeatShow = true;
  // A screen-saver run: every command but Go To ends the run. Otherwise
  // Back, Forward and Pause move within the show.
  bool screenSaver = true;
  // Wait for a slide still being prepared instead of coming back when it is
  // ready (virtual time: the clock stands still meanwhile).
  bool waitForSlides = false;
  const Clock *dateClock = nullptr;  // "now" for schedules; null: the system clock
};

class ShowSequencer final : public SoundEventSink {
 public:
  ShowSequencer(std::vector<TSlideShow *> shows, SlideStage &stage, SlideSource &source, SlideSoundControl *sounds,
                Scheduler &scheduler, SequencerOptions options);
  ~ShowSequencer() override;
  ShowSequencer(const ShowSequencer &) = delete;
  ShowSequencer &operator=(const ShowSequencer &) = delete;

  // Starts preparing the first slide at once and posts the start of the show.
  void Start();
  // True once the run has ended (the stage was told).
  bool Finished() const { return finished_; }

  // Input of a screen-saver run, and Escape or "Stop" anywhere: the run ends
  // (once the password check passes).
  void Stop();
  void Back();
  void Forward();
  void TogglePause();
  bool Paused() const { return paused_; }
  // A menu is open: the slide stays until ResumeAfterMenu.
  void SuspendForMenu();
  void ResumeAfterMenu();
  // Go To Slide: the slide stays and sound notices are held while the user
  // chooses; returns the slide due next (the dialog's preselection). EndGoTo
  // shows the chosen slide at once, or, when cancelled, the one due next.
  int BeginGoTo();
  void EndGoTo(std::optional<int> chosen);

  // SoundEventSink.
  void SoundEnded(int kind) override;
  void SyncReached() override;

  // The show running now; null once the run ended.
  TSlideShow *CurrentShow() const { return show_; }

  // State, readable for tests and the renderers.
  int NextIndex = 0, ShownIndex = 0, ResultIndex = 0, StartIndex = 0;
  int RemainingTime = 0, TransitionTime = 0;
  bool Stopping = false;
  bool RepeatShow = true;
  int CloseResult = 1;
  // Slides shown so far, in order (index into the show's slides).
  std::vector<int> History;
  const Timer &SlideTimer() const { return *slideTimer_; }
  // Called at the end of every slide change, with the timer set.
  std::function<void(ShowSequencer &)> AfterSlideShown;
  // Called before every transition with the slide about to show.
  std::function<void(const PreparedSlide &)> BeforeSlideShown;

 private:
  void PostGuarded(std::function<void()> fn);
  void StartShow();
  void FirstSlideReady();
  // True when the prepared slide is not ready yet; `then` runs once it is.
  bool WaitingForSlide(void (ShowSequencer::*then)());
  void RequestNext();
  void ShowNextSlide();
  bool DisplaySlide(PreparedSlide &prepared);
  void SlideTimerTick();
  void StopTimerAndTick();
  void SetTimerFromRemaining(bool on);
  void VideoEnded();
  void Jump(int index);
  void CloseShow();
  bool VerifyPassword();
  const TSlide *StoredSlide(int index) const;
  int CurrentInterval() const { return slideTimer_->Interval(); }

  std::vector<TSlideShow *> shows_;
  TSlideShow *show_ = nullptr;
  SlideStage &stage_;
  SlideSource &source_;
  SlideSoundControl nullSounds_;
  SlideSoundControl *sounds_;
  Scheduler &scheduler_;
  SequencerOptions options_;
  std::unique_ptr<Timer> slideTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool waitingForSlide_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool paused_ = false;
  bool soundsDetached_ = false;
  bool videoPlaying_ = false;
  bool resumeTimer_ = false;
  bool menuTimerWasActive_ = false;
};

}  // namespace vistrola
