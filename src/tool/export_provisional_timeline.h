#pragma once
// PROVISIONAL, until the show sequencer drives the export: every slide's
// picture, composed as render-slide composes it, held for the slide's time,
// with cuts between slides and no sound. It has the shape the export needs
// (ExportTimeline) so that the sequencer's off-screen stage takes its place
// without touching the encoder or the command.
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "media/image_load_thread.h"
#include "platform/clock.h"
#include "tool/export_timeline.h"

namespace vistrola {

class TSlideShow;

class ProvisionalCutsTimeline final : public ExportTimeline {
 public:
  // Slides from..to (indices in the show, inclusive) whose schedule allows
  // them at `now` (the show model's date-time), each composed at size. fetch:
  // the show's archive, or null. show and fetch must outlive the timeline.
  ProvisionalCutsTimeline(TSlideShow &show, QSize size, int from, int to, double now, const ArchiveFetch *fetch);

  int64_t EstimatedDurationUs() const override { return entries_.empty() ? 0 : entries_.back().endUs; }
  bool FrameAt(int64_t timeUs, QImage &frame) override;
  int AudioRate() const override { return 0; }
  int64_t TakeAudio(std::vector<float> &) override { return 0; }
  SlideMark CurrentSlide() const override;
  int SlidesToShow() const override { return int(entries_.size()); }
  std::string Error() const override { return error_; }

  // How long a slide stays on screen without its sounds (milliseconds).
  static int HoldMs(uint8_t duration, int32_t additionalTime);

 private:
  struct Entry {
    int index;
    int64_t startUs, endUs;
  };
  TSlideShow &show_;
  QSize size_;
  const ArchiveFetch *fetch_;
  FixedClock clock_;
  std::vector<Entry> entries_;
  size_t current_ = 0;
  bool composed_ = false;
  Bitmap canvas_;
  std::string error_;
};

}  // namespace vistrola
