#pragma once
// A video file's frames in order, each converted to an image with its time
// from the first frame and how long it stays. Damaged time stamps are not
// believed: such a frame follows its predecessor at the usual interval.
// One thread at a time.
#include <QImage>
#include <QSize>
#include <atomic>
#include <memory>
#include <string>

namespace vistrola {

class VideoFrameSequence {
 public:
  struct Frame {
    QImage image;  // RGB32, Size()
    double ptsMs = 0;
    double durationMs = 0;
  };

  VideoFrameSequence();
  ~VideoFrameSequence();
  VideoFrameSequence(const VideoFrameSequence &) = delete;
  VideoFrameSequence &operator=(const VideoFrameSequence &) = delete;

  // Resolves `file` as a show-referenced name and opens its video stream.
  // abort (may be null, must outlive this object) is polled during reads.
  // False for a missing file, a file without a decodable video stream, or a
  // frame size above the limit; ErrorText() then says why.
  bool Open(const std::string &file, const std::atomic<bool> *abort = nullptr);
  // The next frame; false at the end of the stream. A frame that cannot be
  // converted is skipped, keeping the timing of the rest.
  bool Next(Frame &frame);
  // When the last frame handed out stops showing (0 before any).
  double EndMs() const { return endMs_; }

  QSize Size() const { return size_; }
  // As the file's header states it; 0 when unknown.
  int DurationMs() const { return durationMs_; }
  const std::string &ErrorText() const { return error_; }

 private:
  struct Decoding;
  std::unique_ptr<Decoding> d_;
  QSize size_;
  int durationMs_ = 0;
  std::string error_;
  bool first_ = true;
  double baseMs_ = 0, lastPts_ = 0, lastDuration_ = 0, endMs_ = 0;
};

}  // namespace vistrola
