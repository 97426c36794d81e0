#pragma once
// Where the mixed sound goes: a sound device, nowhere at the pace of a clock
// (null), or into memory with every sample's exact position (capture). One
// small interface, chosen when the engine starts.
//
// Stream time counts the frames an output has consumed (heard), never those
// rendered ahead into a device's buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistrola {

class Scheduler;

inline constexpr int kOutputChannels = 2;

// What an output pulls from: interleaved stereo 16-bit frames.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Called on the output's thread (the UI thread for clock-driven outputs).
  virtual void Render(int16_t *out, int frames) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts pulling from source (not owned; must stay valid until Stop
  // returns). False when the output cannot run; nothing is pulled then.
  virtual bool Start(AudioSource *source) = 0;
  // No Render call is made after it returns. May be called when not started.
  virtual void Stop() = 0;
  // Frames per second; fixed once Start succeeded.
  virtual int SampleRate() const = 0;
  // Frames heard since Start. UI thread.
  virtual int64_t FramesConsumed() = 0;
  // Clock-driven outputs pull everything due by now, so that a change made
  // now takes effect from this moment's frame. Devices do nothing. UI thread.
  virtual void CatchUp() {}
  // For messages: "null", "capture", the device's description.
  virtual std::string Name() const = 0;
};

// Consumes frames at the rate of the clock behind `timers`, as a device
// would, and throws them away: a show timed by its sounds keeps its timing
// without a sound device. Frames are pulled on demand (every query, every
// change) and by a 100 ms pump timer, all on the UI thread; frame n is due at
// Start + n / rate seconds.
class NullAudioOutput : public AudioOutput {
 public:
  // timers: not owned; must outlive the output.
  explicit NullAudioOutput(Scheduler &timers, int sampleRate = 44100);
  ~NullAudioOutput() override;
  bool Start(AudioSource *source) override;
  void Stop() override;
  int SampleRate() const override { return rate_; }
  int64_t FramesConsumed() override;
  void CatchUp() override;
  std::string Name() const override { return "null"; }

 protected:
  // Each pulled block, in order; first: the index of its first frame.
  virtual void Consume(const int16_t *frames, int count, int64_t first) {}

 private:
  void Pump();
  Scheduler &timers_;
  int rate_;
  AudioSource *source_ = nullptr;
  double startMs_ = 0;
  int64_t consumed_ = 0;
  uint64_t pumpTimer_ = 0;
  bool inCatchUp_ = false;
  std::vector<int16_t> scratch_;
};

// A null output that keeps what it consumed: frame n of Samples() was heard
// at n / rate seconds after Start. At most `maxFrames` are kept; older ones
// are dropped from the front (FirstFrame() then says which frame comes first),
// or taken by the reader with Take.
class CaptureAudioOutput final : public NullAudioOutput {
 public:
  explicit CaptureAudioOutput(Scheduler &timers, int sampleRate = 44100,
                              int64_t maxFrames = int64_t{44100} * 60 * 10);
  std::string Name() const override { return "capture"; }
  // Interleaved stereo, from FirstFrame() on.
  const std::vector<int16_t> &Samples() const { return samples_; }
  int64_t FirstFrame() const { return first_; }
  // Moves the kept samples out; the next ones continue at FirstFrame().
  std::vector<int16_t> Take();
  // Peak of |left| and |right| over frames [from, to) (clipped to what is kept).
  int Peak(int64_t from, int64_t to) const;
  // Root mean square over the same range, both channels.
  double Rms(int64_t from, int64_t to) const;
  // The frame due at ms after Start.
  int64_t FrameAt(double ms) const;

 protected:
  void Consume(const int16_t *frames, int count, int64_t first) override;

 private:
  int64_t maxFrames_;
  int64_t first_ = 0;
  std::vector<int16_t> samples_;
};

}  // namespace vistrola
