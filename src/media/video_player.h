#pragma once
// Playback of a video slide's file: frames decoded on a worker thread, handed
// to the presentation window at their presentation times, and an end notice.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vistrola {

class AudioEngine;
class AudioStream;

// The time base frames are paced against. Read only on the player's thread.
class VideoClock {
 public:
  virtual ~VideoClock() = default;
  // Milliseconds on a scale that never goes back; the origin is arbitrary.
  virtual double NowMs() = 0;
};

// std::chrono::steady_clock.
class SteadyVideoClock final : public VideoClock {
 public:
  double NowMs() override;
};

// Lives on one thread with an event loop (the UI thread); every method must be
// called there, and the signals are emitted there. The file's sound plays
// through the audio engine given to SetSoundtrack, from the first frame on.
//
// Open, then Play: the first frame is handed out as soon as it is decoded and
// the others follow at their time stamps measured from it. Every decoded frame
// is handed out once, in order, never before its time; frames that fall behind
// (a busy event loop) follow at once. Ended comes once, when the last frame's
// display time has run out. Close (also by a later Open or the destructor)
// stops the worker and waits for it; no signal of the closed file comes after
// it returns. The player may be closed from inside its own signals, but not
// deleted there (use deleteLater).
class VideoPlayer : public QObject {
  Q_OBJECT

 public:
  // `clock` (not owned, must outlive the player) may be null for a steady clock.
  explicit VideoPlayer(VideoClock *clock = nullptr, QObject *parent = nullptr);
  ~VideoPlayer() override;

  // The engine the soundtrack plays through (not owned; must outlive the
  // player); null: videos play silently. Takes effect at the next Open.
  void SetSoundtrack(AudioEngine *engine) { audio_ = engine; }
  // The soundtrack's stream while one plays (tests).
  AudioStream *Soundtrack() const { return soundtrack_.get(); }

  // Resolves `file` as a show-referenced name and opens its video stream.
  // False for a missing file, a file without a decodable video stream, or a
  // frame size above the limit; ErrorText() then says why.
  bool Open(const std::string &file);
  // Starts the worker and the pacing; does nothing unless open and not yet
  // played.
  void Play();
  void Close();

  bool IsOpen() const { return open_; }
  // From Play until Ended or Close.
  bool IsPlaying() const { return playing_; }
  // Of the open file; frames come at this size. Empty when not open.
  QSize VideoSize() const { return size_; }
  // As the file's header states it; 0 when not open or unknown.
  int DurationMs() const { return duration_ms_; }
  // Why the last Open failed; empty after a successful one.
  const std::string &ErrorText() const { return error_; }

 signals:
  // An RGB32 image of VideoSize().
  void FrameReady(const QImage &frame);
  void Ended();

 private:
  struct Frame {
    QImage image;
    double pts_ms = 0;  // from the first frame
  };

  void RunWorker();  // worker thread
  void Present();    // player's thread, on the pacing timer
  void ScheduleNext(double delay_ms);

  VideoClock *clock_;
  SteadyVideoClock steady_clock_;
  AudioEngine *audio_ = nullptr;
  std::shared_ptr<AudioStream> soundtrack_;  // open with the file, playing from the first frame
  QTimer pacer_;

  // Player's thread only.
  bool open_ = false;
  bool playing_ = false;
  bool started_ = false;     // the first frame was handed out
  double origin_ms_ = 0;     // clock time of pts 0, once started_
  uint64_t session_ = 0;     // changes with every Close, so a signal handler's Close is noticed
  QSize size_;
  int duration_ms_ = 0;
  std::string error_;

  // The decoder state lives in the worker while it runs, on the player's
  // thread otherwise; the thread join hands it over.
  struct Decoding;
  std::unique_ptr<Decoding> decoding_;
  std::thread worker_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable space_;  // the worker waits here for room in the queue
  std::deque<Frame> queue_;
  bool finished_ = false;  // the worker has queued its last frame
  double end_ms_ = 0;      // when the last frame's time runs out, once finished_
  std::atomic<bool> stop_{false};
};

}  // namespace vistrola
