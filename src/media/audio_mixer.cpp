/*
 * Mixes the active streams into one 16-bit block per Render call and keeps, per stream, marks that
 * map output frames to moments of the sound. RenderStream extends or adds marks as frames are
 * carried; Remove, Seek, a loop wrap and a stream's end add marks where the timeline breaks.
 * Position finds the mark in force for a count of frames heard and trims the older ones. Calls
 * that read or change stream state take mu_, which Render holds for the whole block.
 */
#include "media/audio_mixer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vistrola {

namespace {
// Beyond this many timeline marks (a loop wraps, a pause, a seek) the oldest go.
constexpr size_t kMaxMarks = 256;
}  // namespace

struct AudioMixer::Stream {
  std::unique_ptr<AudioDecoder> decoder;
  int volume = 255;
  bool loop = false, paused = false, inMix = false;
  double srcMs = 0;  // moment of the next frame the decoder delivers
  // From output frame `frame` on, `frames` frames carried the sound from
  // moment ms on; after them the position stands still.
  struct Mark {
    int64_t frame;
    double ms;
    int64_t frames;
  };
  // The first mark starts before every frame at moment 0 and carries nothing, so the position
  // reads 0 until sound is rendered.
  std::deque<Mark> marks{{INT64_MIN, 0.0, 0}};
  int64_t sounded = 0;
  int64_t firstSounded = -1;

  void AddMark(int64_t frame, double ms) {
    marks.push_back({frame, ms, 0});
    if (marks.size() > kMaxMarks) marks.pop_front();
  }
  void Carried(int64_t frame, int n, int rate) {
    Mark &last = marks.back();
    // Extends the last mark when the new block starts right after its frames and its moment
    // follows on within half a millisecond. At 44100 Hz, a mark at frame 1000, 0 ms, 441 frames,
    // followed by a block at frame 1441 with srcMs 10, grows to 882 frames.
    const bool contiguous = last.frame + last.frames == frame &&
                            std::abs(last.ms + double(last.frames) * 1000.0 / rate - srcMs) < 0.5;
    if (contiguous) last.frames += n;
    else {
      AddMark(frame, srcMs);
      marks.back().frames = n;
    }
    srcMs += double(n) * 1000.0 / rate;
  }
};

AudioMixer::AudioMixer(int rate) : rate_(rate) {}
AudioMixer::~AudioMixer() = default;

int64_t AudioMixer::Rendered() const {
  std::lock_guard lock(mu_);
  return rendered_;
}

std::shared_ptr<AudioMixer::Stream> AudioMixer::NewStream(std::unique_ptr<AudioDecoder> decoder) {
  auto s = std::make_shared<Stream>();
  s->decoder = std::move(decoder);
  return s;
}

void AudioMixer::Play(Stream &s, bool paused) {
  std::lock_guard lock(mu_);
  s.paused = paused;
  s.firstSounded = -1;
  if (s.inMix) return;
  s.inMix = true;
  if (std::find(active_.begin(), active_.end(), &s) == active_.end()) active_.push_back(&s);
}

void AudioMixer::Remove(Stream &s) {
  std::lock_guard lock(mu_);
  s.inMix = false;
  std::erase(active_, &s);
  // This mark carries no frames, so from the next rendered frame on the position stands at srcMs.
  s.AddMark(rendered_, s.srcMs);
}

bool AudioMixer::InMix(const Stream &s) const {
  std::lock_guard lock(mu_);
  return s.inMix;
}

void AudioMixer::SetPaused(Stream &s, bool paused) {
  std::lock_guard lock(mu_);
  s.paused = paused;
}

void AudioMixer::Seek(Stream &s, int ms) {
  std::lock_guard lock(mu_);
  if (ms < 0) ms = 0;
  s.decoder->Seek(ms);
  s.srcMs = ms;
  if (!s.inMix || s.paused) {
    // Nothing of it is being heard: the new time holds at once.
    s.marks.clear();
    s.marks.push_back({INT64_MIN, double(ms), 0});
  } else {
    // Heard when the frames rendered so far have played out.
    s.AddMark(rendered_, ms);
  }
}

void AudioMixer::SetVolume(Stream &s, int volume) {
  std::lock_guard lock(mu_);
  s.volume = std::clamp(volume, 0, 255);
}

int AudioMixer::Volume(const Stream &s) const {
  std::lock_guard lock(mu_);
  return s.volume;
}

void AudioMixer::SetLoop(Stream &s, bool loop) {
  std::lock_guard lock(mu_);
  s.loop = loop;
}

int AudioMixer::LengthMs(const Stream &s) const { return s.decoder->LengthMs(); }

int AudioMixer::Position(Stream &s, int64_t consumed) {
  std::lock_guard lock(mu_);
  size_t k = s.marks.size();
  while (k > 0 && s.marks[k - 1].frame > consumed) --k;
  // Every remaining mark lies ahead of consumed, and older ones were trimmed, so the earliest
  // known moment is returned.
  if (k == 0) return int(std::llround(s.marks.front().ms));
  // Nothing before the mark in force is needed again.
  s.marks.erase(s.marks.begin(), s.marks.begin() + ptrdiff_t(k - 1));
  const auto &m = s.marks.front();
  // Frames into the mark, capped at its length so the position stops after them. With a mark at
  // frame 1000, 2000 ms, 4410 frames at 44100 Hz, consumed 3205 gives 2205 frames, or 2050 ms;
  // consumed 9000 holds at 2100 ms.
  const int64_t into = m.frames == 0 ? 0 : std::min(consumed - m.frame, m.frames);
  return int(std::clamp<double>(std::llround(m.ms + double(into) * 1000.0 / rate_), 0, INT_MAX));
}

int64_t AudioMixer::FramesSounded(const Stream &s) const {
  std::lock_guard lock(mu_);
  return s.sounded;
}

int64_t AudioMixer::FirstSoundedFrame(const Stream &s) const {
  std::lock_guard lock(mu_);
  return s.firstSounded;
}

void AudioMixer::RenderStream(Stream &s, int frames) {
  const float gain = float(s.volume) / 255.0f;
  int done = 0;
  bool wrappedEmpty = false;
  while (done < frames) {
    const int n = s.decoder->Read(buf_.data(), frames - done);
    if (n > 0) {
      float *mix = mix_.data() + size_t(done) * kOutputChannels;
      int64_t sounded = 0;
      for (int i = 0; i < n; ++i) {
        const float l = buf_[2 * i], r = buf_[2 * i + 1];
        mix[2 * i] += l * gain;
        mix[2 * i + 1] += r * gain;
        if (gain > 0 && (l != 0 || r != 0)) {
          // Only non-zero samples at non-zero volume count, so a silent lead-in does not set the
          // first sounded frame.
          if (s.firstSounded < 0) s.firstSounded = rendered_ + done + i;
          ++sounded;
        }
      }
      s.sounded += sounded;
      s.Carried(rendered_ + done, n, rate_);
      done += n;
      wrappedEmpty = false;
      continue;
    }
    // The decoder is at its end.
    if (s.loop && !wrappedEmpty) {
      s.decoder->Seek(0);
      s.srcMs = 0;
      s.AddMark(rendered_ + done, 0);
      wrappedEmpty = true;  // a sound with nothing in it must not spin here
      continue;
    }
    s.inMix = false;
    // The end mark carries no frames and holds at least the decoder's length, so Position reports
    // the length from here on.
    s.AddMark(rendered_ + done, std::max(s.srcMs, double(s.decoder->LengthMs())));
    return;
  }
}

void AudioMixer::Render(int16_t *out, int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mu_);
  mix_.assign(size_t(frames) * kOutputChannels, 0.0f);
  // buf_ holds the decoder's stereo floats, two per frame, and only ever grows.
  if (buf_.size() < size_t(frames) * 2) buf_.resize(size_t(frames) * 2);
  for (Stream *p : active_)
    if (!p->paused) RenderStream(*p, frames);
  // Ended streams leave active_ only after the loop, never while it iterates over them.
  std::erase_if(active_, [](const Stream *p) { return !p->inMix; });
  for (size_t i = 0; i < mix_.size(); ++i) {
    const float v = std::round(mix_[i] * 32768.0f);  // the decoder's scale: 16-bit sound passes unchanged
    out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
  }
  // Advanced last, because RenderStream stamps marks and first sounded frames from the start of
  // this block.
  rendered_ += frames;
}

}  // namespace vistrola
