/*
 * Ties together the output, the mixer and the streams opened on them. The engine and every
 * AudioStream share one AudioEngineState, so a stream can tell whether the mixer it was opened on
 * is still the running one. Each stream also holds its own mixer and mixer stream, which keeps
 * both alive after the engine stops or restarts. Each changing call on a stream first calls the
 * output's CatchUp while its run is current, then forwards to the mixer.
 */
#include "media/audio_engine.h"

#include "media/ffmpeg_api.h"
#include "platform/scheduler.h"

namespace vistrola {

struct AudioEngineState {
  std::unique_ptr<AudioOutput> output;
  std::shared_ptr<AudioMixer> mixer;  // of the current run; streams keep theirs
};

AudioStream::AudioStream(std::shared_ptr<AudioEngineState> engine, std::shared_ptr<AudioMixer> mixer,
                         std::shared_ptr<AudioMixer::Stream> stream)
    : engine_(std::move(engine)), mixer_(std::move(mixer)), stream_(std::move(stream)) {}

// The mixer keeps a raw pointer to the stream in its active list, so the stream must be removed
// before it goes.
AudioStream::~AudioStream() {
  CatchUp();
  mixer_->Remove(*stream_);
}

// A stream from an earlier run no longer matches the state's mixer, so it stops being current
// after a restart.
bool AudioStream::Current() const { return engine_->output && engine_->mixer == mixer_; }

void AudioStream::CatchUp() const {
  if (Current()) engine_->output->CatchUp();
}

int AudioStream::LengthMs() const { return mixer_->LengthMs(*stream_); }

bool AudioStream::Play(bool paused) {
  if (!Current()) return false;
  CatchUp();
  mixer_->Play(*stream_, paused);
  return true;
}

void AudioStream::Stop() {
  CatchUp();
  mixer_->Remove(*stream_);
}

bool AudioStream::InMix() const {
  CatchUp();
  return Current() && mixer_->InMix(*stream_);
}

void AudioStream::SetPaused(bool paused) {
  CatchUp();
  mixer_->SetPaused(*stream_, paused);
}

void AudioStream::SetTimeMs(int ms) {
  CatchUp();
  mixer_->Seek(*stream_, ms);
}

int AudioStream::TimeMs() {
  // Refreshed only while current; afterwards the last count stays, so the position freezes where
  // it was last heard.
  if (Current()) lastConsumed_ = engine_->output->FramesConsumed();
  return mixer_->Position(*stream_, lastConsumed_);
}

void AudioStream::SetVolume(int volume) {
  CatchUp();
  mixer_->SetVolume(*stream_, volume);
}

int AudioStream::Volume() const { return mixer_->Volume(*stream_); }

void AudioStream::SetLoop(bool loop) {
  CatchUp();
  mixer_->SetLoop(*stream_, loop);
}

int64_t AudioStream::FirstSoundedFrame() const {
  CatchUp();
  return mixer_->FirstSoundedFrame(*stream_);
}

AudioEngine::AudioEngine(Scheduler &timers)
    : timers_(timers), state_(std::make_shared<AudioEngineState>()) {}

AudioEngine::~AudioEngine() {
  Stop();
  if (loader_.joinable()) loader_.join();
}

bool AudioEngine::Start(std::unique_ptr<AudioOutput> output) {
  Stop();
  if (!output) return false;
  // FFmpeg is loaded on first use, a good part of a second on a cold start;
  // done now, beside the start of the show, the first sound starts at once.
  if (!loader_.joinable()) loader_ = std::thread([] { Ff(); });
  // The mixer runs at the output's rate; a device that plays another rate
  // than the one asked for says so by failing with its own rate, and is asked
  // again.
  auto mixer = std::make_shared<AudioMixer>(output->SampleRate());
  bool ok = output->Start(mixer.get());
  // One retry only, and only when the output now reports a rate other than the mixer's; a second
  // failure leaves the engine stopped.
  if (!ok && output->SampleRate() != mixer->Rate()) {
    mixer = std::make_shared<AudioMixer>(output->SampleRate());
    ok = output->Start(mixer.get());
  }
  if (!ok) return false;
  state_->mixer = std::move(mixer);
  state_->output = std::move(output);
  return true;
}

void AudioEngine::Stop() {
  if (!state_->output) return;
  // The output is stopped first, so its thread no longer renders from the mixer that is about to
  // be released.
  state_->output->Stop();
  state_->output.reset();
  state_->mixer.reset();
}

bool AudioEngine::Running() const { return state_->output != nullptr; }

int AudioEngine::SampleRate() const { return state_->mixer ? state_->mixer->Rate() : 44100; }

AudioOutput *AudioEngine::Output() const { return state_->output.get(); }

std::shared_ptr<AudioStream> AudioEngine::OpenStream(const std::string &path, int64_t offset, int64_t length,
                                                     std::string *error) {
  if (!Running()) {
    if (error) *error = "sound output is not started";
    return nullptr;
  }
  auto decoder = std::make_unique<AudioDecoder>();
  if (!decoder->Open(path, offset, length, state_->mixer->Rate())) {
    if (error) *error = decoder->Error();
    return nullptr;
  }
  auto stream = state_->mixer->NewStream(std::move(decoder));
  // The constructor is private to the engine, so the shared_ptr is built from new.
  return std::shared_ptr<AudioStream>(new AudioStream(state_, state_->mixer, std::move(stream)));
}

}  // namespace vistrola
