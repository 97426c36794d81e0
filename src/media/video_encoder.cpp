/*
 * Writes one video file, with an optional stereo sound track, through FFmpeg. Open picks the
 * container from the path's extension and the codec from the tables below, sets up the encoders,
 * the picture and sound converters, and a header in a ".partial" file, then starts a worker thread
 * running Run. AddFrame and AddAudio copy their input into a queue under mutex_, and Push makes
 * them wait while the queue is full. The worker converts pictures with swscale and resamples sound
 * into a FIFO that is cut into encoder-sized frames, then writes interleaved packets. Finish or
 * Abort ends the worker; Fail keeps the first error and drops queued work, and on any failure the
 * partial file is removed.
 */
#include "media/video_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/ffmpeg_api.h"
#include "media/ffmpeg_util.h"

namespace vistrola {

namespace {

// One video codec the user may name. encoders are tried in order by FindVideoEncoder, and the
// quality range and default bound the crf value that ChooseOutput accepts.
struct VideoCodecEntry {
  const char *name;
  const char *title;
  const char *encoders[2];  // FFmpeg's, in order of preference
  // ChooseOutput rejects a quality outside qualityMin..qualityMax and uses qualityDefault when the
  // caller passes a negative quality.
  int qualityMin, qualityMax, qualityDefault;
};

// Software encoders only: hardware ones need a device and say nothing useful
// when there is none.
const VideoCodecEntry kVideoCodecs[] = {
    {"h264", "H.264", {"libx264", nullptr}, 0, 51, 23},
    {"hevc", "HEVC", {"libx265", nullptr}, 0, 51, 28},
    {"vp9", "VP9", {"libvpx-vp9", nullptr}, 0, 63, 32},
    {"av1", "AV1", {"libsvtav1", "libaom-av1"}, 0, 63, 35},
};

// Maps a codec name used in the container lists to the FFmpeg encoder name that is looked up by
// avcodec_find_encoder_by_name.
struct AudioCodecEntry {
  const char *name;
  const char *encoder;
};
const AudioCodecEntry kAudioCodecs[] = {{"aac", "aac"}, {"opus", "libopus"}, {"vorbis", "libvorbis"}};

// extension includes the dot and is matched in lower case; muxer is the FFmpeg format name given
// to avformat_alloc_output_context2.
struct ContainerEntry {
  const char *extension;
  const char *muxer;
  // nullptr pads unused slots. video[0] is what ChooseOutput picks when no codec is given, and it
  // is what ListEncoders flags as the default.
  const char *video[4];  // the first is the default
  // Open uses the first of these that this FFmpeg has an encoder for; nullptr slots are skipped.
  const char *audio[3];  // in order of preference
};
const ContainerEntry kContainers[] = {
    {".mp4", "mp4", {"h264", "hevc", "vp9", "av1"}, {"aac", nullptr, nullptr}},
    {".mkv", "matroska", {"h264", "hevc", "vp9", "av1"}, {"aac", "opus", "vorbis"}},
    {".webm", "webm", {"vp9", "av1", nullptr, nullptr}, {"opus", "vorbis", nullptr}},
    {".mov", "mov", {"h264", "hevc", nullptr, nullptr}, {"aac", nullptr, nullptr}},
};

// Each byte is cast to unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The extension runs from the last dot, but only when that dot comes after the last slash.
// "/tmp/Clip.MP4" gives ".mp4", "a.tar.mkv" gives ".mkv", and "dir.v2/out" has none, so the result
// is nullptr.
const ContainerEntry *ContainerOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = Lower(path.substr(dot));
  for (const ContainerEntry &c : kContainers)
    if (ext == c.extension) return &c;
  return nullptr;
}

// The match is exact and case-sensitive: ChooseOutput lowercases first, and ListEncoders passes
// names taken from the tables.
const VideoCodecEntry *VideoCodecNamed(const std::string &name) {
  for (const VideoCodecEntry &v : kVideoCodecs)
    if (name == v.name) return &v;
  return nullptr;
}

// A null name (a padding slot in ContainerEntry::audio) matches nothing, so callers can walk the
// fixed-size arrays directly.
const AudioCodecEntry *AudioCodecNamed(const char *name) {
  for (const AudioCodecEntry &a : kAudioCodecs)
    if (name && std::strcmp(name, a.name) == 0) return &a;
  return nullptr;
}

// Null padding slots never match.
bool Carries(const ContainerEntry &c, const std::string &video) {
  return std::any_of(std::begin(c.video), std::end(c.video), [&](const char *v) { return v && video == v; });
}

// Null entries are skipped, so the webm row prints "vp9, av1" and not empty items.
std::string Join(const char *const *names, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (!names[i]) continue;
    if (!out.empty()) out += ", ";
    out += names[i];
  }
  return out;
}

// Returns the first listed encoder this FFmpeg build has, so AV1 prefers libsvtav1 to libaom-av1;
// returns nullptr when there is none.
const AVCodec *FindVideoEncoder(const VideoCodecEntry &entry) {
  for (const char *name : entry.encoders)
    if (name)
      if (const AVCodec *c = Ff().avcodec_find_encoder_by_name(name)) return c;
  return nullptr;
}

// An empty preset means "veryfast" (index 2). The match is case-sensitive, and an unknown name
// returns -1, which Open refuses.
int PresetIndex(const std::string &preset) {
  const auto &names = EncoderPresetNames();
  auto it = std::find(names.begin(), names.end(), preset.empty() ? std::string("veryfast") : preset);
  return it == names.end() ? -1 : int(it - names.begin());
}

// Each encoder's own knobs for constant quality at a speed (preset: index
// into EncoderPresetNames, 0 fastest).
void VideoEncoderSettings(const AVCodec *codec, int quality, int preset, AVCodecContext *ctx, AVDictionary **opts) {
  // An encoder not named below gets no extra options, only the context fields that Open sets.
  const std::string name = codec->name;
  const std::string q = std::to_string(quality);
  // preset must be a valid index; Open only calls this after PresetIndex has returned 0 or more.
  const std::string x264Preset = EncoderPresetNames()[size_t(preset)];
  auto set = [&](const char *key, const std::string &value) { Ff().av_dict_set(opts, key, value.c_str(), 0); };
  // Preset indexes map onto each encoder's own speed scale. With veryfast (2): libvpx-vp9 uses
  // good mode with cpu-used 5, libsvtav1 preset 10, libaom-av1 cpu-used 6. With placebo (9):
  // cpu-used max(0,-2)=0, SVT preset 3, aom cpu-used clamp(-1)=0. With ultrafast (0), VP9 switches
  // to realtime with cpu-used 8.
  if (name == "libx264") {
    set("preset", x264Preset);
    set("crf", q);
  } else if (name == "libx265") {
    set("preset", x264Preset);
    set("crf", q);
    set("x265-params", "log-level=error");  // it prints to stderr by itself otherwise
  } else if (name == "libvpx-vp9") {
    // For libvpx, a bit rate of zero together with crf selects constant-quality mode.
    ctx->bit_rate = 0;  // constant quality, no bit-rate cap
    set("crf", q);
    set("row-mt", "1");
    // good-quality mode runs from cpu-used 0 (slowest) to 5; the two fastest
    // names take the real-time mode.
    if (preset <= 1) {
      set("deadline", "realtime");
      set("cpu-used", preset == 0 ? "8" : "7");
    } else {
      set("deadline", "good");
      set("cpu-used", std::to_string(std::max(0, 7 - preset)));
    }
  } else if (name == "libsvtav1") {
    set("crf", q);
    set("preset", std::to_string(std::clamp(12 - preset, 0, 13)));
  } else if (name == "libaom-av1") {
    set("crf", q);
    set("row-mt", "1");
    set("cpu-used", std::to_string(std::clamp(8 - preset, 0, 8)));
  }
}

// The encoder's pixel format: 4:2:0 wherever the encoder takes it, for players.
AVPixelFormat PickPixelFormat(const AVCodec *codec) {
  // An encoder that lists no formats is assumed to take YUV420P. Otherwise YUV420P is used if it
  // is listed, or else the first format the encoder lists.
  if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
  for (const AVPixelFormat *p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == AV_PIX_FMT_YUV420P) return *p;
  return codec->pix_fmts[0];
}

AVSampleFormat PickSampleFormat(const AVCodec *codec) {
  // Takes whichever float format, planar or interleaved, appears first in the encoder's list; s16
  // input is converted to it by swr. Without a list, FLTP is assumed.
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_FLTP;
  for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) return *f;
  return codec->sample_fmts[0];
}

// An exact match wins. Otherwise 48000 is taken if offered, or else the first rate listed: wanting
// 44100 from {96000, 48000, 24000} gives 48000, and from {96000, 24000} gives 96000.
int PickSampleRate(const AVCodec *codec, int wanted) {
  if (!codec->supported_samplerates) return wanted;
  int best = 0;
  for (const int *r = codec->supported_samplerates; *r; ++r) {
    if (*r == wanted) return wanted;
    // Once 48000 is in best, later rates never replace it, because best is then nonzero.
    if (*r == 48000 || !best) best = *r;
  }
  return best;
}

// Silence is fed at most 4096 sample frames at a time, which bounds the buffer Silence() must
// supply.
constexpr int kSilenceChunk = 4096;  // samples of silence fed at a time

const std::vector<uint8_t> &Silence() {
  // Holds 4096 × 8 bytes, enough for 4096 stereo float sample frames (8 bytes each), so it covers
  // every chunk of kSilenceChunk or fewer.
  static const std::vector<uint8_t> zeros(size_t(kSilenceChunk) * 8, 0);  // zero is silence in float and s16
  return zeros;
}

// Joins the context text with FFmpeg's description of the error code rc.
std::string Reason(const std::string &what, int rc) { return what + ": " + FfmpegErrorText(rc); }

}  // namespace

// Checks in order: the container from the extension, the codec (the container's first when none is
// given, with "h265" read as "hevc"), that the container carries it, then the quality. When the
// quality is out of range, extension, videoCodec and quality stay filled in beside the error.
// Example: "out.webm", "", -1 gives vp9 with quality 32; "x.mov" with "AV1" gives ".mov files
// carry h264, hevc, not av1".
OutputChoice ChooseOutput(const std::string &path, const std::string &codec, int quality) {
  OutputChoice choice;
  const ContainerEntry *container = ContainerOf(path);
  if (!container) {
    choice.error = "the output's extension picks the container: .mp4, .mkv, .webm or .mov";
    return choice;
  }
  choice.extension = container->extension;
  std::string wanted = codec.empty() ? container->video[0] : Lower(codec);
  if (wanted == "h265") wanted = "hevc";
  const VideoCodecEntry *entry = VideoCodecNamed(wanted);
  if (!entry) {
    // The message quotes the codec as the caller wrote it, before lowercasing.
    choice.error = "unknown codec '" + codec + "' (h264, hevc, vp9, av1)";
    return choice;
  }
  if (!Carries(*container, wanted)) {
    choice.error = std::string(container->extension) + " files carry " + Join(container->video, 4) + ", not " + wanted;
    return choice;
  }
  choice.videoCodec = wanted;
  // A negative quality means the codec's default.
  choice.quality = quality < 0 ? entry->qualityDefault : quality;
  if (choice.quality < entry->qualityMin || choice.quality > entry->qualityMax) {
    choice.error = "quality for " + wanted + " runs from " + std::to_string(entry->qualityMin) + " to " +
                   std::to_string(entry->qualityMax) + " (lower is better; default " +
                   std::to_string(entry->qualityDefault) + ")";
  }
  return choice;
}

// Order is speed, fastest first: PresetIndex returns positions in this list and
// VideoEncoderSettings maps them onto each encoder's scale. The names go unchanged to libx264 and
// libx265.
const std::vector<std::string> &EncoderPresetNames() {
  static const std::vector<std::string> names = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                                 "medium",    "slow",      "slower",   "veryslow", "placebo"};
  return names;
}

// One entry per container. Each video codec is reported with the encoder name found, or "" when
// there is none, and video[0] is flagged default whether or not it is available. The first
// available audio encoder is flagged default. If the encoding libraries did not load, error is set
// and the list is empty.
std::vector<ContainerAvailability> ListEncoders(std::string &error) {
  std::vector<ContainerAvailability> out;
  if (!Ff().encodingLoaded) {
    error = Ff().encodingError;
    return out;
  }
  for (const ContainerEntry &c : kContainers) {
    ContainerAvailability entry;
    entry.extension = c.extension;
    for (const char *v : c.video) {
      if (!v) continue;
      // Every name in the containers' video lists is in kVideoCodecs, so the lookup finds an
      // entry.
      const AVCodec *codec = FindVideoEncoder(*VideoCodecNamed(v));
      entry.video.push_back({v, codec ? codec->name : "", v == c.video[0]});
    }
    bool defaultTaken = false;
    for (const char *a : c.audio) {
      const AudioCodecEntry *known = AudioCodecNamed(a);
      if (!known) continue;
      const AVCodec *codec = Ff().avcodec_find_encoder_by_name(known->encoder);
      // The default is the first one this machine has.
      entry.audio.push_back({a, codec ? codec->name : "", codec && !defaultTaken});
      // If, say, aac had no encoder but opus did in the mkv row, opus would become the default.
      defaultTaken = defaultTaken || codec;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Everything FFmpeg owns for one output file. Open builds it before the worker starts, only the
// worker uses it while running, and Cleanup frees it after the join or on an Open failure.
struct VideoEncoder::State {
  AVFormatContext *format = nullptr;
  AVCodecContext *video = nullptr, *audio = nullptr;
  AVStream *videoStream = nullptr, *audioStream = nullptr;
  AVFrame *videoFrame = nullptr, *audioFrame = nullptr;
  AVPacket *packet = nullptr;
  SwsContext *sws = nullptr;
  SwrContext *swr = nullptr;
  AVAudioFifo *fifo = nullptr;
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
  // Sample frames per encoded sound frame: the encoder's frame_size, or 1024 when it reports 0
  // (any size accepted). DrainAudio cuts the FIFO into pieces of this size.
  int frameSize = 0;                         // sound frames given to the encoder
  // One buffer per plane: two for a planar format, one for interleaved. They only grow and are
  // reused on each call.
  std::vector<std::vector<uint8_t>> planes;  // resampler output
  // 8 for float and 4 for s16, always for two interleaved channels.
  size_t inputBytesPerSample = 0;            // both channels
  // Counts samples at the input rate; TakeAudio compares each item's position with it to fill gaps
  // with silence or drop overlaps.
  int64_t audioIn = 0;                       // input samples taken (position of the next)
  // Counts samples at the encoder's rate and is the pts of the next sound frame in time base
  // 1/sample_rate.
  int64_t audioPts = 0;                      // output samples encoded
  // WriteEnd pads the sound up to this many frames of video.
  int64_t videoEnd = 0;                      // last frame index + 1
  std::string what;                          // for messages: the final path
};

VideoEncoder::VideoEncoder() = default;

// An open, unfinished encoder is aborted, so the worker is joined before its std::thread is
// destroyed (destroying a joinable thread terminates the program) and the partial file is removed.
VideoEncoder::~VideoEncoder() {
  if (open_ && !finished_) Abort();
}

// Locked because the worker thread writes failure_ and error_ through Fail.
EncoderFailure VideoEncoder::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

std::string VideoEncoder::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

// May run on the producer or the worker thread. The first failure's kind and text are kept, while
// later calls still set failed_, empty the queue and wake producers blocked in Push so that they
// return false. An item the worker has already taken is not affected.
void VideoEncoder::Fail(EncoderFailure kind, const std::string &what) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_ == EncoderFailure::kNone) {
    failure_ = kind;
    error_ = what;
  }
  failed_.store(true);
  // What waits is of no use any more; only a finish request must stay.
  std::erase_if(queue_, [](const Item &i) { return i.kind != Item::Kind::kFinish; });
  // Only finish items remain, so no frames or samples are counted any more.
  queuedFrames_ = queuedSamples_ = 0;
  spaceFree_.notify_all();
}

// All options are checked before anything is allocated. A refusal records kUnsupported (kOutput
// for a folder) without setting open_, so Finish then returns false.
bool VideoEncoder::Open(const VideoEncoderOptions &options) {
  // An encoder takes at most one Open; after any failure it can no longer be used.
  if (open_ || finished_ || failed_.load()) return false;  // one file per encoder
  options_ = options;
  // No FFmpeg state exists yet, so there is nothing to clean up.
  auto refuse = [&](const std::string &why) {
    Fail(EncoderFailure::kUnsupported, why);
    return false;
  };
  const OutputChoice choice = ChooseOutput(options.path, options.videoCodec, options.quality);
  if (!choice.error.empty()) return refuse(choice.error);
  // Width and height must be even, from 2 to 16384, and accepted by VideoFrameSizeAllowed.
  if (options.width < 2 || options.height < 2 || options.width % 2 || options.height % 2 ||
      !VideoFrameSizeAllowed(options.width, options.height) || options.width > 16384 || options.height > 16384)
    return refuse("the video size must be even numbers of pixels, at most 16384");
  if (options.fps < 1 || options.fps > 240) return refuse("the frame rate must be 1 to 240");
  // An audioRate of 0 means no sound track.
  if (options.audioRate != 0 && (options.audioRate < 8000 || options.audioRate > 384000))
    return refuse("the sound's sample rate must be 8000 to 384000");
  const int preset = PresetIndex(options.preset);
  if (preset < 0) return refuse("unknown preset '" + options.preset + "'");
  // Checked after the options, so bad options are reported even when FFmpeg's encoding libraries
  // are missing.
  if (!Ff().encodingLoaded) return refuse(Ff().encodingError);
  struct stat existing {};
  // Only a folder is rejected here; a path that does not exist yet is fine, and avio_open does the
  // real write check.
  if (::stat(options.path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    Fail(EncoderFailure::kOutput, "cannot write " + options.path + ": it is a folder");
    return false;
  }
  // Turns FFmpeg's log output off for the whole process; errors reach the user through return
  // codes and Reason.
  Ff().av_log_set_level(AV_LOG_QUIET);

  // ChooseOutput succeeded, so both lookups find an entry.
  const ContainerEntry &container = *ContainerOf(options.path);
  const VideoCodecEntry &videoEntry = *VideoCodecNamed(choice.videoCodec);
  state_ = std::make_unique<State>();
  State &s = *state_;
  s.what = options.path;
  // Output goes to path + ".partial" and is renamed in Finish, so a failed or aborted run never
  // leaves half a file at the final path.
  partialPath_ = options.path + ".partial";
  open_ = true;  // from here on, failures clean up

  // Frees State, removes the partial file and clears open_. The worker has not started yet, so
  // there is nothing to join, and later Finish, Abort and destructor calls do nothing.
  auto fail = [&](EncoderFailure kind, const std::string &why) {
    Fail(kind, why);
    Cleanup(true);
    open_ = false;
    return false;
  };

  int rc = Ff().avformat_alloc_output_context2(&s.format, nullptr, container.muxer, partialPath_.c_str());
  if (rc < 0 || !s.format)
    return fail(EncoderFailure::kUnsupported,
                Reason("no writer for " + std::string(container.extension) + " files", rc));
  // Muxers with this flag want codec setup data in the container header, so each encoder is told
  // before avcodec_open2.
  const bool globalHeader = s.format->oformat->flags & AVFMT_GLOBALHEADER;

  // Video.
  const AVCodec *videoCodec = FindVideoEncoder(videoEntry);
  if (!videoCodec)
    return fail(EncoderFailure::kUnsupported, std::string("this FFmpeg has no ") + videoEntry.title + " encoder (" +
                                                  Join(videoEntry.encoders, 2) + ")");
  videoEncoderName_ = videoCodec->name;
  // SVT-AV1 prints its banner to stderr unless told otherwise; errors only.
  if (videoEncoderName_ == "libsvtav1") ::setenv("SVT_LOG", "1", 0);
  s.video = Ff().avcodec_alloc_context3(videoCodec);
  if (!s.video) return fail(EncoderFailure::kOutput, "out of memory");
  s.video->width = options.width;
  s.video->height = options.height;
  // With time base 1/fps, a frame's pts is its index (TakeVideo sets pts = index), so skipped
  // indexes leave gaps in the timeline.
  s.video->time_base = AVRational{1, options.fps};
  s.video->framerate = AVRational{options.fps, 1};
  s.video->pix_fmt = PickPixelFormat(videoCodec);
  s.video->sample_aspect_ratio = AVRational{1, 1};
  s.video->thread_count = 0;  // as many as the encoder likes
  // Players guess the colour matrix from the size when a file does not say;
  // say it, and convert with the one we name.
  const bool hd = options.height >= 720;
  // 1280x720 and taller get BT.709, while 720x576 gets SMPTE 170M (BT.601); the sws setup below
  // uses the matching matrix.
  s.video->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  s.video->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
  s.video->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  // Limited range here matches the destination range 0 given to sws_setColorspaceDetails.
  s.video->color_range = AVCOL_RANGE_MPEG;
  if (globalHeader) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *videoOptions = nullptr;
  VideoEncoderSettings(videoCodec, choice.quality, preset, s.video, &videoOptions);
  // avcodec_open2 removes the options it used from the dictionary; freeing it releases any it did
  // not recognise.
  rc = Ff().avcodec_open2(s.video, videoCodec, &videoOptions);
  Ff().av_dict_free(&videoOptions);
  if (rc < 0) return fail(EncoderFailure::kOutput, Reason("cannot open the " + videoEncoderName_ + " encoder", rc));
  s.videoStream = Ff().avformat_new_stream(s.format, nullptr);
  if (!s.videoStream || Ff().avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0)
    return fail(EncoderFailure::kOutput, "out of memory");
  // The muxer may replace this time base in avformat_write_header, which is why Encode rescales
  // every packet.
  s.videoStream->time_base = s.video->time_base;
  s.videoStream->avg_frame_rate = s.video->framerate;

  // Sound.
  if (options.audioRate > 0) {
    // Uses the container's preferred order, so this is the same encoder that ListEncoders flags as
    // default.
    const AVCodec *audioCodec = nullptr;
    for (const char *a : container.audio)
      if (const AudioCodecEntry *entry = AudioCodecNamed(a))
        if ((audioCodec = Ff().avcodec_find_encoder_by_name(entry->encoder))) break;
    if (!audioCodec)
      return fail(EncoderFailure::kUnsupported, "this FFmpeg has no sound encoder for " +
                                                    std::string(container.extension) + " files (" +
                                                    Join(container.audio, 3) + ")");
    audioEncoderName_ = audioCodec->name;
    s.audio = Ff().avcodec_alloc_context3(audioCodec);
    if (!s.audio) return fail(EncoderFailure::kOutput, "out of memory");
    s.sampleFormat = PickSampleFormat(audioCodec);
    s.audio->sample_fmt = s.sampleFormat;
    // The encoder's rate may differ from the input's, for example 44100 input to an encoder that
    // only offers 48000; swr converts between them.
    s.audio->sample_rate = PickSampleRate(audioCodec, options.audioRate);
    // The output is always stereo, matching the stereo input.
    Ff().av_channel_layout_default(&s.audio->ch_layout, 2);
    s.audio->bit_rate = 192000;
    s.audio->time_base = AVRational{1, s.audio->sample_rate};
    if (globalHeader) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = Ff().avcodec_open2(s.audio, audioCodec, nullptr);
    if (rc < 0) return fail(EncoderFailure::kOutput, Reason("cannot open the " + audioEncoderName_ + " encoder", rc));
    // A frame_size of 0 means the encoder accepts frames of any size; 1024 is then used.
    s.frameSize = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    s.audioStream = Ff().avformat_new_stream(s.format, nullptr);
    if (!s.audioStream || Ff().avcodec_parameters_from_context(s.audioStream->codecpar, s.audio) < 0)
      return fail(EncoderFailure::kOutput, "out of memory");
    s.audioStream->time_base = s.audio->time_base;

    AVChannelLayout stereo;
    Ff().av_channel_layout_default(&stereo, 2);
    // Input is always two interleaved channels: float at 2 × 4 bytes or s16 at 2 × 2 bytes per
    // sample frame.
    const AVSampleFormat input = options.audioFormat == PcmFormat::kFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    s.inputBytesPerSample = options.audioFormat == PcmFormat::kFloat ? 8 : 4;
    // Converts the input's format and rate to the encoder's sample format, rate and layout.
    rc = Ff().swr_alloc_set_opts2(&s.swr, &s.audio->ch_layout, s.sampleFormat, s.audio->sample_rate, &stereo, input,
                                  options.audioRate, 0, nullptr);
    if (rc >= 0) rc = Ff().swr_init(s.swr);
    if (rc < 0) return fail(EncoderFailure::kOutput, Reason("cannot set up the sound conversion", rc));
    // The FIFO holds two channels in the encoder's format, starting with room for two frames;
    // av_audio_fifo_write grows it as needed.
    s.fifo = Ff().av_audio_fifo_alloc(s.sampleFormat, 2, s.frameSize * 2);
    s.audioFrame = Ff().av_frame_alloc();
    if (!s.fifo || !s.audioFrame) return fail(EncoderFailure::kOutput, "out of memory");
    s.audioFrame->format = s.sampleFormat;
    s.audioFrame->sample_rate = s.audio->sample_rate;
    s.audioFrame->nb_samples = s.frameSize;
    Ff().av_channel_layout_default(&s.audioFrame->ch_layout, 2);
    // The buffer holds frameSize samples; DrainAudio lowers nb_samples for the final short frame.
    if ((rc = Ff().av_frame_get_buffer(s.audioFrame, 0)) < 0)
      return fail(EncoderFailure::kOutput, Reason("sound frame", rc));
  }

  s.videoFrame = Ff().av_frame_alloc();
  s.packet = Ff().av_packet_alloc();
  if (!s.videoFrame || !s.packet) return fail(EncoderFailure::kOutput, "out of memory");
  // The frame is in the encoder's pixel format, and sws writes each picture into it.
  s.videoFrame->format = s.video->pix_fmt;
  s.videoFrame->width = options.width;
  s.videoFrame->height = options.height;
  if ((rc = Ff().av_frame_get_buffer(s.videoFrame, 0)) < 0)
    return fail(EncoderFailure::kOutput, Reason("video frame", rc));
  // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native byte order, as QImage keeps it.
  s.sws = Ff().sws_getCachedContext(nullptr, options.width, options.height, AV_PIX_FMT_RGB32, options.width,
                                    options.height, s.video->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s.sws) return fail(EncoderFailure::kOutput, "cannot set up the picture conversion");
  // The source uses default coefficients at full range (1); the destination uses BT.709 or BT.601
  // at limited range (0). Brightness is 0, and contrast and saturation are 1 << 16, which is 1.0
  // in 16.16 fixed point.
  Ff().sws_setColorspaceDetails(s.sws, Ff().sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                Ff().sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);

  // The file written is the partial path, not the final one.
  rc = Ff().avio_open(&s.format->pb, partialPath_.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail(EncoderFailure::kOutput, Reason("cannot write " + options.path, rc));
  AVDictionary *muxOptions = nullptr;
  // The index up front: players and video sites start without reading the end.
  if (container.muxer == std::string("mp4") || container.muxer == std::string("mov"))
    Ff().av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  // avformat_write_header takes the movflags option it uses; whatever is left is freed on the next
  // line.
  rc = Ff().avformat_write_header(s.format, &muxOptions);
  Ff().av_dict_free(&muxOptions);
  if (rc < 0) return fail(EncoderFailure::kOutput, Reason("cannot write " + options.path, rc));

  // The worker starts last, so Run only ever sees a fully built State.
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Blocks while adding would exceed the limits: queueFrames frames (at least 1) and four seconds of
// input sound, for example 192000 samples at 48000 Hz. An item always goes into an empty queue, so
// one larger than a limit cannot block forever. Run and Fail wake waiters through spaceFree_.
bool VideoEncoder::Push(Item item, int64_t frames, int64_t samples) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int64_t frameLimit = std::max(1, options_.queueFrames);
  const int64_t sampleLimit = int64_t(std::max(options_.audioRate, 1)) * 4;
  spaceFree_.wait(lock, [&] {
    return failed_.load() || queue_.empty() ||
           (queuedFrames_ + frames <= frameLimit && queuedSamples_ + samples <= sampleLimit);
  });
  // A failure that happens during the wait drops this item.
  if (failed_.load()) return false;
  queue_.push_back(std::move(item));
  queuedFrames_ += frames;
  queuedSamples_ += samples;
  // notify_one is used because only the worker waits on itemReady_.
  itemReady_.notify_one();
  return true;
}

// Indexes must strictly increase but may skip values. A repeated or earlier index, or a picture
// whose size differs from the video's, fails the whole encoder rather than just this call;
// pictures are never scaled.
bool VideoEncoder::AddFrame(const QImage &frame, int64_t index) {
  if (!open_ || finished_ || failed_.load() || StopRequested()) return false;
  if (index <= lastIndex_) {
    Fail(EncoderFailure::kOutput, "frame " + std::to_string(index) + " came after frame " + std::to_string(lastIndex_));
    return false;
  }
  if (frame.width() != options_.width || frame.height() != options_.height) {
    Fail(EncoderFailure::kOutput, "frame " + std::to_string(index) + " is " + std::to_string(frame.width()) + "x" +
                                      std::to_string(frame.height()) + ", the video " + std::to_string(options_.width) +
                                      "x" + std::to_string(options_.height));
    return false;
  }
  lastIndex_ = index;
  Item item;
  item.kind = Item::Kind::kVideo;
  // QImage is implicitly shared, so this copy shares pixels with the caller's image until either
  // side changes it.
  item.image = frame;
  item.index = index;
  return Push(std::move(item), 1, 0);
}

// Shared body of both AddAudio overloads. The format must match the one given to Open, and sound
// must have been enabled. A count of 0 or less is accepted as a no-op. The bytes are copied into
// the item, so the caller may reuse its buffer at once.
bool VideoEncoder::AddPcm(const void *samples, size_t bytesPerSample, PcmFormat format, int64_t count,
                          int64_t position) {
  if (!open_ || finished_ || failed_.load() || StopRequested()) return false;
  if (options_.audioRate == 0 || format != options_.audioFormat) {
    Fail(EncoderFailure::kOutput, "sound was given in a form the encoder was not opened for");
    return false;
  }
  if (count <= 0) return true;
  // position is the first sample's place on the input timeline; a negative one fails the encoder.
  if (!samples || position < 0) {
    Fail(EncoderFailure::kOutput, "sound samples before the video's start");
    return false;
  }
  Item item;
  item.kind = Item::Kind::kAudio;
  const auto *bytes = static_cast<const uint8_t *>(samples);
  item.pcm.assign(bytes, bytes + size_t(count) * bytesPerSample);
  item.count = count;
  item.position = position;
  return Push(std::move(item), 0, count);
}

// count is in stereo sample frames, each a pair of floats.
bool VideoEncoder::AddAudio(const float *samples, int64_t count, int64_t position) {
  return AddPcm(samples, 2 * sizeof(float), PcmFormat::kFloat, count, position);
}

// count is in stereo sample frames, each a pair of int16 values.
bool VideoEncoder::AddAudio(const int16_t *samples, int64_t count, int64_t position) {
  return AddPcm(samples, 2 * sizeof(int16_t), PcmFormat::kS16, count, position);
}

// Runs on the worker only. Sends one frame, or null to flush the encoder, then writes every packet
// the encoder returns. EAGAIN means it wants more input, and EOF means a flush is complete.
bool VideoEncoder::Encode(AVCodecContext *ctx, AVStream *stream, AVFrame *frame) {
  State &s = *state_;
  int rc = Ff().avcodec_send_frame(ctx, frame);
  if (rc < 0) {
    Fail(EncoderFailure::kOutput, Reason(std::string("encoding failed (") + ctx->codec->name + ")", rc));
    return false;
  }
  for (;;) {
    rc = Ff().avcodec_receive_packet(ctx, s.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      Fail(EncoderFailure::kOutput, Reason(std::string("encoding failed (") + ctx->codec->name + ")", rc));
      return false;
    }
    // A video packet with duration 0 gets one frame (1 in 1/fps) so that the muxer can give the
    // last frame a length.
    if (ctx == s.video && s.packet->duration == 0) s.packet->duration = 1;
    s.packet->stream_index = stream->index;
    // Rescales from the codec time base to the stream's. For example, pts 3 at 1/30 becomes 1536
    // in a 1/15360 base.
    Ff().av_packet_rescale_ts(s.packet, ctx->time_base, stream->time_base);
    // av_interleaved_write_frame takes the packet's data reference and leaves the packet blank,
    // ready for the next avcodec_receive_packet.
    rc = Ff().av_interleaved_write_frame(s.format, s.packet);
    if (rc < 0) {
      Fail(EncoderFailure::kOutput, Reason("cannot write " + s.what, rc));
      return false;
    }
  }
}

// Sends full frames of frameSize samples; with all set, the short remainder goes too. With
// frameSize 1024 and 2500 samples queued, a normal call sends 1024 and 1024 and leaves 452, while
// all also sends the 452.
bool VideoEncoder::DrainAudio(bool all) {
  State &s = *state_;
  while (Ff().av_audio_fifo_size(s.fifo) >= s.frameSize || (all && Ff().av_audio_fifo_size(s.fifo) > 0)) {
    const int n = std::min(Ff().av_audio_fifo_size(s.fifo), s.frameSize);
    // The encoder may still hold a reference to the previous frame's buffers;
    // av_frame_make_writable gives the frame its own copy if so.
    if (Ff().av_frame_make_writable(s.audioFrame) < 0) {
      Fail(EncoderFailure::kOutput, "out of memory");
      return false;
    }
    s.audioFrame->nb_samples = n;
    if (Ff().av_audio_fifo_read(s.fifo, reinterpret_cast<void **>(s.audioFrame->data), n) < n) {
      Fail(EncoderFailure::kOutput, "sound buffer");
      return false;
    }
    s.audioFrame->pts = s.audioPts;
    s.audioPts += n;
    if (!Encode(s.audio, s.audioStream, s.audioFrame)) return false;
  }
  return true;
}

// Converts count interleaved input samples into the FIFO, then drains full frames. A null input
// with count 0 flushes the samples swr is still holding (used by WriteEnd). Each plane gets
// capacity + 1 samples of room; for example, a capacity of 1000 gives 4004 bytes per plane for
// FLTP, or one 8008-byte buffer for interleaved float.
bool VideoEncoder::Resample(const uint8_t *input, int count) {
  State &s = *state_;
  const int capacity = Ff().swr_get_out_samples(s.swr, count);
  if (capacity < 0) {
    Fail(EncoderFailure::kOutput, Reason("sound conversion", capacity));
    return false;
  }
  const bool planar = Ff().av_sample_fmt_is_planar(s.sampleFormat);
  const size_t bytesPerPlane =
      size_t(capacity + 1) * size_t(Ff().av_get_bytes_per_sample(s.sampleFormat)) * (planar ? 1 : 2);
  s.planes.resize(planar ? 2 : 1);
  uint8_t *out[2] = {};
  for (size_t p = 0; p < s.planes.size(); ++p) {
    if (s.planes[p].size() < bytesPerPlane) s.planes[p].resize(bytesPerPlane);
    out[p] = s.planes[p].data();
  }
  const uint8_t *in[1] = {input};
  // swr_convert with a null input flushes its delayed output.
  const int got = Ff().swr_convert(s.swr, out, capacity, input ? in : nullptr, count);
  if (got < 0) {
    Fail(EncoderFailure::kOutput, Reason("sound conversion", got));
    return false;
  }
  if (got > 0 && Ff().av_audio_fifo_write(s.fifo, reinterpret_cast<void **>(out), got) < got) {
    Fail(EncoderFailure::kOutput, "out of memory");
    return false;
  }
  return DrainAudio(false);
}

// Lines the item up with audioIn. For a gap, silence is fed in chunks of up to 4096 samples; for
// an overlap, samples already covered are skipped. With audioIn 1000, an item at 1500 of 300
// samples adds 500 of silence then 300, ending at 1800. An item at 900 of 300 skips 100 and feeds
// 200, ending at 1100.
bool VideoEncoder::TakeAudio(const Item &item) {
  State &s = *state_;
  const uint8_t *data = item.pcm.data();
  int64_t count = item.count;
  if (item.position > s.audioIn) {
    int64_t gap = item.position - s.audioIn;
    // A gap of more than a day's worth of samples at the input rate fails the encoder instead of
    // being filled with silence.
    if (gap > int64_t(options_.audioRate) * 86400) {
      Fail(EncoderFailure::kOutput, "sound samples more than a day after the ones before");
      return false;
    }
    while (gap > 0) {
      const int n = int(std::min<int64_t>(gap, kSilenceChunk));
      // Silence() is read as interleaved input here; 4096 float sample frames fill all of it.
      if (!Resample(Silence().data(), n)) return false;
      gap -= n;
      s.audioIn += n;
    }
  } else if (item.position < s.audioIn) {
    const int64_t skip = std::min(count, s.audioIn - item.position);
    data += size_t(skip) * s.inputBytesPerSample;
    count -= skip;
  }
  while (count > 0) {
    // Pieces of 65536 keep the count within int for swr and keep the plane buffers bounded.
    const int n = int(std::min<int64_t>(count, 1 << 16));
    if (!Resample(data, n)) return false;
    data += size_t(n) * s.inputBytesPerSample;
    count -= n;
    s.audioIn += n;
  }
  return true;
}

// The three 32-bit formats are passed as they are to sws as RGB32; any other format is converted
// first. The frame's pts is the caller's index.
bool VideoEncoder::TakeVideo(const Item &item) {
  State &s = *state_;
  QImage image = item.image;
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_RGB32);
  if (Ff().av_frame_make_writable(s.videoFrame) < 0) {
    Fail(EncoderFailure::kOutput, "out of memory");
    return false;
  }
  const uint8_t *src[4] = {image.constBits(), nullptr, nullptr, nullptr};
  const int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  // Converts the whole picture into the frame's planes with the matrix set up in Open.
  Ff().sws_scale(s.sws, src, stride, 0, image.height(), s.videoFrame->data, s.videoFrame->linesize);
  s.videoFrame->pts = item.index;
  if (!Encode(s.video, s.videoStream, s.videoFrame)) return false;
  // Set only after a successful encode; WriteEnd pads the sound up to this point.
  s.videoEnd = item.index + 1;
  // Atomic so that it can be read while the worker runs.
  framesEncoded_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// The order matters: flush the resampler, pad sound with silence to the video's length, send the
// rest including a short last frame, flush the sound encoder, flush the video encoder, then write
// the trailer and close the file. The trailer must follow every packet.
bool VideoEncoder::WriteEnd() {
  State &s = *state_;
  if (s.audio) {
    if (!Resample(nullptr, 0)) return false;
    // Sound to the video's end, so that players do not stop it early.
    const int64_t end = (s.videoEnd * s.audio->sample_rate + options_.fps - 1) / options_.fps;
    // Counts the samples already encoded plus those still waiting in the FIFO.
    int64_t missing = end - (s.audioPts + Ff().av_audio_fifo_size(s.fifo));
    while (missing > 0) {
      const int n = int(std::min<int64_t>(missing, kSilenceChunk));
      // Planar formats read a plane's worth from each pointer: both fit.
      void *planes[2] = {const_cast<uint8_t *>(Silence().data()), const_cast<uint8_t *>(Silence().data())};
      if (Ff().av_audio_fifo_write(s.fifo, planes, n) < n) {
        Fail(EncoderFailure::kOutput, "out of memory");
        return false;
      }
      missing -= n;
    }
    if (!DrainAudio(true) || !Encode(s.audio, s.audioStream, nullptr)) return false;
  }
  if (!Encode(s.video, s.videoStream, nullptr)) return false;
  int rc = Ff().av_write_trailer(s.format);
  // The file is closed only after a successful trailer; avio_closep sets pb to null, so Cleanup
  // does not close it again.
  if (rc >= 0) rc = Ff().avio_closep(&s.format->pb);
  if (rc < 0) {
    Fail(EncoderFailure::kOutput, Reason("cannot write " + s.what, rc));
    return false;
  }
  return true;
}

// The worker loop. Each item is taken out and the counters are updated under the lock, which wakes
// producers, while the encoding itself runs unlocked so producers can keep queueing. The Item{}
// that Finish and Abort push is the end request; the end of the file is written only when nothing
// has failed.
void VideoEncoder::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      itemReady_.wait(lock, [&] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
      if (item.kind == Item::Kind::kVideo) --queuedFrames_;
      if (item.kind == Item::Kind::kAudio) queuedSamples_ -= item.count;
      // notify_all, because several producers may be waiting, each for a different amount of room.
      spaceFree_.notify_all();
    }
    if (item.kind == Item::Kind::kFinish) {
      if (!failed_.load()) WriteEnd();
      return;
    }
    if (failed_.load()) continue;  // what is queued after a failure is dropped
    if (item.kind == Item::Kind::kVideo)
      TakeVideo(item);
    else
      TakeAudio(item);
  }
}

// Having no pictures counts as a failure, recorded before the end request so that Run skips
// WriteEnd. After the join, a failure removes the partial file; otherwise State is freed and the
// file is renamed into place, replacing any existing file there. If the rename fails, the partial
// file is removed.
bool VideoEncoder::Finish() {
  if (!open_ || finished_) return false;
  if (lastIndex_ < 0 && !failed_.load()) Fail(EncoderFailure::kOutput, "no pictures were given; nothing was written");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Item{});
    itemReady_.notify_one();
  }
  thread_.join();
  // Set before cleanup, so later Finish and Abort calls and the destructor do nothing.
  finished_ = true;
  if (failed_.load()) {
    Cleanup(true);
    return false;
  }
  // WriteEnd has already closed the file; the partial file is kept because it is the finished
  // output about to be renamed.
  Cleanup(false);
  if (std::rename(partialPath_.c_str(), options_.path.c_str()) != 0) {
    const int err = errno;
    Fail(EncoderFailure::kOutput, "cannot write " + options_.path + ": " + std::strerror(err));
    ::unlink(partialPath_.c_str());
    return false;
  }
  return true;
}

// Fail comes first, so the worker drops queued items and skips WriteEnd, and producers blocked in
// Push return false. If a failure was already recorded, its message stays.
void VideoEncoder::Abort() {
  if (!open_ || finished_) return;
  Fail(EncoderFailure::kOutput, "stopped before the end");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Item{});
    itemReady_.notify_one();
  }
  thread_.join();
  finished_ = true;
  Cleanup(true);
}

// Works on a half-built State after an Open failure as well as after a run. The FFmpeg free calls
// are made only when the encoding libraries are loaded, and each is given a null pointer for
// anything that was never built.
void VideoEncoder::Cleanup(bool removePartial) {
  if (!state_) return;
  State &s = *state_;
  if (Ff().encodingLoaded) {
    Ff().sws_freeContext(s.sws);
    Ff().swr_free(&s.swr);
    if (s.fifo) Ff().av_audio_fifo_free(s.fifo);
    Ff().av_frame_free(&s.videoFrame);
    Ff().av_frame_free(&s.audioFrame);
    Ff().av_packet_free(&s.packet);
    Ff().avcodec_free_context(&s.video);
    Ff().avcodec_free_context(&s.audio);
    if (s.format) {
      // pb is still open only on failure paths, and avformat_free_context does not close it.
      if (s.format->pb) Ff().avio_closep(&s.format->pb);
      Ff().avformat_free_context(s.format);
    }
  }
  state_.reset();
  if (removePartial && !partialPath_.empty()) ::unlink(partialPath_.c_str());
}

}  // namespace vistrola
