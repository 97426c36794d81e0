/*
 * Runs the show's sequencer on a virtual scheduler in a worker thread, ahead of the export, and
 * hands its pictures, slide marks and captured sound to the export's thread. FrameAt raises
 * targetMs_ and waits. Produce advances the scheduler to that target, takes the mixed audio, and
 * publishes reachedMs_ along with a copy of the picture. Transition frames arrive through the
 * stage's OnFrame callback into pending_, which blocks the worker once kFramesAhead frames are
 * queued. Shared state sits under mutex_, with changed_ as the one condition both sides wait on;
 * the destructor sets quit_ and joins the worker, which tears down the sequencer, the sound
 * control and the engine on its way out.
 */
#include "tool/export_show_timeline.h"

#include <algorithm>

#include "media/sound.h"
#include "show/slide_show.h"

namespace vistrola {

namespace {
// Frames made ahead of the export: enough to keep the encoder busy, few
// enough to bound the memory of a long transition.
constexpr size_t kFramesAhead = 4;
}  // namespace

// Key-wait slides get the fixed kKeyWaitMs, sound-synced slides a fixed time, and every other
// slide its additional time, at least 1 ms so that each slide takes some time.
int ShowTimeline::HoldMs(uint8_t duration, int32_t additionalTime) {
  switch (duration) {
    case sdEnterPressed:
      return kKeyWaitMs;
    case sdForeSoundSync:
    case sdBackSoundSync:
      return kSyncWithoutSoundMs;  // without its sound
    default:
      return std::max(1, int(additionalTime));
  }
}

int ShowTimeline::EstimateMs(const TSlide &slide) {
  const int hold = HoldMs(slide.Duration, slide.Additional_Time);
  const bool endWait = slide.Duration == sdForeSoundEnded || slide.Duration == sdBackSoundEnded;
  const bool syncWait = slide.Duration == sdForeSoundSync || slide.Duration == sdBackSoundSync;
  // Without sound capture, or when the slide does not wait on its own sound, the plain hold is the
  // estimate.
  if (!capture_ || !(endWait || syncWait)) return hold;
  // A slide that waits for its own sound: that sound's length says how long.
  const int kind = slide.Duration == sdForeSoundEnded || slide.Duration == sdForeSoundSync ? 0 : 1;
  const TSlideSound &record = kind == 0 ? slide.ForeSound : slide.BackSound;
  if (!record.Play_Sound) return hold;
  // For a sync slide the estimate is its additional time minus the sound's start point, at least 1
  // ms: 8000 and 2000 give 6000.
  if (syncWait) return std::max(1, int(slide.Additional_Time) - int(record.StartPoint));
  FetchSoundIfMissing(options_.fetch, record);
  std::shared_ptr<TSound> sound = TSound::Create(engine_, record.FileName, kind);
  if (!sound->Open()) return hold;
  const int length = sound->EndPoint;
  sound->Close(true);
  // The sound's length past its start point, plus the slide's additional time: EndPoint 10000,
  // start 3000 and additional 500 give 7500 ms.
  return std::max(1, length - int(record.StartPoint)) + std::max(0, int(slide.Additional_Time));
}

ShowTimeline::ShowTimeline(TSlideShow &show, ShowTimelineOptions options)
    : show_(show),
      options_(std::move(options)),
      now_(options_.now),
      stage_(options_.size, scheduler_, options_.fps),
      prefetcher_(scheduler_, options_.fetch, options_.extractionFolder, &now_),
      engine_(scheduler_) {
  // If the engine does not start on the capture output, the timeline runs silent: capture_ goes
  // back to null and audioRate_ stays 0, so the export adds no sound.
  if (options_.sound) {
    auto capture = std::make_unique<CaptureAudioOutput>(scheduler_, options_.sampleRate);
    capture_ = capture.get();
    if (engine_.Start(std::move(capture))) {
      audioRate_ = options_.sampleRate;
      sounds_ = std::make_unique<ShowSoundControl>(engine_, options_.fetch);
      stage_.SetSoundtrack(&engine_);
    } else {
      capture_ = nullptr;
    }
  }
  // A 'to' of -1 means the show's last slide, and a larger index is clamped to it.
  const int last = options_.to < 0 ? show.SlideCount() - 1 : std::min(options_.to, show.SlideCount() - 1);
  for (int i = options_.from; i <= last; ++i) {
    const TSlide &s = *show.SlideAt(i);
    // The first slide counts even when its schedule would leave it out; later slides count only
    // when their schedule allows them at now.
    if (i != options_.from && !s.Schedule.IsActiveNow(options_.now)) continue;
    ++slidesToShow_;
    TSlide copy(&show);
    copy.ApplyStyleSheet(s, show.StyleSheet, false);
    // The transition's time counts against the slide's.
    const int transitionMs = TransitionTimeOf(TransitionShown(copy, show.StyleSheet));
    // A 2000 ms hold under a 3000 ms transition counts as 3000.
    estimateUs_ += int64_t(std::max(EstimateMs(copy), transitionMs)) * 1000;
  }

  SequencerOptions so;
  so.startIndex = options_.from;
  so.lastIndex = last;
  so.repeatShow = false;
  so.screenSaver = true;
  so.waitForSlides = true;
  so.dateClock = &now_;
  sequencer_ = std::make_unique<ShowSequencer>(std::vector<TSlideShow *>{&show}, stage_, prefetcher_,
                                               sounds_.get(), scheduler_, so);
  stage_.OnFrame = [this](const Bitmap &frame, double atMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The worker blocks here while kFramesAhead frames wait, until FrameAt pops some or the
    // destructor sets quit_. A long transition therefore holds at most that many copies.
    changed_.wait(lock, [this] { return pending_.size() < kFramesAhead || quit_; });
    pending_.emplace_back(atMs, frame.copy());  // the effect draws the next frame into the same picture
    changed_.notify_all();
  };
  sequencer_->BeforeSlideShown = [this](const PreparedSlide &slide) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ordinals number the slides in the order shown, from 1, and startUs is virtual time in
    // microseconds.
    marks_.push_back({slide.index, int(marks_.size()) + 1, int64_t(scheduler_.NowMs() * 1000)});
  };
  // The stage's starting picture stands until FrameAt replaces it with a published one.
  onView_ = stage_.Picture().copy();
  // Started last, once OnFrame and BeforeSlideShown are set, so the worker never runs the
  // sequencer without them.
  thread_ = std::thread([this] { Produce(); });
}

ShowTimeline::~ShowTimeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }
  // Setting quit_ wakes a worker that is waiting for a target or for room in the queue. After the
  // join, no other thread touches the members.
  if (thread_.joinable()) thread_.join();
}

// The timeline's thread: plays up to each target the export sets.
void ShowTimeline::Produce() {
  sequencer_->Start();
  for (;;) {
    double target;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waits until the export asks for a later time than the one already reached.
      changed_.wait(lock, [this] { return quit_ || targetMs_ > reachedMs_; });
      if (quit_) break;
      target = targetMs_;
    }
    // Runs virtual time up to the target, or stops early once the stage reports the show's end.
    scheduler_.RunUntil([this] { return stage_.Ended(); }, std::max(0.0, target - scheduler_.NowMs()));
    std::vector<int16_t> heard;
    int64_t first = 0;
    if (capture_) {
      // Everything due by now is mixed, and no further.
      capture_->CatchUp();
      first = capture_->FirstFrame();
      heard = capture_->Take();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!heard.empty()) {
      // audioFirst_ is set only when the buffer is empty, because TakeAudio advances it past what
      // it hands out and later chunks are appended.
      if (audio_.empty()) audioFirst_ = first;
      audio_.insert(audio_.end(), heard.begin(), heard.end());
    }
    if (stage_.Ended() && endMs_ < 0) endMs_ = scheduler_.NowMs();
    // reachedMs_ is never below the target, so FrameAt stops waiting even when the scheduler had
    // nothing to run up to it.
    reachedMs_ = std::max(target, scheduler_.NowMs());
    // A copy of its own for the export's thread, made only when the picture
    // changed: pixels shared between threads would be counted from both.
    if (stage_.PictureVersion() != reachedVersion_ || reachedPicture_.isNull()) {
      reachedPicture_ = stage_.Picture().copy();
      reachedVersion_ = stage_.PictureVersion();
    }
    changed_.notify_all();
    // Once the end is known the worker stops; FrameAt then returns false for any time at or past
    // endMs_.
    if (endMs_ >= 0) break;
  }
  // Nothing may run on the timeline's objects once this thread is gone.
  sequencer_.reset();
  sounds_.reset();
  engine_.Stop();
}

int64_t ShowTimeline::TakeAudio(std::vector<float> &pcm) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t first = audioFirst_;
  pcm.reserve(pcm.size() + audio_.size());
  // Each int16 is scaled to -1..1 by 32768. audioFirst_ then advances by stereo frames, which is
  // half the sample count.
  for (int16_t v : audio_) pcm.push_back(float(v) / 32768.0f);
  audioFirst_ += int64_t(audio_.size() / 2);
  audio_.clear();
  return first;
}

bool ShowTimeline::FrameAt(int64_t timeUs, QImage &frame) {
  const double t = double(timeUs) / 1000.0;
  std::unique_lock<std::mutex> lock(mutex_);
  // Only a later time moves the target, in keeping with the rule that time never goes back.
  if (t > targetMs_) {
    targetMs_ = t;
    changed_.notify_all();
  }
  for (;;) {
    bool popped = false;
    // Every queued frame due by t is taken and the last one is kept, so transition frames that
    // fall between export frames are skipped.
    while (!pending_.empty() && pending_.front().first <= t) {
      onView_ = std::move(pending_.front().second);
      pending_.pop_front();
      popped = true;
    }
    if (popped) changed_.notify_all();
    if (!pending_.empty()) break;  // a transition is under way at t
    // The end is checked only when no transition frame is pending, so frames queued before the end
    // are still shown.
    if (endMs_ >= 0 && t >= endMs_) return false;
    // With no transition under way, the picture the worker left at reachedMs_ stands for t.
    if (reachedMs_ >= t) {
      onView_ = reachedPicture_;
      break;
    }
    // Otherwise waits for the worker to publish a later time, a frame, or the end.
    changed_.wait(lock);
  }
  while (currentMark_ + 1 < marks_.size() && marks_[currentMark_ + 1].startUs <= timeUs) ++currentMark_;
  frame = onView_;
  return true;
}

ExportTimeline::SlideMark ShowTimeline::CurrentSlide() const {
  // mutex_ is locked from a const method, which is why the cast is needed.
  auto *self = const_cast<ShowTimeline *>(this);
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (marks_.empty()) return {};
  return marks_[std::min(currentMark_, marks_.size() - 1)];
}

}  // namespace vistrola
