#pragma once
// The slide sounds of a running show: each slide starts, continues, re-loops
// or fades the sounds of the fore and back channels; the sound a slide waits
// for reports its end or its sync point to the sequencer; after a jump the
// sounds that earlier slides would have left playing start again where they
// would be.
//
// UI thread only. The engine (and its scheduler), the fetch callback and the
// show must outlive the control; the sink is detached with SetEventSink(nullptr).
#include <memory>
#include <string>

#include "media/audio_engine.h"
#include "media/image_load_thread.h"
#include "platform/scheduler.h"
#include "presentation/slide_sounds.h"

namespace vistrola {

class TSlideSound;
class TSound;

// One attempt to extract a sound the show names from its archive when the
// file is not on disk. fetch may be null.
void FetchSoundIfMissing(const ArchiveFetch *fetch, const TSlideSound &record);

class ShowSoundControl final : public SlideSoundControl {
 public:
  // fetch: extracts a missing sound file from the show archive (may be null).
  explicit ShowSoundControl(AudioEngine &engine, const ArchiveFetch *fetch = nullptr);
  ~ShowSoundControl() override;

  void SetEventSink(SoundEventSink *sink) override;
  void SetShow(const TSlideShow *show) override;
  bool DisplaySounds(const TSlide &slideCopy) override;
  void ResumeSoundsAt(int index) override;
  void ReleaseSounds() override;
  bool HasSound(int kind) const override;
  void RequestSync(int kind, int ms) override;
  void StopAudio() override;

  // The sound in the slot of kind (0 fore, 1 back), or null.
  TSound *Current(int kind) const;

 private:
  std::shared_ptr<TSound> &Slot(int kind) { return kind == 0 ? fore_ : back_; }
  bool DisplayChannel(const TSlide &slide, const TSlideSound &record, std::shared_ptr<TSound> &slot);
  void StartOrFade(TSound &sound, const TSlideSound &record);
  void FetchIfMissing(const TSlideSound &record);
  void SoundEnded(TSound &sound);
  void Adopt(std::shared_ptr<TSound> &slot, std::shared_ptr<TSound> sound);

  AudioEngine &engine_;
  const ArchiveFetch *fetch_;
  SoundEventSink *sink_ = nullptr;
  const TSlideShow *show_ = nullptr;
  std::shared_ptr<TSound> fore_, back_;
};

// The sound of one run: timers on the UI thread, the engine on the sound
// device (the null output when there is none) and the slide sound control.
// Made on the UI thread, with a Qt application running.
class ShowAudio {
 public:
  // scheduler: the UI thread's (not owned; must outlive this).
  explicit ShowAudio(Scheduler &scheduler, const ArchiveFetch *fetch = nullptr, int sampleRate = 44100);
  SlideSoundControl &Control() { return control_; }
  // Also what a video slide's soundtrack plays through.
  AudioEngine &Engine() { return engine_; }
  // "null" when no sound device answered.
  const std::string &OutputName() const { return output_; }

 private:
  AudioEngine engine_;
  ShowSoundControl control_;
  std::string output_;
};

}  // namespace vistrola
