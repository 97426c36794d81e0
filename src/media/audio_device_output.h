#pragma once
// The sound device through Qt Multimedia's QAudioSink: whatever sound server
// the desktop runs (PipeWire, PulseAudio) or ALSA. The sink lives on its own
// thread, which renders the mix in small blocks as the device frees room, so
// a busy UI thread never starves the sound.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/audio_output.h"

class QThread;

namespace vistrola {

class AudioEngine;

class DeviceAudioOutput final : public AudioOutput {
 public:
  // sampleRate: asked for; the device's own rate is taken when it does not
  // play that one. bufferMs: how far ahead of the listener the mix runs.
  explicit DeviceAudioOutput(int sampleRate = 44100, int bufferMs = 100);
  ~DeviceAudioOutput() override;
  // False with Error() set when there is no device or it refuses the format.
  bool Start(AudioSource *source) override;
  void Stop() override;
  int SampleRate() const override { return rate_; }
  int64_t FramesConsumed() override { return consumed_.load(std::memory_order_acquire); }
  std::string Name() const override { return name_; }
  const std::string &Error() const { return error_; }

 private:
  class Feeder;
  int rate_;
  int bufferMs_;
  std::string name_ = "sound device", error_;
  std::unique_ptr<QThread> thread_;
  Feeder *feeder_ = nullptr;  // lives on thread_
  std::atomic<int64_t> consumed_{0};
};

// Starts the engine on the default sound device, or on the null output when
// there is none (a missing device is no error: the show keeps its timing).
// Returns the name of the output that runs.
std::string StartDefaultAudio(AudioEngine &engine, int sampleRate = 44100);

}  // namespace vistrola
