#pragma once
// The export's timeline: the show's own sequencer on virtual time with the
// off-screen stage, so every slide is composed, shown through its transition
// and held exactly as the player does it, once, from one slide to another.
// The timeline plays on a thread of its own, a few frames ahead of the
// export's frame times, so composing and transitions overlap with encoding.
//
// Methods are called on one thread (the export's). The show and the fetch
// callback must outlive the timeline; the show is not touched by the caller
// while the timeline exists.
#include <QSize>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "media/image_load_thread.h"
#include "platform/clock.h"
#include "platform/scheduler.h"
#include "media/audio_engine.h"
#include "media/audio_output.h"
#include "presentation/offscreen_stage.h"
#include "presentation/show_sound_control.h"
#include "presentation/show_sequencer.h"
#include "presentation/slide_prefetcher.h"
#include "tool/export_timeline.h"

namespace vistrola {

class TSlideShow;

struct ShowTimelineOptions {
  QSize size{1920, 1080};
  int fps = 30;
  int from = 0, to = -1;  // slide indices, inclusive; -1: the last
  double now = 0;         // the model's date-time schedules are judged at
  const ArchiveFetch *fetch = nullptr;
  std::string extractionFolder;  // where fetched files land
  bool sound = true;             // mix the show's sounds (and videos' soundtracks)
  int sampleRate = 48000;
};

class ShowTimeline final : public ExportTimeline {
 public:
  ShowTimeline(TSlideShow &show, ShowTimelineOptions options);
  ~ShowTimeline() override;

  int64_t EstimatedDurationUs() const override { return estimateUs_; }
  bool FrameAt(int64_t timeUs, QImage &frame) override;
  int AudioRate() const override { return audioRate_; }
  int64_t TakeAudio(std::vector<float> &pcm) override;
  SlideMark CurrentSlide() const override;
  int SlidesToShow() const override { return slidesToShow_; }

  // How long a slide stays when nothing but its own time decides (ms).
  static int HoldMs(uint8_t duration, int32_t additionalTime);

 private:
  void Produce();
  // How long a slide is likely to stay, its sound's length included (progress only).
  int EstimateMs(const TSlide &slide);

  TSlideShow &show_;
  ShowTimelineOptions options_;
  FixedClock now_;
  VirtualScheduler scheduler_;
  OffscreenStage stage_;
  SlidePrefetcher prefetcher_;
  // The show's sounds, mixed by the player's mixer into a capture output.
  AudioEngine engine_;
  CaptureAudioOutput *capture_ = nullptr;  // owned by the engine
  std::unique_ptr<ShowSoundControl> sounds_;
  int audioRate_ = 0;
  std::unique_ptr<ShowSequencer> sequencer_;
  int64_t estimateUs_ = 0;
  int slidesToShow_ = 0;

  // Shared between the export's thread and the timeline's; under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<double, Bitmap>> pending_;  // transition frames not yet handed out
  Bitmap reachedPicture_;                          // on view when the timeline reached reachedMs_
  uint64_t reachedVersion_ = 0;
  double targetMs_ = -1, reachedMs_ = -1;
  double endMs_ = -1;  // when the show ended; -1 while it plays
  bool quit_ = false;
  std::vector<SlideMark> marks_;
  std::vector<int16_t> audio_;  // captured, not yet taken
  int64_t audioFirst_ = 0;      // the frame audio_ starts at

  // The export's thread only.
  Bitmap onView_;
  size_t currentMark_ = 0;
  std::thread thread_;
};

}  // namespace vistrola
