#pragma once
// One sound file, or a segment of a file, decoded by FFmpeg into interleaved
// stereo float samples at the mixer's rate. Every format FFmpeg reads and
// finds an audio stream in will do.
//
// Not thread-safe: one thread at a time (the mixer serialises its streams).
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace vistrola {

class AudioDecoder {
 public:
  AudioDecoder() = default;
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder &) = delete;
  AudioDecoder &operator=(const AudioDecoder &) = delete;

  // path: a path on disk, not resolved further and never read as a URL.
  // offset, length: the bytes that hold the sound; length 0 means to the end
  // of the file. outRate: samples per second per channel that Read delivers.
  // False with Error() set when the file cannot be read, holds no audio
  // stream, or has no decoder.
  bool Open(const std::string &path, int64_t offset, int64_t length, int outRate);
  void Close();

  // Length of the sound in milliseconds (measured by decoding when the file
  // does not say).
  int LengthMs() const { return lengthMs_; }
  int OutRate() const { return outRate_; }
  // The next Read delivers the sound from ms on (clamped to 0). False when
  // the file cannot be read from there; the decoder is then at its end.
  bool Seek(int64_t ms);
  // Up to `frames` stereo frames into out (2 floats each); fewer only at the
  // end of the sound. 0: the end.
  int Read(float *out, int frames);
  const std::string &Error() const { return error_; }

 private:
  struct SegmentIo;
  bool OpenFormat();
  void CloseFormat();
  bool MakeResampler();
  bool DecodeMore();
  void Convert(const AVFrame *frame);
  int64_t MeasureLengthMs();

  std::string path_;
  int64_t offset_ = 0, length_ = 0;
  int outRate_ = 44100;
  int lengthMs_ = 0;
  std::string error_;

  SegmentIo *io_ = nullptr;
  AVIOContext *pb_ = nullptr;
  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  AVStream *stream_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
  SwrContext *swr_ = nullptr;
  int inChannels_ = 0;   // 1: the resampler keeps mono and Read doubles it
  bool draining_ = false, eof_ = false;
  double skipUntilMs_ = -1;  // after a seek: samples before this are dropped
  double nextMs_ = 0;        // where the next decoded frame starts when it carries no time
  std::vector<float> pending_;  // converted, interleaved at outChannels
  size_t pendingPos_ = 0;       // in floats
};

}  // namespace vistrola
