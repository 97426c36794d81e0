/*
 * Drives one export. Each frame index is turned into a timeline time, the timeline's picture for
 * that time goes to the encoder, and any sound mixed since the last frame follows it. The loop
 * ends on a stop request, on reaching maxFrames, when the timeline runs out or fails, or when the
 * encoder refuses a frame or sound; the status records which. Afterwards the encoder is aborted on
 * a timeline failure and finished otherwise. The progress reporter, started before the first
 * frame, gets the final outcome.
 */
#include "tool/export_run.h"

#include <vector>

namespace vistrola {

ExportOutcome EncodeTimeline(ExportTimeline &timeline, VideoEncoder &encoder, int fps, ExportProgress &progress,
                             const std::function<bool()> &stopRequested, int64_t maxFrames) {
  using Status = ExportOutcome::Status;
  ExportOutcome out;
  progress.Start(timeline.EstimatedDurationUs(), timeline.SlidesToShow());
  // Each time is computed from the index rather than accumulated, so rounding never drifts: at 30
  // fps, frame 1 is at 33333 us and frame 3 at exactly 100000.
  auto frameTime = [fps](int64_t i) { return i * 1000000 / fps; };
  QImage frame;
  std::vector<float> pcm;
  int shownOrdinal = 0;
  int64_t i = 0;
  for (;; ++i) {
    // The caller's flag is passed on to the encoder, so the encoder's stop state is the one
    // checked.
    if (stopRequested && stopRequested()) encoder.RequestStop();
    if (encoder.StopRequested()) {
      out.status = Status::kStopped;
      break;
    }
    // Checked before FrameAt, so at most maxFrames pictures are taken. out.cut records that the
    // timeline was not exhausted.
    if (i >= maxFrames) {
      out.cut = true;
      break;
    }
    if (!timeline.FrameAt(frameTime(i), frame)) {
      out.error = timeline.Error();
      // A false result with no error is the show's normal end and leaves the status at done.
      if (!out.error.empty()) out.status = Status::kTimelineFailed;
      break;
    }
    const ExportTimeline::SlideMark mark = timeline.CurrentSlide();
    // Index -1 means no slide yet. Progress hears of each slide once, when its ordinal changes.
    if (mark.ordinal != shownOrdinal && mark.index >= 0) {
      shownOrdinal = mark.ordinal;
      progress.SlideStarted(mark.ordinal, mark.index, mark.startUs);
    }
    if (!encoder.AddFrame(frame, i)) {
      // A stop request between the check above and here takes nothing more.
      out.status = encoder.StopRequested() && encoder.Failure() == EncoderFailure::kNone ? Status::kStopped
                                                                                         : Status::kEncoderFailed;
      break;
    }
    if (timeline.AudioRate() > 0) {
      pcm.clear();
      const int64_t position = timeline.TakeAudio(pcm);
      // The pcm is interleaved stereo, so the sample frame count is half its length.
      if (!pcm.empty() && !encoder.AddAudio(pcm.data(), int64_t(pcm.size() / 2), position)) {
        out.status = encoder.StopRequested() && encoder.Failure() == EncoderFailure::kNone ? Status::kStopped
                                                                                           : Status::kEncoderFailed;
        ++i;  // the picture was taken
        break;
      }
    }
    // Reported as frames completed, so the time covered reaches the start of the next frame.
    progress.FramesDone(i + 1, frameTime(i + 1));
  }
  // Here i counts the pictures the encoder accepted.
  out.frames = i;
  out.timelineUs = frameTime(i);
  // The show's end moved the timeline past the last frame's time: the sound
  // under that last frame is still to come.
  if (out.status == Status::kDone && !out.cut && timeline.AudioRate() > 0) {
    pcm.clear();
    const int64_t position = timeline.TakeAudio(pcm);
    if (!pcm.empty()) encoder.AddAudio(pcm.data(), int64_t(pcm.size() / 2), position);
  }

  if (out.status == Status::kTimelineFailed) {
    encoder.Abort();
  } else if (encoder.Finish()) {
    out.fileWritten = true;
  } else if (out.status != Status::kStopped || out.frames > 0) {
    out.status = Status::kEncoderFailed;
  }
  if (out.status == Status::kEncoderFailed) out.error = encoder.Error();
  progress.Finish(out.status == Status::kDone      ? "done"
                  : out.status == Status::kStopped ? "stopped"
                                                   : "failed",
                  out.frames, out.timelineUs);
  return out;
}

}  // namespace vistrola
