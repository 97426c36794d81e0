/*
 * Plays one or more slide shows in turn on a single-threaded scheduler. Start asks the source for
 * the first slide and posts StartShow, which waits for the source if needed and then calls
 * ShowNextSlide. ShowNextSlide hands each prepared slide to the stage, picks the next scheduled
 * index and arms the slide timer. Timer ticks, sound end and sync notices, and video ends all lead
 * back to SlideTimerTick or ShowNextSlide. Once Stopping is set, the next tick posts CloseShow,
 * which starts the next show or reports the result to the stage. Callbacks that may run after
 * destruction check the shared alive_ flag.
 */
#include "presentation/show_sequencer.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/trace.h"
#include "show/rendered_image.h"
#include "show/slide_show.h"

namespace vistrola {

namespace {
// The longest single timer interval. SlideTimerTick counts longer slide times down in slices of at
// most this length.
constexpr int kMaxTimerSlice = 60000;
// The fixed time given to a video slide whose duration would wait for a sound (see DisplaySlide).
constexpr int kVideoSoundWaitMs = 3000;

// Treats every duration value from sdForeSoundEnded through sdBackSoundSync as one that waits for
// a sound.
bool WaitsForSound(uint8_t duration) { return duration >= sdForeSoundEnded && duration <= sdBackSoundSync; }
}  // namespace

// A null sound control is replaced by nullSounds_, so sounds_ is never null after construction.
ShowSequencer::ShowSequencer(std::vector<TSlideShow *> shows, SlideStage &stage, SlideSource &source,
                             SlideSoundControl *sounds, Scheduler &scheduler, SequencerOptions options)
    : shows_(std::move(shows)),
      stage_(stage),
      source_(source),
      sounds_(sounds ? sounds : &nullSounds_),
      scheduler_(scheduler),
      options_(options) {
  if (!options_.dateClock) options_.dateClock = &DefaultClock();
  StartIndex = ResultIndex = options_.startIndex;
  RepeatShow = options_.repeatShow;
  show_ = shows_.empty() ? nullptr : shows_.front();
  slideTimer_ = scheduler_.CreateTimer([this] { SlideTimerTick(); });
  sounds_->SetEventSink(this);
}

// Clearing the flag first turns posted and WhenReady callbacks that arrive later into no-ops.
// Detaching the sink keeps sound notices from reaching a destroyed sequencer.
ShowSequencer::~ShowSequencer() {
  *alive_ = false;
  sounds_->SetEventSink(nullptr);
  source_.Cancel();
}

// The task holds only a weak_ptr, so if it runs after destruction the lock fails, or the flag is
// false, and nothing happens.
void ShowSequencer::PostGuarded(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  scheduler_.Post([alive, fn = std::move(fn)] {
    if (auto a = alive.lock(); a && *a) fn();
  });
}

// CloseShow calls this again for each following show.
void ShowSequencer::Start() {
  NextIndex = StartIndex;
  ResultIndex = StartIndex;
  if (show_) {
    show_->SetPlaying(true);
    sounds_->SetShow(show_);
    if (show_->SlideCount() > 0) {
      // An out-of-range start is clamped: startIndex 12 in a 5-slide show becomes 4.
      NextIndex = std::clamp(NextIndex, 0, show_->SlideCount() - 1);
      // The first slide decodes while the stage starts up.
      RequestNext();
    }
  }
  PostGuarded([this] { StartShow(); });
}

void ShowSequencer::RequestNext() {
  // An index past the end, such as NextIndex == count after a non-repeating show's last slide,
  // requests nothing. ShowNextSlide then finds no request and ends the show.
  if (!show_ || NextIndex < 0 || NextIndex >= show_->SlideCount()) return;
  source_.Request(*show_, NextIndex, stage_.CanvasSize(), stage_.CurrentPicture());
}

void ShowSequencer::StartShow() {
  TraceMark("start-show");
  // The posted start may arrive after the run was already stopped.
  if (closing_ || finished_) return;
  if (show_) stage_.BeginShow(*show_);
  if (!show_ || show_->SlideCount() == 0) {
    // Nothing to show: the screen stays as it is until input ends the run.
    stage_.ApplyCursorRule(show_ && show_->KeepCursorVisible);
    return;
  }
  if (WaitingForSlide(&ShowSequencer::FirstSlideReady)) return;
  FirstSlideReady();
}

bool ShowSequencer::WaitingForSlide(void (ShowSequencer::*then)()) {
  // With waitForSlides the caller goes on and takes the slide directly. Otherwise only one
  // WhenReady continuation is registered, however often this is called while waiting.
  if (options_.waitForSlides || source_.Ready()) return false;
  // Input and timers stay live while the worker finishes.
  if (!waitingForSlide_) {
    waitingForSlide_ = true;
    std::weak_ptr<bool> alive = alive_;
    source_.WhenReady([this, alive, then] {
      if (auto a = alive.lock(); !a || !*a) return;
      waitingForSlide_ = false;
      (this->*then)();
    });
  }
  return true;
}

void ShowSequencer::FirstSlideReady() {
  if (closing_ || finished_) return;
  // Restores the sounds that would already be playing when the show starts mid-way.
  sounds_->ResumeSoundsAt(NextIndex);
  stage_.ApplyCursorRule(show_->KeepCursorVisible);
  ShowNextSlide();
}

const TSlide *ShowSequencer::StoredSlide(int index) const {
  if (!show_ || index < 0 || index >= show_->SlideCount()) return nullptr;
  return show_->SlideAt(index);
}

void ShowSequencer::ShowNextSlide() {
  if (finished_ || closing_) return;
  // Time spent presenting the slide, including its transition, is taken off the slide's own time
  // at the sdTimeElapsed case.
  const double t0 = scheduler_.NowMs();
  // The next tick, with Stopping set, posts CloseShow.
  if (Stopping) {
    sounds_->ReleaseSounds();
    StopTimerAndTick();
    return;
  }
  if (!source_.HasRequest()) {
    // The last slide of a show that does not repeat has had its time.
    Stopping = true;
    StopTimerAndTick();
    return;
  }
  if (WaitingForSlide(&ShowSequencer::ShowNextSlide)) return;
  std::unique_ptr<PreparedSlide> prepared = source_.Take();
  if (!prepared || !prepared->slide) {
    Stopping = true;
    StopTimerAndTick();
    return;
  }
  RemainingTime = 0;
  TSlide &slide = *prepared->slide;
  // A screen saver never waits for a key.
  if (slide.Duration == sdEnterPressed) {
    slide.Duration = sdTimeElapsed;
    slide.Additional_Time = kKeyWaitMs;
  }
  // The result is false for videos, and for slides that wait on a sound of their kind that is
  // actually playing.
  const bool timerOn = DisplaySlide(*prepared);
  ShownIndex = NextIndex;
  History.push_back(ShownIndex);
  TraceMark("slide-shown", std::to_string(ShownIndex));

  const int count = show_->SlideCount();
  // Skips slides whose schedule is inactive now. Past the last slide it wraps to 0 when repeating,
  // or else leaves NextIndex == count. With lastIndex 2, after slide 2 it goes to StartIndex, or
  // to count when not repeating.
  for (;;) {
    ++NextIndex;
    if (NextIndex >= count) {
      if (RepeatShow) NextIndex = 0;
      break;
    }
    if (options_.lastIndex >= 0 && NextIndex > options_.lastIndex) {
      NextIndex = RepeatShow ? StartIndex : count;
      break;
    }
    if (show_->SlideAt(NextIndex)->Schedule.IsActiveNow(options_.dateClock->Now())) break;
  }
  // Stopping may have been set while the slide was presented, so the run closes without preparing
  // another slide.
  if (Stopping) {
    SlideTimerTick();
    return;
  }
  RequestNext();

  switch (slide.Duration) {
    case sdTimeElapsed:
      // For example, 5000 ms of Additional_Time with 1200 ms spent presenting leaves 3800 ms.
      RemainingTime = slide.Additional_Time - int(scheduler_.NowMs() - t0);
      break;
    case sdForeSoundSync:
    case sdBackSoundSync: {
      const int kind = slide.Duration == sdForeSoundSync ? 0 : 1;
      // The timer then stays off until SyncReached. A sync slide with no such sound moves on after
      // 1500 ms.
      if (sounds_->HasSound(kind))
        sounds_->RequestSync(kind, slide.Additional_Time);
      else
        RemainingTime = kSyncWithoutSoundMs;
      break;
    }
    default:
      // Sound-ended slides wait for the sound's end notice.
      break;
  }
  // While paused the timer stays stopped, and resumeTimer_ makes TogglePause start it later.
  SetTimerFromRemaining(timerOn && !paused_);
  resumeTimer_ = paused_ && timerOn;

  if (IsVideo(slide) && slide.Displayable()) {
    std::weak_ptr<bool> alive = alive_;
    videoPlaying_ = stage_.PlayVideo(slide, [this, alive] {
      if (auto a = alive.lock(); a && *a) VideoEnded();
    });
    // A video that cannot play must not hold the show: its time runs as if it had ended.
    if (!videoPlaying_) VideoEnded();
  }
  if (AfterSlideShown) AfterSlideShown(*this);
}

// Returns whether the slide timer should run. A slide that is not displayable gets no transition
// but still plays its sounds.
bool ShowSequencer::DisplaySlide(PreparedSlide &prepared) {
  TSlide &slide = *prepared.slide;
  const TTransition &descriptor = TransitionShown(slide, show_->StyleSheet);
  if (slide.Displayable()) {
    TransitionTime = TransitionTimeOf(descriptor);
    if (BeforeSlideShown) BeforeSlideShown(prepared);
    stage_.PresentSlide(prepared, descriptor, show_->StyleSheet.RandomTransitions);
  } else {
    TransitionTime = 0;
  }
  if (Stopping) return false;
  const bool isVideo = IsVideo(slide) && slide.Displayable();
  if (isVideo && WaitsForSound(slide.Duration)) {
    slide.Duration = sdTimeElapsed;
    slide.Additional_Time = kVideoSoundWaitMs;
  }
  // HasSound is checked after DisplaySounds, so a sound that failed to start counts as absent. A
  // sound-ended slide without its sound keeps RemainingTime 0, so it moves on after a 1 ms tick.
  sounds_->DisplaySounds(slide);
  if (isVideo) return false;
  switch (slide.Duration) {
    case sdTimeElapsed:
      return true;
    case sdForeSoundEnded:
    case sdForeSoundSync:
      return !sounds_->HasSound(0);
    case sdBackSoundEnded:
    case sdBackSoundSync:
      return !sounds_->HasSound(1);
    default:
      return false;
  }
}

void ShowSequencer::SetTimerFromRemaining(bool on) {
  // Any remaining time below 1 becomes 1 ms, so the timer still fires once. For example, -200
  // gives 1.
  const int interval = RemainingTime < 1 ? 1 : std::min(RemainingTime, kMaxTimerSlice);
  slideTimer_->SetInterval(interval);
  if (on) slideTimer_->Start();
  else slideTimer_->Stop();
}

void ShowSequencer::SlideTimerTick() {
  slideTimer_->Stop();
  if (videoPlaying_) {
    videoPlaying_ = false;
    stage_.StopVideo();
  }
  if (Stopping) {
    // closing_ ensures CloseShow is posted only once.
    if (!closing_) {
      closing_ = true;
      PostGuarded([this] { CloseShow(); });
    }
    return;
  }
  // Takes off the interval that has just elapsed.
  RemainingTime -= CurrentInterval();
  if (RemainingTime > 0) {
    slideTimer_->Start(std::min(RemainingTime, kMaxTimerSlice));
  } else {
    ShowNextSlide();
  }
}

// Forces an immediate tick. With RemainingTime 0 this shows the next slide, or closes the run when
// Stopping is set.
void ShowSequencer::StopTimerAndTick() {
  slideTimer_->Stop();
  RemainingTime = 0;
  SlideTimerTick();
}

void ShowSequencer::VideoEnded() {
  if (finished_ || closing_) return;
  if (videoPlaying_) {
    videoPlaying_ = false;
    stage_.StopVideo();
  }
  int time = 1;
  // Reads the time from the show's stored slide at ShownIndex. The timer waits at least 1 ms.
  if (const TSlide *s = StoredSlide(ShownIndex)) time = std::max(1, int(s->Additional_Time));
  slideTimer_->SetInterval(time);
  if (paused_) resumeTimer_ = true;
  else slideTimer_->Start();
}

void ShowSequencer::SoundEnded(int kind) {
  if (finished_ || closing_ || soundsDetached_) return;
  const TSlide *shown = StoredSlide(ShownIndex);
  if (!shown) return;
  const uint8_t d = shown->Duration;
  const bool waits = (kind == 0 && (d == sdForeSoundEnded || d == sdForeSoundSync)) ||
                     (kind == 1 && (d == sdBackSoundEnded || d == sdBackSoundSync));
  // Ignores notices for the other channel, and ends of sounds the shown slide does not wait for.
  if (!waits) return;
  // A sync slide whose sound ends before the sync point moves on at once; a
  // sound-ended slide stays Additional_Time longer.
  RemainingTime = (d == sdForeSoundSync || d == sdBackSoundSync) ? 0 : shown->Additional_Time;
  SetTimerFromRemaining(!paused_);
  if (paused_) resumeTimer_ = true;
}

void ShowSequencer::SyncReached() {
  if (finished_ || closing_ || soundsDetached_) return;
  SlideTimerTick();
  RemainingTime = 0;
}

bool ShowSequencer::VerifyPassword() {
  // This system offers no screen-saver password service: the check passes.
  return true;
}

void ShowSequencer::Stop() {
  if (finished_ || closing_) return;
  if (!VerifyPassword()) return;
  Stopping = true;
  ResultIndex = ShownIndex;
  // A CloseResult of 2 makes CloseShow end the whole run, even when more shows are queued.
  CloseResult = 2;
  StopTimerAndTick();
}

// Requests the target slide and rebuilds the sounds that would be playing there. It then unpauses
// and forces a tick, so ShowNextSlide shows the target at once.
void ShowSequencer::Jump(int index) {
  if (!show_ || show_->SlideCount() == 0) return;
  NextIndex = std::clamp(index, 0, show_->SlideCount() - 1);
  stage_.ApplyCursorRule(false);
  RequestNext();
  sounds_->ReleaseSounds();
  sounds_->ResumeSoundsAt(NextIndex);
  paused_ = false;
  StopTimerAndTick();
}

void ShowSequencer::Back() {
  if (options_.screenSaver) return Stop();
  if (finished_ || closing_ || !show_ || show_->SlideCount() == 0) return;
  const int count = show_->SlideCount();
  // From slide 0 of a 6-slide show it goes to slide 5 when repeating, and stays at 0 otherwise.
  Jump(ShownIndex > 0 ? ShownIndex - 1 : (RepeatShow ? count - 1 : 0));
}

void ShowSequencer::Forward() {
  if (options_.screenSaver) return Stop();
  if (finished_ || closing_ || Stopping) return;
  paused_ = false;
  StopTimerAndTick();
}

void ShowSequencer::TogglePause() {
  if (options_.screenSaver) return Stop();
  if (finished_ || closing_ || Stopping) return;
  if (!paused_) {
    paused_ = true;
    // resumeTimer_ is set only when the timer was running. A slide still waiting for a sound or
    // video keeps waiting after unpausing.
    if (slideTimer_->IsActive()) {
      slideTimer_->Stop();
      resumeTimer_ = true;
    }
  } else {
    paused_ = false;
    if (resumeTimer_) slideTimer_->Start();
    resumeTimer_ = false;
  }
}

void ShowSequencer::SuspendForMenu() {
  // Remembers whether the timer was running, so ResumeAfterMenu restarts it only in that case.
  menuTimerWasActive_ = slideTimer_->IsActive();
  slideTimer_->Stop();
}

void ShowSequencer::ResumeAfterMenu() {
  if (Stopping || closing_ || finished_ || paused_) return;
  if (menuTimerWasActive_ && !slideTimer_->IsActive()) {
    stage_.ApplyCursorRule(false);
    slideTimer_->Start();
  }
}

int ShowSequencer::BeginGoTo() {
  slideTimer_->Stop();
  // Sounds go on while the user chooses, but their ends and sync points no
  // longer move the show.
  soundsDetached_ = true;
  sounds_->SetEventSink(nullptr);
  return NextIndex;
}

void ShowSequencer::EndGoTo(std::optional<int> chosen) {
  soundsDetached_ = false;
  sounds_->SetEventSink(this);
  if (finished_ || closing_) return;
  int index = NextIndex;
  // An out-of-range choice, or a cancelled dialog, falls back to NextIndex. If NextIndex equals
  // count at the end of a non-repeating show, it becomes slide 0.
  if (chosen && show_ && *chosen >= 0 && *chosen < show_->SlideCount()) index = *chosen;
  if (!show_ || show_->SlideCount() == 0) return;
  if (index >= show_->SlideCount()) index = 0;
  Jump(index);
}

void ShowSequencer::CloseShow() {
  if (finished_) return;
  if (videoPlaying_) {
    videoPlaying_ = false;
    stage_.StopVideo();
  }
  slideTimer_->Stop();
  sounds_->ReleaseSounds();
  source_.Cancel();
  waitingForSlide_ = false;
  if (show_) show_->SetPlaying(false);
  // The front entry is the show that has just ended.
  if (!shows_.empty()) shows_.erase(shows_.begin());
  // When the run ends, the cursor is shown again before the stage is told the result.
  if (shows_.empty() || CloseResult == 2) {
    finished_ = true;
    show_ = nullptr;
    stage_.ApplyCursorRule(true);
    stage_.RunEnded(CloseResult);
    return;
  }
  // The next show plays in the same window.
  show_ = shows_.front();
  // Resets the per-show flags before Start runs the next show. History and CloseResult carry over.
  closing_ = false;
  Stopping = false;
  paused_ = false;
  Start();
}

}  // namespace vistrola
