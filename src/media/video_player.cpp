#include "media/video_player.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "media/audio_engine.h"
#include "media/video_frames.h"
#include "platform/paths.h"

namespace vistrola {

namespace {

// Decoded frames waiting for their time; bounds memory and decode-ahead.
constexpr size_t kQueueDepth = 3;
// The pacing timer never sleeps longer than this, so a clock that is not wall
// time (a test's, a paused one) is read again soon after it moves.
constexpr double kMaxWaitMs = 10;
}  // namespace

double SteadyVideoClock::NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct VideoPlayer::Decoding {
  VideoFrameSequence frames;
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
  if (!decoding->frames.Open(file, &stop_)) {
    error_ = decoding->frames.ErrorText();
    return false;
  }
  duration_ms_ = decoding->frames.DurationMs();
  size_ = decoding->frames.Size();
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
  VideoFrameSequence &frames = decoding_->frames;
  VideoFrameSequence::Frame frame;
  while (!stop_ && frames.Next(frame)) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return stop_ || queue_.size() < kQueueDepth; });
    if (stop_) return;
    queue_.push_back(Frame{std::move(frame.image), frame.ptsMs});
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  end_ms_ = frames.EndMs();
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
