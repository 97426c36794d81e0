#include "presentation/offscreen_stage.h"

#include "presentation/transition_runner.h"

namespace vistrola {

namespace {
Bitmap Black(QSize size) {
  Bitmap b(size.expandedTo(QSize(1, 1)), kBitmapFormat);
  b.fill(0xff000000u);
  return b;
}
}  // namespace

OffscreenStage::OffscreenStage(QSize size, VirtualScheduler &scheduler, double fps)
    : control_(Black(size)), scheduler_(scheduler), fps_(fps > 0 ? fps : 30) {}

void OffscreenStage::PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                                  const std::vector<uint8_t> &randomList) {
  const double start = scheduler_.NowMs();
  // A cut takes no time: its one frame is on view at once.
  const bool cut = transition.TransitionType() == TTransitionType::ttFlickerFree;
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
  // The frames took their time on the timeline.
  scheduler_.Advance(emitted * interval);
}

}  // namespace vistrola
