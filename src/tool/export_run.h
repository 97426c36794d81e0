#pragma once
// The export itself: a timeline walked frame by frame on virtual time into an
// open encoder, its sound beside the pictures, progress on the way.
#include <cstdint>
#include <functional>
#include <string>

#include "media/video_encoder.h"
#include "tool/export_progress.h"
#include "tool/export_timeline.h"

namespace vistrola {

struct ExportOutcome {
  enum class Status {
    kDone,            // the whole timeline is in the file
    kStopped,         // asked to stop: the file holds what was done (or there is none)
    kTimelineFailed,  // a slide could not be made; no file
    kEncoderFailed,   // the file could not be written; no file
  } status = Status::kDone;
  int64_t frames = 0;      // pictures given to the encoder
  int64_t timelineUs = 0;  // the time they cover
  bool fileWritten = false;
  bool cut = false;  // the timeline ran past maxFrames and was cut there
  std::string error;
};

// encoder: open, with the timeline's sound rate. stopRequested is polled
// once a frame (a signal's flag). The encoder is finished or aborted on
// return.
ExportOutcome EncodeTimeline(ExportTimeline &timeline, VideoEncoder &encoder, int fps, ExportProgress &progress,
                             const std::function<bool()> &stopRequested, int64_t maxFrames);

}  // namespace vistrola
