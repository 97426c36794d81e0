#pragma once
// Writing a video file through FFmpeg's libraries: pictures in, converted and
// encoded on a thread of the encoder's own, so that whoever renders them goes
// on with the next one meanwhile; stereo PCM beside them, resampled for the
// sound encoder. The file is written as OUT.partial and renamed to OUT only
// when its trailer is written, so a file under the final name is always one
// that plays to its end.
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVStream;

namespace vistrola {

// The containers (by extension) and video codecs the export writes, with what
// goes together. None of this needs FFmpeg: options are checked before any
// work starts.
struct OutputChoice {
  std::string extension;   // ".mp4", ".mkv", ".webm", ".mov"
  std::string videoCodec;  // "h264", "hevc", "vp9", "av1"
  int quality = 0;         // on the codec's constant-quality scale
  std::string error;       // why the choice is refused; empty when it is fine
};

// path's extension picks the container; codec "" takes the container's
// default (H.264, VP9 for .webm); quality -1 the codec's default. Codec names
// are case-insensitive, "h265" is "hevc".
OutputChoice ChooseOutput(const std::string &path, const std::string &codec, int quality);

// The x264 speed names, fastest first; the other codecs map them onto their
// own speed settings.
const std::vector<std::string> &EncoderPresetNames();

// What this machine's FFmpeg can write, container by container.
struct EncoderAvailability {
  std::string codec;    // our name ("h264", "aac", ...)
  std::string encoder;  // FFmpeg's encoder that would be used; empty: none here
  bool isDefault = false;
};
struct ContainerAvailability {
  std::string extension;
  std::vector<EncoderAvailability> video, audio;
};
// Empty, with the reason in `error`, when FFmpeg cannot be loaded.
std::vector<ContainerAvailability> ListEncoders(std::string &error);

enum class PcmFormat { kFloat, kS16 };  // interleaved stereo

struct VideoEncoderOptions {
  std::string path;                 // the finished file
  int width = 1920, height = 1080;  // even
  int fps = 30;
  std::string videoCodec;  // as ChooseOutput takes it
  int quality = -1;        // as ChooseOutput takes it
  std::string preset;      // one of EncoderPresetNames(); "" is "veryfast"
  int audioRate = 0;       // the PCM's samples a second; 0: no sound track
  PcmFormat audioFormat = PcmFormat::kFloat;
  int queueFrames = 4;  // pictures waiting for the encoder thread, at most
};

enum class EncoderFailure {
  kNone,
  kUnsupported,  // the options cannot be written with this FFmpeg
  kOutput,       // the file cannot be written, or encoding failed
};

// Open, then AddFrame/AddAudio from one thread, then Finish. Frames and
// sound should be given in time order, interleaved (a picture, then the sound
// up to its end, ...): the container interleaves them as they come.
class VideoEncoder {
 public:
  VideoEncoder();
  // Without a successful Finish: the partial file is removed.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder &) = delete;
  VideoEncoder &operator=(const VideoEncoder &) = delete;

  // Checks the options, opens the encoders and OUT.partial, writes the header
  // and starts the encoder thread. False with Failure() and Error() set.
  // Once per encoder.
  bool Open(const VideoEncoderOptions &options);

  // Queues the picture shown from frame `index` (counting from 0 at the
  // options' fps; increasing; a gap holds the picture before). Any QImage
  // format; 32-bit RGB formats go through unconverted, alpha is ignored. The
  // picture is shared, not copied. Blocks while the queue is full. False,
  // without taking the picture, after a failure or a stop request.
  bool AddFrame(const QImage &frame, int64_t index);

  // `count` stereo samples at the options' audioRate, the first at sample
  // `position` counted from the video's start. Samples before the ones already
  // given are dropped; a gap is filled with silence (up to 24 hours).
  bool AddAudio(const float *samples, int64_t count, int64_t position);
  bool AddAudio(const int16_t *samples, int64_t count, int64_t position);

  // Safe to call from a signal handler or any thread: no more frames or
  // samples are taken, so that the caller stops and calls Finish.
  void RequestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return stop_.load(std::memory_order_relaxed); }

  // Encodes what is queued, pads the sound track with silence to the video's
  // end, writes the trailer and renames OUT.partial to OUT. After a stop
  // request the file holds what was given before it. False after a failure:
  // nothing is left on disk.
  bool Finish();
  // Stops the thread and removes the partial file.
  void Abort();

  EncoderFailure Failure() const;
  // What failed, with FFmpeg's reason.
  std::string Error() const;
  const std::string &PartialPath() const { return partialPath_; }
  // Pictures encoded so far (any thread).
  int64_t FramesEncoded() const { return framesEncoded_.load(std::memory_order_relaxed); }
  // FFmpeg's encoder names, e.g. "libx264" and "aac" (after Open).
  const std::string &VideoEncoderName() const { return videoEncoderName_; }
  const std::string &AudioEncoderName() const { return audioEncoderName_; }

 private:
  struct State;  // FFmpeg's objects; touched by the encoder thread only once it runs
  struct Item {
    enum class Kind { kVideo, kAudio, kFinish } kind = Kind::kFinish;
    QImage image;
    int64_t index = 0;
    std::vector<uint8_t> pcm;  // interleaved, as given
    int64_t count = 0, position = 0;
  };

  bool AddPcm(const void *samples, size_t bytesPerSample, PcmFormat format, int64_t count, int64_t position);
  bool Push(Item item, int64_t frames, int64_t samples);
  void Fail(EncoderFailure kind, const std::string &what);
  // The encoder thread's work. The steps return false after a failure, which
  // they record with Fail. Resample with null input empties the resampler;
  // DrainAudio(all) also encodes the short last frame; Encode with a null
  // frame flushes; WriteEnd flushes both encoders, writes the trailer and
  // closes the file.
  void Run();
  bool TakeVideo(const Item &item);
  bool TakeAudio(const Item &item);
  bool Resample(const uint8_t *input, int count);
  bool DrainAudio(bool all);
  bool Encode(AVCodecContext *ctx, AVStream *stream, AVFrame *frame);
  bool WriteEnd();
  void Cleanup(bool removePartial);

  VideoEncoderOptions options_;
  std::unique_ptr<State> state_;
  std::string partialPath_;
  std::string videoEncoderName_, audioEncoderName_;

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable itemReady_, spaceFree_;
  std::deque<Item> queue_;
  int64_t queuedFrames_ = 0, queuedSamples_ = 0;
  EncoderFailure failure_ = EncoderFailure::kNone;
  std::string error_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> framesEncoded_{0};
  int64_t lastIndex_ = -1;
  bool open_ = false, finished_ = false;

  static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop must be safe in a signal handler");
};

}  // namespace vistrola
