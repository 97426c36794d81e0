#include "media/video_player.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "media/audio_engine.h"
#include "media/ffmpeg_api.h"

#include "media/ffmpeg_util.h"
#include "platform/paths.h"

namespace vistrola {

namespace {

// Decoded frames waiting for their time; bounds memory and decode-ahead.
constexpr size_t kQueueDepth = 3;
// The pacing timer never sleeps longer than this, so a clock that is not wall
// time (a test's, a paused one) is read again soon after it moves.
constexpr double kMaxWaitMs = 10;
// A decoder that swallows this many packets without a frame has nothing left.
constexpr int kMaxPacketsPerFrame = 5000;
// Time stamps that jump further than this (damaged files) are not believed;
// the frame then follows its predecessor at the usual interval.
constexpr double kMaxFrameGapMs = 10000;
constexpr double kDefaultFrameMs = 40;

double ToMs(int64_t value, AVRational base) { return double(value) * base.num * 1000.0 / base.den; }

}  // namespace

double SteadyVideoClock::NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct VideoPlayer::Decoding {
  VideoStreamDecoder video;
  SwsContext *sws = nullptr;
  AVRational time_base{1, 1000};
  double frame_ms = kDefaultFrameMs;  // nominal interval, for frames without their own
  QSize size;                         // every frame is delivered at this size
  ~Decoding() { Ff().sws_freeContext(sws); }
};

VideoPlayer::VideoPlayer(VideoClock *clock, QObject *parent)
    : QObject(parent), clock_(clock ? clock : &steady_clock_) {
  pacer_.setSingleShot(true);
  pacer_.setTimerType(Qt::PreciseTimer);
  connect(&pacer_, &QTimer::timeout, this, &VideoPlayer::Present);
}

VideoPlayer::~VideoPlayer() { Close(); }

bool VideoPlayer::Open(const std::string &file) {
  Close();
  error_.clear();
  auto decoding = std::make_unique<Decoding>();
  const std::string quoted = "\"" + file + "\"";
  const auto result = decoding->video.Open(ResolveOnDisk(file), &stop_);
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
  for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
    if (rate.num <= 0 || rate.den <= 0) continue;
    const double ms = 1000.0 * rate.den / rate.num;
    if (ms >= 1 && ms <= kMaxFrameGapMs) {
      decoding->frame_ms = ms;
      break;
    }
  }
  double duration = 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    duration = ToMs(stream->duration, decoding->time_base);
  else if (decoding->video.Format()->duration > 0)
    duration = decoding->video.Format()->duration / (AV_TIME_BASE / 1000.0);
  duration_ms_ = int(std::clamp(duration, 0.0, double(INT_MAX)));
  size_ = decoding->size = QSize(width, height);
  decoding_ = std::move(decoding);
  // A file without sound, or a run without sound, plays silently.
  if (audio_ && audio_->Running()) soundtrack_ = audio_->OpenStream(ResolveOnDisk(file));
  open_ = true;
  return true;
}

void VideoPlayer::Play() {
  if (!open_ || playing_ || worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    finished_ = false;
    end_ms_ = 0;
  }
  playing_ = true;
  started_ = false;
  worker_ = std::thread(&VideoPlayer::RunWorker, this);
  ScheduleNext(0);
}

void VideoPlayer::Close() {
  pacer_.stop();
  ++session_;
  if (worker_.joinable()) {
    {
      // Under the lock, so the worker cannot miss the wake-up between its
      // check and its wait.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    worker_.join();
  }
  decoding_.reset();
  soundtrack_.reset();
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    finished_ = false;
  }
  stop_ = false;
  open_ = playing_ = started_ = false;
  size_ = QSize();
  duration_ms_ = 0;
}

void VideoPlayer::RunWorker() {
  Decoding &d = *decoding_;
  bool first = true;
  double base_ms = 0;  // stamp of the first frame
  double last_pts = 0, last_duration = 0;
  while (!stop_) {
    const AVFrame *frame = d.video.NextFrame(kMaxPacketsPerFrame);
    if (!frame) break;
    const int64_t stamp = frame->best_effort_timestamp;
    const bool stamped = stamp != AV_NOPTS_VALUE;
    double pts;
    if (first) {
      base_ms = stamped ? ToMs(stamp, d.time_base) : 0;
      pts = 0;
    } else {
      const double expected = last_pts + last_duration;
      pts = stamped ? ToMs(stamp, d.time_base) - base_ms : expected;
      if (!(pts > last_pts && pts <= last_pts + kMaxFrameGapMs)) pts = expected;
    }
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const int64_t frame_duration = frame->duration;
#else
    const int64_t frame_duration = frame->pkt_duration;
#endif
    double duration = frame_duration > 0 ? ToMs(frame_duration, d.time_base) : d.frame_ms;
    if (!(duration > 0 && duration <= kMaxFrameGapMs)) duration = d.frame_ms;
    first = false;
    last_pts = pts;
    last_duration = duration;
    // A frame that cannot be converted (damaged, odd size) leaves a gap but
    // keeps the timing of the rest.
    QImage image = ConvertVideoFrame(frame, d.size, QImage::Format_RGB32, d.sws);
    if (image.isNull()) continue;
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return stop_ || queue_.size() < kQueueDepth; });
    if (stop_) return;
    queue_.push_back(Frame{std::move(image), pts});
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  end_ms_ = first ? 0 : last_pts + last_duration;
}

void VideoPlayer::Present() {
  if (!playing_) return;
  const uint64_t session = session_;
  const double now = clock_->NowMs();
  std::vector<Frame> due;
  bool ended = false;
  double next_ms = NAN;
  {
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
      if (!started_) {
        started_ = true;
        origin_ms_ = now - queue_.front().pts_ms;
        // The sound starts with the picture.
        if (soundtrack_) soundtrack_->Play(false);
      }
      if (origin_ms_ + queue_.front().pts_ms > now) break;
      due.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    if (!queue_.empty()) {
      next_ms = origin_ms_ + queue_.front().pts_ms;
    } else if (finished_) {
      // Judged under the same lock as the empty queue: no frame can follow.
      const double end_at = started_ ? origin_ms_ + end_ms_ : now;
      if (now >= end_at) ended = true;
      else next_ms = end_at;
    }
  }
  if (!due.empty()) space_.notify_one();
  for (const Frame &frame : due) {
    emit FrameReady(frame.image);
    if (session != session_) return;  // closed or reopened by a receiver
  }
  if (ended) {
    playing_ = false;
    emit Ended();
    return;
  }
  ScheduleNext(std::isnan(next_ms) ? kMaxWaitMs : next_ms - clock_->NowMs());
}

void VideoPlayer::ScheduleNext(double delay_ms) {
  pacer_.start(int(std::ceil(std::clamp(delay_ms, 0.0, kMaxWaitMs))));
}

}  // namespace vistrola
