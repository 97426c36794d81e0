/*
 * Reports an export's progress through a writer and a clock passed in from outside, so the
 * formatting does not depend on a real terminal or on wall time. On a terminal, FramesDone redraws
 * one carriage-return line at most ten times a second, and SlideStarted stays silent. Otherwise
 * only SlideStarted prints, one line per slide. Start must come first: it sets the total, the
 * slide count and the wall-clock origin that Speed and Finish measure from. Finish draws a last
 * full bar on success, ends the bar's line, and prints a summary either way.
 */
#include "tool/export_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vistrola {

ExportProgress::ExportProgress(bool terminal, int columns, Writer write, WallClock clock)
    : terminal_(terminal), columns_(std::max(columns, 40)), write_(std::move(write)), clock_(std::move(clock)) {}

ExportProgress ExportProgress::ForStderr() {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int columns = 80;
  winsize ws{};
  // The terminal is asked for its width only when stderr is one; a failed ioctl or a zero column
  // count keeps 80.
  if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
  return ExportProgress(
      terminal, columns,
      [](const std::string &text) {
        // Flushed after each write so that a bar ending without a newline shows at once.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      },
      [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); });
}

std::string ExportProgress::Clock(double seconds) {
  // Rounded to whole seconds, with negatives taken as 0: 3725.4 s becomes 3725 and prints as
  // 1:02:05, while 125 s prints as 2:05.
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

void ExportProgress::Start(int64_t totalUs, int slides) {
  totalUs_ = std::max<int64_t>(totalUs, 0);
  slides_ = slides;
  // Wall time is counted from here; Speed and Finish subtract this origin.
  started_ = clock_();
  lastDraw_ = -1;
}

double ExportProgress::Speed(int64_t timelineUs) const {
  const double wall = clock_() - started_;
  // Timeline seconds per wall second, so 12 s of video in 4 s gives 3.0. Under 50 ms of wall time
  // it returns 0, which the callers take as no speed to print.
  return wall > 0.05 ? double(timelineUs) / 1e6 / wall : 0;
}

std::string ExportProgress::Bar(int64_t frames, int64_t timelineUs) const {
  const double speed = Speed(timelineUs);
  std::string tail = "  frame " + std::to_string(frames);
  char buf[64];
  if (speed > 0) {
    std::snprintf(buf, sizeof buf, "  %.1fx", speed);
    tail += buf;
  }
  // With no known total there is no share to draw, so only the video time covered is shown. The
  // trailing escape clears what is left of a longer earlier line.
  if (totalUs_ <= 0) return "\r" + Clock(double(timelineUs) / 1e6) + " of video" + tail + "\x1b[K";
  const double share = std::clamp(double(timelineUs) / double(totalUs_), 0.0, 1.0);
  // Time left assumes the current speed holds: 60 s still to go at 2.0x gives 0:30.
  if (speed > 0 && share < 1) tail += "  " + Clock(double(totalUs_ - timelineUs) / 1e6 / speed) + " left";
  std::snprintf(buf, sizeof buf, "\r%3d%% [", int(share * 100));
  std::string line = buf;
  // Room kept for the longest tail, so that the bar keeps its length.
  const int width = std::max(10, columns_ - int(line.size()) - 44);
  // With 80 columns the prefix "\r 42% [" is 7 characters, so the width is 80-7-44=29, and 42%
  // fills int(0.42*29)=12 of them.
  const int filled = int(share * width);
  line += std::string(size_t(filled), '#') + std::string(size_t(width - filled), '-') + "]" + tail + "\x1b[K";
  return line;
}

void ExportProgress::SlideStarted(int ordinal, int index, int64_t atUs) {
  // On a terminal the bar carries the progress, and extra lines would break its in-place redraw.
  if (terminal_) return;
  std::string line = "slide " + std::to_string(ordinal);
  if (slides_ > 0) line += " of " + std::to_string(slides_);
  line += " (show slide " + std::to_string(index) + ") at " + Clock(double(atUs) / 1e6);
  // The percentage is clamped because a slide can start past a total that was underestimated.
  if (totalUs_ > 0)
    line += ", " + std::to_string(int(std::clamp(double(atUs) / double(totalUs_), 0.0, 1.0) * 100)) + "%";
  const double speed = Speed(atUs);
  if (speed > 0) {
    char buf[48];
    std::snprintf(buf, sizeof buf, ", %.1fx real time", speed);
    line += buf;
  }
  write_(line + "\n");
}

void ExportProgress::FramesDone(int64_t frames, int64_t timelineUs) {
  if (!terminal_) return;
  const double now = clock_();
  if (drawn_ && now - lastDraw_ < 0.1) return;  // ten redraws a second are plenty
  lastDraw_ = now;
  drawn_ = true;
  // Time is capped at the total so the bar never passes 100% while the estimate is short. With no
  // total, the time passes through unchanged.
  write_(Bar(frames, std::min(timelineUs, totalUs_ > 0 ? totalUs_ : timelineUs)));
}

void ExportProgress::Finish(const std::string &outcome, int64_t frames, int64_t timelineUs) {
  const double wall = clock_() - started_;
  if (terminal_) {
    if (outcome == "done" && totalUs_ > 0) {
      // For the final bar the total is raised to at least the time reached, so the share is 1 and
      // no time left is shown. It is restored afterwards.
      const int64_t total = totalUs_;
      totalUs_ = std::max(total, timelineUs);
      write_(Bar(frames, totalUs_));
      totalUs_ = total;
    }
    // Ends the bar's line so that the summary starts on its own line. It is skipped when no bar
    // was drawn and the run did not finish.
    if (drawn_ || outcome == "done") write_("\n");
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s: %lld frames, %s of video in %s", outcome.c_str(), static_cast<long long>(frames),
                Clock(double(timelineUs) / 1e6).c_str(), Clock(wall).c_str());
  std::string line = buf;
  // Speed is left out for runs under 50 ms of wall time, as in Speed.
  if (wall > 0.05) {
    std::snprintf(buf, sizeof buf, " (%.1fx real time)", double(timelineUs) / 1e6 / wall);
    line += buf;
  }
  write_(line + "\n");
}

}  // namespace vistrola
