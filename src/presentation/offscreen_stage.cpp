/*
 * Plays slides on a fixed-size offscreen picture against a virtual clock. PresentSlide runs the
 * real transition into an offscreen sink, stamps each frame, then moves the scheduler on by the
 * time those frames took. PlayVideo and VideoStep paint video frames into the slide's picture box
 * as the clock reaches their timestamps. version_ counts each change to the picture.
 */
#include "presentation/offscreen_stage.h"

#include <QPainter>
#include <cmath>

#include "media/audio_engine.h"
#include "media/video_frames.h"
#include "platform/paths.h"
#include "presentation/transition_runner.h"
#include "show/slide.h"

namespace vistrola {

namespace {
Bitmap Black(QSize size) {
  // expandedTo keeps a zero or negative size from making an empty picture: it is at least 1x1.
  Bitmap b(size.expandedTo(QSize(1, 1)), kBitmapFormat);
  b.fill(0xff000000u);
  return b;
}
}  // namespace

struct OffscreenStage::Video {
  VideoFrameSequence frames;
  VideoFrameSequence::Frame next;
  bool hasNext = false;
  QRect box;
  double startMs = 0;
  std::function<void()> onEnded;
  std::unique_ptr<Timer> timer;
  std::shared_ptr<AudioStream> sound;
};

OffscreenStage::~OffscreenStage() = default;

OffscreenStage::OffscreenStage(QSize size, VirtualScheduler &scheduler, double fps)
    : control_(Black(size)), scheduler_(scheduler), fps_(fps > 0 ? fps : 30) {}

void OffscreenStage::PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                                  const std::vector<uint8_t> &randomList) {
  const double start = scheduler_.NowMs();
  // A cut takes no time: its one frame is on view at once.
  const bool cut = transition.TransitionType() == TTransitionType::ttFlickerFree;
  // At 30 fps, interval is 33.3 ms: a transition that emits 15 frames stamps them start+33.3
  // through start+500, then skips 500 ms.
  const double interval = cut ? 0 : 1000.0 / fps_;
  int emitted = 0;
  OffscreenFrames sink;
  sink.fps = fps_;
  sink.onFrame = [&](const Bitmap &frame, void *) {
    ++emitted;
    if (OnFrame) OnFrame(frame, start + emitted * interval);
  };
  RunTransitionOptions options;
  options.offscreen = &sink;
  RunSlideTransition(slide, transition, control_, control_.Picture(), randomList, options);
  frames_ += emitted;
  ++version_;
  // The frames took their time on the timeline.
  scheduler_.Skip(emitted * interval);
}

}  // namespace vistrola

namespace vistrola {

bool OffscreenStage::PlayVideo(const TSlide &slide, std::function<void()> onEnded) {
  auto video = std::make_unique<Video>();
  video->box = QRect(slide.PictureLeft, slide.PictureTop, slide.PictureWidth, slide.PictureHeight);
  if (video->box.isEmpty() || !video->frames.Open(slide.FileName)) return false;
  video->hasNext = video->frames.Next(video->next);
  // With an empty box, an unopenable file or no first frame, false is returned before any sound or
  // timer exists.
  if (!video->hasNext) return false;
  video->startMs = scheduler_.NowMs();
  video->onEnded = std::move(onEnded);
  // The soundtrack starts with the first frame.
  if (soundtrack_ && soundtrack_->Running()) {
    video->sound = soundtrack_->OpenStream(ResolveOnDisk(slide.FileName));
    if (video->sound) video->sound->Play(false);
  }
  video->timer = scheduler_.CreateTimer([this] { VideoStep(); });
  video_ = std::move(video);
  VideoStep();
  return true;
}

void OffscreenStage::VideoStep() {
  Video &v = *video_;
  v.timer->Stop();
  const double elapsed = scheduler_.NowMs() - v.startMs;
  // Catches up: every frame whose time has passed is drawn in turn, so after a large Skip the
  // latest one is left on view and the version moves once.
  if (v.hasNext && v.next.ptsMs <= elapsed) {
    QPainter p(&control_.Picture());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    while (v.hasNext && v.next.ptsMs <= elapsed) {
      p.drawImage(v.box, v.next.image);
      v.hasNext = v.frames.Next(v.next);
    }
    ++version_;
  }
  // After the last frame the wait runs to EndMs. For example, with end 1000 and elapsed 990, the
  // timer waits 10 ms. ceil with a 1 ms floor keeps a 0.2 ms gap from becoming a 0 ms timer.
  const double due = v.hasNext ? v.next.ptsMs : v.frames.EndMs();
  if (elapsed < due) {
    v.timer->Start(std::max(1, int(std::ceil(due - elapsed))));
  } else if (v.onEnded) {
    // Not from inside the timer's own call: the handler stops the video.
    scheduler_.Post(std::exchange(v.onEnded, nullptr));
  }
}

void OffscreenStage::StopVideo() {
  if (video_ && video_->sound) video_->sound->Stop();
  video_.reset();
}

}  // namespace vistrola
