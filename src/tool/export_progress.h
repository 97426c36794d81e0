#pragma once
// An export's progress for the person waiting for it: on a terminal one bar
// that redraws in place (share of the timeline, frames, speed as a multiple of
// real time, time left); otherwise, for logs, one line per slide.
#include <cstdint>
#include <functional>
#include <string>

namespace vistrola {

class ExportProgress {
 public:
  using Writer = std::function<void(const std::string &text)>;
  using WallClock = std::function<double()>;  // seconds on any steady scale

  // terminal: draw the bar, columns wide (at least 40 are used).
  ExportProgress(bool terminal, int columns, Writer write, WallClock clock);
  // Standard error, as a bar when it is a terminal.
  static ExportProgress ForStderr();

  // totalUs: the timeline's expected length (0: unknown); slides: how many.
  void Start(int64_t totalUs, int slides);
  // ordinal counts from 1 among the slides shown; index is the show's.
  void SlideStarted(int ordinal, int index, int64_t atUs);
  // frames encoded or queued so far, and the timeline time they cover.
  void FramesDone(int64_t frames, int64_t timelineUs);
  // The last word: how it ended ("done", "stopped", "failed").
  void Finish(const std::string &outcome, int64_t frames, int64_t timelineUs);

  // "m:ss" or "h:mm:ss".
  static std::string Clock(double seconds);

 private:
  std::string Bar(int64_t frames, int64_t timelineUs) const;
  double Speed(int64_t timelineUs) const;

  bool terminal_;
  int columns_;
  Writer write_;
  WallClock clock_;
  int64_t totalUs_ = 0;
  int slides_ = 0;
  double started_ = 0, lastDraw_ = -1;
  bool drawn_ = false;
};

}  // namespace vistrola
