#pragma once
// The sound system the show's sounds play through: streams opened from a file
// or a segment of one, played (optionally paused) into one mixer, with time
// in milliseconds, volume 0..255, loop and pause per stream, and one output
// chosen at start (device, null or capture).
//
// UI thread only (the output renders on its own thread where it has one).
// A stream stays safe to use after the engine stopped or went away: it then
// plays nothing and keeps its last position.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "media/audio_mixer.h"
#include "media/audio_output.h"

namespace vistrola {

class Scheduler;
struct AudioEngineState;

class AudioStream {
 public:
  ~AudioStream();
  AudioStream(const AudioStream &) = delete;
  AudioStream &operator=(const AudioStream &) = delete;

  int LengthMs() const;
  // Into the mix, paused or not. False when the engine is not running (or
  // was restarted since the stream was opened).
  bool Play(bool paused);
  // Out of the mix; the stream stays open and Play starts it again.
  void Stop();
  // In the mix and not yet at its end.
  bool InMix() const;
  void SetPaused(bool paused);
  // Playing continues from ms.
  void SetTimeMs(int ms);
  // The moment the listener hears now, in ms (the length once a stream that
  // does not loop has been heard to its end).
  int TimeMs();
  void SetVolume(int volume);
  int Volume() const;
  void SetLoop(bool loop);
  // Output frame of the first sample heard from this stream since the last
  // Play; -1 while none was rendered.
  int64_t FirstSoundedFrame() const;

 private:
  friend class AudioEngine;
  AudioStream(std::shared_ptr<AudioEngineState> engine, std::shared_ptr<AudioMixer> mixer,
              std::shared_ptr<AudioMixer::Stream> stream);
  bool Current() const;
  void CatchUp() const;

  std::shared_ptr<AudioEngineState> engine_;
  std::shared_ptr<AudioMixer> mixer_;
  std::shared_ptr<AudioMixer::Stream> stream_;
  int64_t lastConsumed_ = 0;
};

class AudioEngine {
 public:
  // timers: the UI thread's timers and clock (clock-driven outputs pump on
  // them); not owned, must outlive the engine.
  explicit AudioEngine(Scheduler &timers);
  ~AudioEngine();
  AudioEngine(const AudioEngine &) = delete;
  AudioEngine &operator=(const AudioEngine &) = delete;

  // Mixing into output from now on; the engine keeps the output. False when
  // the output does not start (the engine then stays stopped).
  bool Start(std::unique_ptr<AudioOutput> output);
  // Every stream leaves the mix and the output stops; Start may follow.
  void Stop();
  bool Running() const;
  // The output's rate while running, else 44100.
  int SampleRate() const;
  // The running output, or null.
  AudioOutput *Output() const;
  Scheduler &Timers() const { return timers_; }

  // path: a path on disk (not resolved further); offset and length select
  // the bytes of the sound in it (0, 0: the whole file). Null with *error set
  // when the engine is not running or the file holds no sound FFmpeg reads.
  std::shared_ptr<AudioStream> OpenStream(const std::string &path, int64_t offset = 0, int64_t length = 0,
                                          std::string *error = nullptr);

 private:
  Scheduler &timers_;
  std::shared_ptr<AudioEngineState> state_;
  std::thread loader_;  // loads FFmpeg while the show starts
};

}  // namespace vistrola
