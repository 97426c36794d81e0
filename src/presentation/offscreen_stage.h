#pragma once
// The stage without a screen: slides come on view on a picture of a fixed
// size, transitions are rendered frame by frame on virtual time (each frame
// worth 1000/fps ms, which the scheduler's clock then moves by), and every
// frame is handed to a sink. Tests and export run the real sequencer on it.
//
// The sequencer's thread only. The scheduler is not owned and must outlive it.
#include <functional>
#include <memory>

#include "platform/scheduler.h"
#include "presentation/slide_stage.h"
#include "transitions/picture_control.h"

namespace vistrola {

class OffscreenStage final : public SlideStage {
 public:
  OffscreenStage(QSize size, VirtualScheduler &scheduler, double fps = 30);
  ~OffscreenStage() override;

  // Each transition frame with its time on the scheduler's clock.
  std::function<void(const Bitmap &frame, double atMs)> OnFrame;

  // Video slides' sound plays through this engine (not owned; may be null).
  void SetSoundtrack(class AudioEngine *engine) { soundtrack_ = engine; }

  // What is on view now.
  const Bitmap &Picture() const { return control_.Picture(); }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  int TransitionFrames() const { return frames_; }
  // Changes whenever what is on view changes.
  uint64_t PictureVersion() const { return version_; }

  QSize CanvasSize() const override { return control_.Picture().size(); }
  Bitmap CurrentPicture() const override { return control_.Picture(); }
  void BeginShow(const TSlideShow &) override {}
  void PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                    const std::vector<uint8_t> &randomList) override;
  // Video frames land in the picture box at their times on the scheduler's clock.
  bool PlayVideo(const TSlide &slide, std::function<void()> onEnded) override;
  void StopVideo() override;
  void ApplyCursorRule(bool) override {}
  void RunEnded(int closeResult) override {
    ended_ = true;
    result_ = closeResult;
  }

 private:
  struct Video;
  void VideoStep();

  TOffscreenPictureControl control_;
  VirtualScheduler &scheduler_;
  double fps_;
  int frames_ = 0;
  uint64_t version_ = 0;
  bool ended_ = false;
  int result_ = 0;
  std::unique_ptr<Video> video_;
  class AudioEngine *soundtrack_ = nullptr;
};

}  // namespace vistrola
