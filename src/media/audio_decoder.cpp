/*
 * Decodes the sound stored in a byte range of a file through FFmpeg into interleaved stereo 32-bit
 * float frames at a chosen output rate. Open checks the range and wraps it in SegmentIo, so FFmpeg
 * reads only through its callbacks; OpenFormat then builds the demuxer, decoder, frame and packet,
 * and CloseFormat and Close tear them down. Read takes frames from pending_ and calls DecodeMore
 * when it runs dry; DecodeMore feeds packets to the decoder and passes each frame to Convert,
 * which resamples it into pending_. Seek and Convert share skipUntilMs_ and nextMs_ so that
 * samples before a seek target are dropped.
 */
#include "media/audio_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "media/ffmpeg_api.h"
#include "media/ffmpeg_util.h"

namespace vistrola {

namespace {
constexpr int kIoBufferSize = 32768;
// A decoded frame longer than this is damaged or hostile; it is dropped
// rather than converted.
constexpr int kMaxFrameSamples = 1 << 20;
// Bounds the planes array in Convert; MakeResampler refuses frames with more channels.
constexpr int kMaxInputChannels = 64;
}  // namespace

// The bytes of the sound inside its file; FFmpeg reads them through this and
// never sees the path, so no name is taken for a protocol or a pattern.
struct AudioDecoder::SegmentIo {
  int fd = -1;
  // pos is relative to offset, so the segment reads as a file of length bytes.
  int64_t offset = 0, length = 0, pos = 0;

  // Reads no more than what is left of the segment, at file position offset + pos. pread leaves
  // the descriptor's own position alone. An interrupted read is retried, and the end of the
  // segment or a zero-byte read reports AVERROR_EOF.
  static int ReadPacket(void *opaque, uint8_t *buf, int size) {
    auto *io = static_cast<SegmentIo *>(opaque);
    const int64_t left = io->length - io->pos;
    if (left <= 0 || size <= 0) return AVERROR_EOF;
    const size_t want = size_t(std::min<int64_t>(left, size));
    ssize_t n;
    do n = ::pread(io->fd, buf, want, io->offset + io->pos);
    while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    io->pos += n;
    return int(n);
  }

  // SEEK_SET 0 is the segment's first byte, and AVSEEK_SIZE is answered with its length. A target
  // outside 0..length fails with -1 and leaves pos unchanged.
  static int64_t Seek(void *opaque, int64_t offset, int whence) {
    auto *io = static_cast<SegmentIo *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return io->length;
    int64_t target;
    switch (whence) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = io->pos + offset; break;
      case SEEK_END: target = io->length + offset; break;
      default: return -1;
    }
    if (target < 0 || target > io->length) return -1;
    io->pos = target;
    return target;
  }
};

AudioDecoder::~AudioDecoder() { Close(); }

bool AudioDecoder::Open(const std::string &path, int64_t offset, int64_t length, int outRate) {
  Close();
  error_.clear();
  if (!Ff().loaded) {
    error_ = Ff().error;
    return false;
  }
  Ff().av_log_set_level(AV_LOG_QUIET);
  if (outRate < 8000 || outRate > 384000) {
    error_ = "unsupported output rate";
    return false;
  }
  outRate_ = outRate;
  path_ = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = path + " is not a file";
    return false;
  }
  if (offset < 0 || offset > st.st_size || length < 0) {
    ::close(fd);
    error_ = "the sound lies outside " + path;
    return false;
  }
  offset_ = offset;
  // Length 0 means up to the end of the file, and a longer length is cut there. For example,
  // offset 100 with length 0 in a 1000-byte file gives 900 bytes.
  length_ = length == 0 ? st.st_size - offset : std::min<int64_t>(length, st.st_size - offset);
  // io_ now owns the descriptor, so Close releases it on every later failure.
  io_ = new SegmentIo{fd, offset_, length_, 0};
  if (!OpenFormat()) {
    Close();
    return false;
  }
  int64_t ms = -1;
  // Container duration is in AV_TIME_BASE units (microseconds). Stream duration is in stream
  // ticks, so 441000 ticks at 1/44100 give 10000 ms.
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    ms = format_->duration / (AV_TIME_BASE / 1000);
  } else if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
    ms = int64_t(std::llround(double(stream_->duration) * av_q2d(stream_->time_base) * 1000.0));
  }
  // With no stated length, the whole sound is decoded to count it. That leaves the decoder at its
  // end, so it is rewound to 0.
  if (ms < 0) {
    ms = MeasureLengthMs();
    if (!Seek(0)) {
      Close();
      return false;
    }
  }
  lengthMs_ = int(std::clamp<int64_t>(ms, 0, INT_MAX));
  return true;
}

bool AudioDecoder::OpenFormat() {
  // A reopen after a failed seek must read again from the segment's first byte.
  io_->pos = 0;
  uint8_t *buffer = static_cast<uint8_t *>(Ff().av_malloc(kIoBufferSize));
  if (!buffer) {
    error_ = "out of memory";
    return false;
  }
  // The context is read-only: write flag 0 and no write callback. If creating it fails, the buffer
  // still belongs to this code and is freed here.
  pb_ = Ff().avio_alloc_context(buffer, kIoBufferSize, 0, io_, &SegmentIo::ReadPacket, nullptr, &SegmentIo::Seek);
  if (!pb_) {
    Ff().av_free(buffer);
    error_ = "out of memory";
    return false;
  }
  // If this fails, pb_ stays set and CloseFormat frees it.
  format_ = Ff().avformat_alloc_context();
  if (!format_) {
    error_ = "out of memory";
    return false;
  }
  format_->pb = pb_;
  // The name only helps the format probe by its extension.
  int rc = Ff().avformat_open_input(&format_, path_.c_str(), nullptr, nullptr);  // frees format_ on failure
  if (rc < 0) {
    error_ = path_ + " is not a sound FFmpeg can read (" + FfmpegErrorText(rc) + ")";
    return false;
  }
  // The file's format is known; what is left to probe (the streams, PCM that
  // may carry S/PDIF) looks at the first 32 KB only. Headers that state the
  // sound's format need no probing by decoding at all: left to FFmpeg's
  // defaults, these probes are most of the time Play takes.
  format_->probesize = 1 << 15;
  const AVCodec *decoder = nullptr;
  int index = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  // When the best audio stream already states its rate and channel count,
  // avformat_find_stream_info is skipped. Otherwise it runs, and the search is repeated with what
  // it learned.
  const bool described = index >= 0 && format_->streams[index]->codecpar->sample_rate > 0 &&
                         format_->streams[index]->codecpar->ch_layout.nb_channels > 0;
  if (!described) {
    rc = Ff().avformat_find_stream_info(format_, nullptr);
    if (rc < 0) {
      error_ = path_ + ": " + FfmpegErrorText(rc);
      return false;
    }
    index = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  }
  if (index < 0 || !decoder) {
    error_ = path_ + " holds no sound";
    return false;
  }
  stream_ = format_->streams[index];
  // Discarding the other streams lets the demuxer drop their packets; DecodeMore still checks the
  // stream index.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (int(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
  codec_ = Ff().avcodec_alloc_context3(decoder);
  frame_ = Ff().av_frame_alloc();
  packet_ = Ff().av_packet_alloc();
  // A failure here leaves partly built objects for CloseFormat or Close to free.
  if (!codec_ || !frame_ || !packet_ || Ff().avcodec_parameters_to_context(codec_, stream_->codecpar) < 0 ||
      (rc = Ff().avcodec_open2(codec_, decoder, nullptr)) < 0) {
    error_ = path_ + ": no decoder for its sound";
    return false;
  }
  // nextMs_ 0 matches reading from the start of the sound.
  draining_ = eof_ = false;
  skipUntilMs_ = -1;
  nextMs_ = 0;
  pending_.clear();
  pendingPos_ = 0;
  return true;
}

// Returns early when FFmpeg never loaded, since nothing can have been allocated then. The file
// descriptor stays open, so OpenFormat can run again.
void AudioDecoder::CloseFormat() {
  if (!Ff().loaded) return;
  if (swr_) Ff().swr_free(&swr_);
  if (packet_) Ff().av_packet_free(&packet_);
  if (frame_) Ff().av_frame_free(&frame_);
  if (codec_) Ff().avcodec_free_context(&codec_);
  if (format_) Ff().avformat_close_input(&format_);
  // avformat_close_input does not free a caller-supplied I/O context, so pb_ and its buffer are
  // freed here.
  if (pb_) {
    // The context may have replaced the buffer it was given.
    Ff().av_free(pb_->buffer);
    Ff().avio_context_free(&pb_);
  }
  stream_ = nullptr;
  inChannels_ = 0;
}

void AudioDecoder::Close() {
  CloseFormat();
  if (io_) {
    ::close(io_->fd);
    delete io_;
    io_ = nullptr;
  }
  pending_.clear();
  pendingPos_ = 0;
  lengthMs_ = 0;
}

// Counts output frames by reading in 4096-frame chunks into a stereo buffer. For example, 441000
// frames at outRate 44100 give 10000 ms.
int64_t AudioDecoder::MeasureLengthMs() {
  float buf[2 * 4096];
  int64_t frames = 0;
  for (int n; (n = Read(buf, 4096)) > 0;) frames += n;
  return frames * 1000 / outRate_;
}

bool AudioDecoder::Seek(int64_t ms) {
  if (!io_) return false;
  if (ms < 0) ms = 0;
  pending_.clear();
  pendingPos_ = 0;
  bool landed = false;
  if (format_ && stream_) {
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    const double tb = av_q2d(stream_->time_base);
    // The target in stream ticks: 1500 ms with a time base of 1/44100 gives start + 66150.
    // AVSEEK_FLAG_BACKWARD lands on or before the target, and skipUntilMs_ later drops the
    // overshoot.
    const int64_t ts = tb > 0 ? start + int64_t(double(ms) / 1000.0 / tb) : start;
    landed = Ff().av_seek_frame(format_, stream_->index, ts, AVSEEK_FLAG_BACKWARD) >= 0;
  }
  if (landed) {
    // The resampler is dropped because its buffered samples belong to the old position; Convert
    // makes a new one.
    Ff().avcodec_flush_buffers(codec_);
    if (swr_) Ff().swr_free(&swr_);
    draining_ = eof_ = false;
    nextMs_ = double(ms);
  } else {
    // Not seekable: read again from the start and drop what comes before.
    CloseFormat();
    if (!OpenFormat()) {
      CloseFormat();
      // After a failed reopen, eof_ makes later reads return nothing.
      eof_ = true;
      return false;
    }
  }
  // Both paths skip up to ms. After a reopen, everything from 0 to ms is decoded and thrown away.
  skipUntilMs_ = double(ms);
  return true;
}

bool AudioDecoder::MakeResampler() {
  const AVFrame *f = frame_;
  const int channels = f->ch_layout.nb_channels;
  // A layout with unspecified order gets the default layout for its channel count. Output is
  // packed float at outRate_ with one or two channels. inChannels_ records the input count so
  // Convert can tell when it changes.
  if (channels <= 0 || channels > kMaxInputChannels || f->sample_rate <= 0) return false;
  AVChannelLayout in{}, out{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) Ff().av_channel_layout_default(&in, channels);
  else in = f->ch_layout;
  // Mono stays one channel here and plays at full level on both sides.
  Ff().av_channel_layout_default(&out, channels == 1 ? 1 : 2);
  const int rc = Ff().swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, outRate_, &in, AVSampleFormat(f->format),
                                          f->sample_rate, 0, nullptr);
  if (rc < 0 || !swr_ || Ff().swr_init(swr_) < 0) {
    if (swr_) Ff().swr_free(&swr_);
    return false;
  }
  inChannels_ = channels;
  return true;
}

void AudioDecoder::Convert(const AVFrame *f) {
  const int n = f->nb_samples;
  if (n <= 0 || n > kMaxFrameSamples || f->sample_rate <= 0) return;
  double startMs = nextMs_;
  // A frame's start comes from its timestamp relative to the stream start, or else follows on from
  // the previous frame's end. For example, 1152 samples at 48000 Hz last 24 ms.
  if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    startMs = double(f->best_effort_timestamp - start) * av_q2d(stream_->time_base) * 1000.0;
  }
  const double endMs = startMs + n * 1000.0 / f->sample_rate;
  nextMs_ = endMs;
  int skip = 0;
  // While a seek is pending, a frame ending at or before the target is dropped whole, and one that
  // straddles it loses its head. With a target of 1000 ms and a frame starting at 990 ms at 48000
  // Hz, 480 samples are skipped.
  if (skipUntilMs_ >= 0) {
    if (endMs <= skipUntilMs_) return;
    skip = std::clamp(int(std::lround((skipUntilMs_ - startMs) * f->sample_rate / 1000.0)), 0, n);
    skipUntilMs_ = -1;
    if (skip >= n) return;
  }
  if (swr_ && f->ch_layout.nb_channels != inChannels_) Ff().swr_free(&swr_);
  if (!swr_ && !MakeResampler()) return;
  const int channels = f->ch_layout.nb_channels;
  const int bps = Ff().av_get_bytes_per_sample(AVSampleFormat(f->format));
  if (bps <= 0) return;
  const uint8_t *planes[kMaxInputChannels];
  // Planar data has one plane per channel, each advanced by skip samples. Packed data has a single
  // plane advanced by skip interleaved frames.
  if (Ff().av_sample_fmt_is_planar(AVSampleFormat(f->format))) {
    for (int c = 0; c < channels; ++c) planes[c] = f->extended_data[c] + size_t(skip) * bps;
  } else {
    planes[0] = f->extended_data[0] + size_t(skip) * bps * channels;
  }
  const int outChannels = inChannels_ == 1 ? 1 : 2;
  // Room for the input scaled to the output rate, plus 256 frames for what the resampler held
  // back. For example, 1152 samples at 44100 into 48000 give 1253 + 256 = 1509 frames.
  const int capacity = int(int64_t(n - skip) * outRate_ / f->sample_rate) + 256;
  // Drop what was already handed out before growing the buffer.
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pendingPos_));
  pendingPos_ = 0;
  const size_t old = pending_.size();
  pending_.resize(old + size_t(capacity) * outChannels);
  uint8_t *outp = reinterpret_cast<uint8_t *>(pending_.data() + old);
  const int got = Ff().swr_convert(swr_, &outp, capacity, planes, n - skip);
  pending_.resize(old + size_t(std::max(got, 0)) * outChannels);
}

// Returns true once pending_ holds unread samples. A frame that yields nothing, because all of it
// was skipped, does not count, so the loop goes on.
bool AudioDecoder::DecodeMore() {
  if (!codec_ || eof_) return false;
  for (;;) {
    const int rc = Ff().avcodec_receive_frame(codec_, frame_);
    if (rc == 0) {
      Convert(frame_);
      Ff().av_frame_unref(frame_);
      if (pendingPos_ < pending_.size()) return true;
      continue;
    }
    // The decoder has finished or failed. Each call flushes up to 4096 frames from the resampler
    // and returns true while it yields any. Later calls come back here until it yields none, and
    // then eof_ is set.
    if (rc != AVERROR(EAGAIN) || draining_) {
      // The resampler still holds its last samples.
      if (swr_) {
        const int outChannels = inChannels_ == 1 ? 1 : 2;
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pendingPos_));
        pendingPos_ = 0;
        const size_t old = pending_.size();
        pending_.resize(old + size_t(4096) * outChannels);
        uint8_t *outp = reinterpret_cast<uint8_t *>(pending_.data() + old);
        const int got = Ff().swr_convert(swr_, &outp, 4096, nullptr, 0);
        pending_.resize(old + size_t(std::max(got, 0)) * outChannels);
        if (got > 0) return true;
      }
      eof_ = true;
      return false;
    }
    // At the end of input, or on a read error, a null packet starts draining so the decoder hands
    // out its last frames.
    if (Ff().av_read_frame(format_, packet_) < 0) {
      draining_ = true;
      Ff().avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (packet_->stream_index == stream_->index) Ff().avcodec_send_packet(codec_, packet_);
    Ff().av_packet_unref(packet_);
  }
}

// Writes interleaved stereo frames, with mono copied to both sides. It returns fewer than asked
// only when DecodeMore can give no more.
int AudioDecoder::Read(float *out, int frames) {
  int done = 0;
  while (done < frames) {
    if (pendingPos_ >= pending_.size()) {
      pending_.clear();
      pendingPos_ = 0;
      if (!DecodeMore()) break;
      continue;
    }
    const bool mono = inChannels_ == 1;
    const int channels = mono ? 1 : 2;
    const int avail = int((pending_.size() - pendingPos_) / channels);
    const int take = std::min(avail, frames - done);
    const float *src = pending_.data() + pendingPos_;
    float *dst = out + size_t(done) * 2;
    if (mono) {
      for (int i = 0; i < take; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
    } else {
      std::memcpy(dst, src, sizeof(float) * 2 * size_t(take));
    }
    pendingPos_ += size_t(take) * channels;
    done += take;
  }
  return done;
}

}  // namespace vistrola
