#pragma once
// Mixes any number of decoded streams (the show's two sound channels and a
// video's soundtrack) into one stereo 16-bit signal at the output's rate, each
// with its own volume 0..255, loop, pause and start time. It also keeps, per
// stream, which output frame carried which moment of the sound, so that the
// position can be read for the frame the listener hears now rather than the
// one being rendered.
//
// Thread-safe: Render runs on the output's thread, everything else on any
// thread; one lock, held briefly (a Render of a few milliseconds of sound).
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "media/audio_decoder.h"
#include "media/audio_output.h"

namespace vistrola {

class AudioMixer final : public AudioSource {
 public:
  struct Stream;

  explicit AudioMixer(int rate);
  ~AudioMixer() override;
  int Rate() const { return rate_; }
  void Render(int16_t *out, int frames) override;
  // Frames rendered so far.
  int64_t Rendered() const;

  // The stream is not in the mix until Play; Remove it before dropping it.
  std::shared_ptr<Stream> NewStream(std::unique_ptr<AudioDecoder> decoder);
  // Into the mix (paused or not) from where it stands; a stream that ended
  // plays again from its current time.
  void Play(Stream &s, bool paused);
  // Out of the mix; its position stays where it was rendered to.
  void Remove(Stream &s);
  bool InMix(const Stream &s) const;
  void SetPaused(Stream &s, bool paused);
  // The next rendered frame of s is its moment ms.
  void Seek(Stream &s, int ms);
  void SetVolume(Stream &s, int volume);  // clamped to 0..255
  int Volume(const Stream &s) const;
  void SetLoop(Stream &s, bool loop);
  int LengthMs(const Stream &s) const;
  // The moment of s (ms) heard when `consumed` output frames have been heard.
  // A stream that ended reads its length from the frame after its last one.
  int Position(Stream &s, int64_t consumed);
  // How many frames of s went out with a non-zero sample (tests, benchmarks).
  int64_t FramesSounded(const Stream &s) const;
  // Output frame of the first non-zero sample of s since its last Play; -1
  // while none.
  int64_t FirstSoundedFrame(const Stream &s) const;

 private:
  void RenderStream(Stream &s, int frames);
  const int rate_;
  mutable std::mutex mu_;
  int64_t rendered_ = 0;
  std::vector<Stream *> active_;  // the owner calls Remove before a stream goes
  std::vector<float> mix_, buf_;
};

}  // namespace vistrola
