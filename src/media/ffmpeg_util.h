#pragma once
// FFmpeg plumbing shared by the video readers (first frames, playback): one
// video stream of a file, demuxed and decoded frame by frame, and decoded
// frames turned into images. Not thread-safe: one thread at a time per object.
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace vistrola {

// Frames larger than this are refused before any pixel buffer is made for them;
// a corrupt header must not make us allocate gigabytes.
inline constexpr int64_t kMaxVideoFramePixels = int64_t{1} << 26;
bool VideoFrameSizeAllowed(int width, int height);

class VideoStreamDecoder {
 public:
  enum class OpenResult { kOk, kCannotOpen, kNoVideoStream, kNoDecoder };

  VideoStreamDecoder() = default;
  ~VideoStreamDecoder();
  VideoStreamDecoder(const VideoStreamDecoder &) = delete;
  VideoStreamDecoder &operator=(const VideoStreamDecoder &) = delete;

  // Opens `path` (a path on disk, not resolved further) and the decoder of its
  // best video stream. `abort` (may be null, must outlive this object) is
  // polled during reads; once it is true, blocking reads give up. On failure
  // `detail` holds FFmpeg's reason where it gave one.
  OpenResult Open(const std::string &path, const std::atomic<bool> *abort = nullptr);

  // The next decoded frame, owned by this object and valid until the next call
  // or Close; nullptr at the end of the stream, on a read failure, or when
  // `max_packets` packets in a row gave no frame. Packets the decoder rejects
  // are skipped.
  const AVFrame *NextFrame(int max_packets);

  void Close();

  // Valid after a successful Open.
  AVStream *Stream() const { return stream_; }
  AVFormatContext *Format() const { return format_; }
  const std::string &Detail() const { return detail_; }

 private:
  static int InterruptCallback(void *opaque);

  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  AVStream *stream_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
  const std::atomic<bool> *abort_ = nullptr;
  bool draining_ = false;
  std::string detail_;
};

// Converts `frame` into a new image of `size` in `format` (a 32-bit RGB
// format), scaling when the frame's size differs. `sws` carries the scaler from
// call to call (start with nullptr, free with sws_freeContext). Returns a null
// image when either size is not allowed or the conversion cannot be set up.
QImage ConvertVideoFrame(const AVFrame *frame, QSize size, QImage::Format format, SwsContext *&sws);

// FFmpeg's error text for an error code.
std::string FfmpegErrorText(int code);

}  // namespace vistrola
