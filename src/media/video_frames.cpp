/*
 * Decodes one video stream of a file frame by frame, converting each frame to an RGB32 image and
 * giving it a time in milliseconds counted from the first frame. Open resolves the file, turns
 * each decoder open result into error text, checks the frame size, and keeps the stream's time
 * base, a nominal frame interval and the header's duration. Next pulls frames from the decoder and
 * rebases their stamps on the first one. A stamp that does not move forward, or jumps more than
 * ten seconds, is replaced by the previous time plus the previous duration. Decoding owns the
 * decoder and the conversion context shared by all frames.
 */
#include "media/video_frames.h"

#include <algorithm>
#include <climits>

#include "media/ffmpeg_api.h"
#include "media/ffmpeg_util.h"
#include "platform/paths.h"

namespace vistrola {

namespace {
// A decoder that swallows this many packets without a frame has nothing left.
constexpr int kMaxPacketsPerFrame = 5000;
// Time stamps that jump further than this (damaged files) are not believed;
// the frame then follows its predecessor at the usual interval.
constexpr double kMaxFrameGapMs = 10000;
// Used when neither of the stream's frame rates gives an interval between 1 ms and kMaxFrameGapMs;
// 40 ms is 25 frames a second.
constexpr double kDefaultFrameMs = 40;

// Converts a count in time-base units to milliseconds, in double so large stamps do not overflow;
// 3000 at 1/90000 gives 3000 * 1 * 1000 / 90000 = 33.3 ms.
double ToMs(int64_t value, AVRational base) { return double(value) * base.num * 1000.0 / base.den; }
}  // namespace

struct VideoFrameSequence::Decoding {
  VideoStreamDecoder video;
  // Passed by reference to ConvertVideoFrame for every frame, so any context it stores here is
  // reused for later frames and freed with the decoding.
  SwsContext *sws = nullptr;
  // Milliseconds; kept when the stream's own time base is not a positive fraction, so ToMs never
  // divides by zero.
  AVRational time_base{1, 1000};
  double frame_ms = kDefaultFrameMs;  // nominal interval, for frames without their own
  ~Decoding() {
    if (sws) Ff().sws_freeContext(sws);
  }
};

VideoFrameSequence::VideoFrameSequence() = default;
VideoFrameSequence::~VideoFrameSequence() = default;

bool VideoFrameSequence::Open(const std::string &file, const std::atomic<bool> *abort) {
  // Dropped before anything is tried, so a failed Open leaves no decoder and Next returns false.
  d_.reset();
  error_.clear();
  first_ = true;
  endMs_ = 0;
  auto decoding = std::make_unique<Decoding>();
  const std::string quoted = "\"" + file + "\"";
  const auto result = decoding->video.Open(ResolveOnDisk(file), abort);
  const std::string &detail = decoding->video.Detail();
  switch (result) {
    case VideoStreamDecoder::OpenResult::kOk: break;
    case VideoStreamDecoder::OpenResult::kCannotOpen:
      error_ = "Cannot open the video file " + quoted + (detail.empty() ? "" : ": " + detail);
      return false;
    case VideoStreamDecoder::OpenResult::kNoVideoStream: error_ = quoted + " holds no video"; return false;
    case VideoStreamDecoder::OpenResult::kNoDecoder:
      error_ = "The video in " + quoted + " cannot be decoded" + (detail.empty() ? "" : ": " + detail);
      return false;
  }
  const AVStream *stream = decoding->video.Stream();
  const int width = stream->codecpar->width, height = stream->codecpar->height;
  if (!VideoFrameSizeAllowed(width, height)) {
    error_ = "The video in " + quoted + " has an unusable frame size " + std::to_string(width) + " x " +
             std::to_string(height);
    return false;
  }
  if (stream->time_base.num > 0 && stream->time_base.den > 0) decoding->time_base = stream->time_base;
  // The average rate is preferred, with r_frame_rate as the fallback; 30000/1001 gives 33.37 ms. A
  // rate outside 1 ms to 10 s per frame is ignored.
  for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
    if (rate.num <= 0 || rate.den <= 0) continue;
    const double ms = 1000.0 * rate.den / rate.num;
    if (ms >= 1 && ms <= kMaxFrameGapMs) {
      decoding->frame_ms = ms;
      break;
    }
  }
  // The stream's duration is in its own time base; the container's is in AV_TIME_BASE units
  // (microseconds), hence the division to get milliseconds.
  double duration = 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    duration = ToMs(stream->duration, decoding->time_base);
  else if (decoding->video.Format()->duration > 0)
    duration = decoding->video.Format()->duration / (AV_TIME_BASE / 1000.0);
  // Kept within int; a negative or missing duration becomes 0.
  durationMs_ = int(std::clamp(duration, 0.0, double(INT_MAX)));
  size_ = QSize(width, height);
  d_ = std::move(decoding);
  return true;
}

bool VideoFrameSequence::Next(Frame &out) {
  if (!d_) return false;
  Decoding &d = *d_;
  for (;;) {
    const AVFrame *frame = d.video.NextFrame(kMaxPacketsPerFrame);
    if (!frame) return false;
    const int64_t stamp = frame->best_effort_timestamp;
    const bool stamped = stamp != AV_NOPTS_VALUE;
    double pts;
    // The first frame's stamp becomes time 0, and later stamps are counted from it; an unstamped
    // first frame sets the base to 0.
    if (first_) {
      baseMs_ = stamped ? ToMs(stamp, d.time_base) : 0;
      pts = 0;
    } else {
      const double expected = lastPts_ + lastDuration_;
      pts = stamped ? ToMs(stamp, d.time_base) - baseMs_ : expected;
      // With a last time of 1000 and a duration of 40, a stamp giving 960, 1000 or 12000 is
      // replaced by 1040.
      if (!(pts > lastPts_ && pts <= lastPts_ + kMaxFrameGapMs)) pts = expected;
    }
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const int64_t frame_duration = frame->duration;
#else
    const int64_t frame_duration = frame->pkt_duration;
#endif
    double duration = frame_duration > 0 ? ToMs(frame_duration, d.time_base) : d.frame_ms;
    // A duration that is missing, not positive or over 10 s falls back to the nominal interval.
    if (!(duration > 0 && duration <= kMaxFrameGapMs)) duration = d.frame_ms;
    // The timing is updated before conversion, so a frame skipped below still moves the clock on
    // and the next frame follows it.
    first_ = false;
    lastPts_ = pts;
    lastDuration_ = duration;
    endMs_ = pts + duration;
    QImage image = ConvertVideoFrame(frame, size_, QImage::Format_RGB32, d.sws);
    if (image.isNull()) continue;
    out = Frame{std::move(image), pts, duration};
    return true;
  }
}

}  // namespace vistrola
