#include "tool/export_provisional_timeline.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "show/compose_prepare.h"
#include "show/slide_show.h"

namespace vistrola {

int ProvisionalCutsTimeline::HoldMs(uint8_t duration, int32_t additionalTime) {
  switch (duration) {
    case sdEnterPressed:
      return 5000;  // a screen-saver run never waits for a key
    case sdForeSoundSync:
    case sdBackSoundSync:
      return 1500;  // what a sync slide waits when its sound is missing
    default:
      // Without sound a slide that waits for its sound's end waits only its
      // additional time.
      return std::max(1, int(additionalTime));
  }
}

ProvisionalCutsTimeline::ProvisionalCutsTimeline(TSlideShow &show, QSize size, int from, int to, double now,
                                                 const ArchiveFetch *fetch)
    : show_(show), size_(size), fetch_(fetch), clock_(now) {
  int64_t at = 0;
  to = std::min(to, show.SlideCount() - 1);
  for (int i = std::max(0, from); i <= to; ++i) {
    const TSlide &slide = *show.SlideAt(i);
    if (!slide.Schedule.IsActiveNow(now)) continue;
    TSlide copy(&show);
    copy.ApplyStyleSheet(slide, show.StyleSheet, false);
    if (!copy.Displayable()) continue;
    const int64_t hold = int64_t(HoldMs(copy.Duration, copy.Additional_Time)) * 1000;
    entries_.push_back({i, at, at + hold});
    at += hold;
  }
  canvas_ = Bitmap(size, kBitmapFormat);
  canvas_.fill(0xff000000u);
}

bool ProvisionalCutsTimeline::FrameAt(int64_t timeUs, QImage &frame) {
  if (!error_.empty()) return false;
  while (current_ < entries_.size() && timeUs >= entries_[current_].endUs) {
    ++current_;
    composed_ = false;
  }
  if (current_ >= entries_.size()) return false;
  if (!composed_) {
    // Over the picture before, as the screen has it.
    Bitmap next = canvas_.copy();
    try {
      ComposeAsPresented(show_, entries_[current_].index, next, nullptr, kComposeAll, fetch_, &clock_);
    } catch (const std::exception &e) {
      error_ = "slide " + std::to_string(entries_[current_].index) + ": " + e.what();
      return false;
    }
    canvas_ = next;
    composed_ = true;
  }
  frame = canvas_;
  return true;
}

ExportTimeline::SlideMark ProvisionalCutsTimeline::CurrentSlide() const {
  if (!composed_ || current_ >= entries_.size()) return {};
  return {entries_[current_].index, int(current_) + 1, entries_[current_].startUs};
}

}  // namespace vistrola
