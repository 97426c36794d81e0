#include "presentation/show_sound_control.h"

#include <algorithm>

#include "media/audio_device_output.h"
#include "media/audio_engine.h"
#include "media/sound.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "show/show_format.h"
#include "show/slide.h"
#include "show/slide_show.h"
#include "show/transition.h"

namespace vistrola {

namespace {

// A sound whose end the slide waits for never loops.
bool LoopAllowed(const TSlide &slide, int kind) {
  if (slide.Duration == sdForeSoundEnded && kind == 0) return false;
  if (slide.Duration == sdBackSoundEnded && kind == 1) return false;
  return true;
}

int StartVolume(const TSlideSound &r) {
  switch (r.FadeOption) {
    case foFadeUp: return 4;
    case foFadeDown: return 255;
    default: return r.Volume;
  }
}

}  // namespace

ShowSoundControl::ShowSoundControl(AudioEngine &engine, const ArchiveFetch *fetch) : engine_(engine), fetch_(fetch) {}

ShowSoundControl::~ShowSoundControl() { ReleaseSounds(); }

void ShowSoundControl::SetEventSink(SoundEventSink *sink) {
  sink_ = sink;
  if (!sink) {
    for (const auto &s : {fore_, back_})
      if (s) s->SetSyncPoint(0, nullptr);
  }
}

void ShowSoundControl::SetShow(const TSlideShow *show) { show_ = show; }

TSound *ShowSoundControl::Current(int kind) const { return (kind == 0 ? fore_ : back_).get(); }

bool ShowSoundControl::HasSound(int kind) const { return Current(kind) != nullptr; }

void ShowSoundControl::Adopt(std::shared_ptr<TSound> &slot, std::shared_ptr<TSound> sound) {
  sound->OnEnd = [this](TSound &s) { SoundEnded(s); };
  slot = std::move(sound);
}

void ShowSoundControl::FetchIfMissing(const TSlideSound &record) { FetchSoundIfMissing(fetch_, record); }

void FetchSoundIfMissing(const ArchiveFetch *fetch_, const TSlideSound &record) {
  if (!fetch_ || !fetch_->extract || record.FileName.empty()) return;
  if (IsRegularFile(ResolveOnDisk(record.FileName))) return;
  const std::string part = record.FileNamePart();
  if (part.empty()) return;
  try {
    fetch_->extract({part});
  } catch (...) {
    // Not in the archive either: the sound then fails to start.
  }
}

bool ShowSoundControl::DisplaySounds(const TSlide &slideCopy) {
  // The back channel is not handled when the fore sound failed to start.
  if (!DisplayChannel(slideCopy, slideCopy.ForeSound, fore_)) return false;
  return DisplayChannel(slideCopy, slideCopy.BackSound, back_);
}

bool ShowSoundControl::DisplayChannel(const TSlide &slide, const TSlideSound &r, std::shared_ptr<TSound> &slot) {
  bool result = true;
  if (r.Play_Sound) {
    if (slot) {
      // Its end handler runs once and clears the slot.
      std::shared_ptr<TSound> old = slot;
      old->Close(false);
      slot.reset();
    }
    FetchIfMissing(r);
    std::shared_ptr<TSound> sound = TSound::Create(engine_, r.FileName, r.Kind);
    sound->SetLooping(r.Loop && LoopAllowed(slide, sound->Kind));
    Adopt(slot, sound);
    if (!sound->Play(StartVolume(r), r.StartPoint, r.StopPoint, false)) {
      if (slot == sound) slot.reset();
      result = false;
    }
  } else if (slot) {
    // Goes on from an earlier slide; loops on only while this slide allows it.
    slot->SetLooping(slot->Looping && r.Loop && LoopAllowed(slide, slot->Kind));
  }
  if (slot) StartOrFade(*slot, r);
  return result;
}

void ShowSoundControl::StartOrFade(TSound &sound, const TSlideSound &r) {
  // A volume of 0 (at once or at the end of a fade) ends the sound.
  switch (r.FadeOption) {
    case foFadeUp: sound.FadeUp(r.FadeTime, r.Volume); break;
    case foFadeDown: sound.FadeDown(r.FadeTime, r.Volume); break;
    default: sound.SetVolume(r.Volume); break;
  }
}

void ShowSoundControl::SoundEnded(TSound &sound) {
  std::shared_ptr<TSound> keep = sound.shared_from_this();
  sound.Close(false);  // the handler is already cleared: no second call
  if (sink_) sink_->SoundEnded(sound.Kind);
  std::shared_ptr<TSound> &slot = Slot(sound.Kind);
  if (slot.get() == &sound) slot.reset();
  sound.ReleaseLater();
}

void ShowSoundControl::RequestSync(int kind, int ms) {
  if (TSound *s = Current(kind))
    s->SetSyncPoint(ms, [this](TSound &) {
      if (sink_) sink_->SyncReached();
    });
}

void ShowSoundControl::ReleaseSounds() {
  // Freed quietly: no end notification for a sound that was let go.
  fore_.reset();
  back_.reset();
}

void ShowSoundControl::StopAudio() {
  ReleaseSounds();
  engine_.Stop();
}

void ShowSoundControl::ResumeSoundsAt(int index) {
  ReleaseSounds();
  if (!show_ || index < 0 || index >= show_->SlideCount()) return;
  const int n = index;
  // The latest slide at or before n that starts a sound of each kind (never
  // looking at slide 0 itself; -1 for n = 0).
  auto firstOf = [&](auto plays) {
    if (plays(*show_->SlideAt(n))) return n;
    int i = n - 1;
    while (i > 0 && !plays(*show_->SlideAt(i))) --i;
    return i;
  };
  const int fi = firstOf([](const TSlide &s) { return s.ForeSound.Play_Sound != 0; });
  const int bi = firstOf([](const TSlide &s) { return s.BackSound.Play_Sound != 0; });
  const int walkStart = std::max(0, std::min(fi, bi));

  // The timeline of slides walkStart .. n - 1: a key slide counts 5000 ms,
  // pictures appear at once, a looping sound stops at its end.
  int foreOffset = 0, backOffset = 0, foreEnd = 0, backEnd = 0;
  std::shared_ptr<TSound> fore, back;
  int foreVolume = 0, backVolume = 0, foreStop = 0, backStop = 0;
  for (int i = walkStart; i < n; ++i) {
    const TSlide &src = *show_->SlideAt(i);
    TSlide c(src.Show, src.ScreenWidth());
    c.ApplyStyleSheet(src, show_->StyleSheet, false);
    const int tms = TransitionTimeOf(c.Transition);
    if (c.ForeSound.Play_Sound) {
      FetchIfMissing(c.ForeSound);
      fore = TSound::Create(engine_, c.ForeSound.FileName, 0);
      fore->Open();
      foreOffset = c.ForeSound.StartPoint - tms;
      foreEnd = fore->EndPoint;
    }
    if (c.BackSound.Play_Sound) {
      FetchIfMissing(c.BackSound);
      back = TSound::Create(engine_, c.BackSound.FileName, 1);
      back->Open();
      backOffset = c.BackSound.StartPoint - tms;
      backEnd = back->EndPoint;
    }
    // A fade to silence ends the sound when the fade is over.
    if (c.ForeSound.FadeOption == foFadeDown && c.ForeSound.Volume == 0 && foreEnd - c.ForeSound.FadeTime > foreOffset)
      foreEnd = foreOffset + c.ForeSound.FadeTime;
    if (c.BackSound.FadeOption == foFadeDown && c.BackSound.Volume == 0 && backEnd - c.BackSound.FadeTime > backOffset)
      backEnd = backOffset + c.BackSound.FadeTime;
    const int extra = c.Additional_Time;
    switch (c.Duration) {
      case sdTimeElapsed:
        foreOffset += extra;
        backOffset += extra;
        break;
      case sdForeSoundEnded:
        backOffset += (foreEnd - foreOffset) + extra;
        foreEnd = 0;
        foreOffset = 0;
        break;
      case sdBackSoundEnded:
        foreOffset += (backEnd - backOffset) + extra;
        backEnd = 0;
        backOffset = 0;
        break;
      case sdForeSoundSync:
        if (extra > foreOffset) {
          backOffset += extra - foreOffset;
          foreOffset = extra;
        }
        break;
      case sdBackSoundSync:
        if (extra > backOffset) {
          foreOffset += extra - backOffset;
          backOffset = extra;
        }
        break;
      case sdEnterPressed:
        foreOffset += kKeyWaitMs;
        backOffset += kKeyWaitMs;
        break;
      default:
        break;
    }
    if (foreEnd < foreOffset || c.ForeSound.Volume == 0) foreEnd = 0;
    if (backEnd < backOffset || c.BackSound.Volume == 0) backEnd = 0;
    if (foreEnd == 0) fore.reset();
    if (backEnd == 0) back.reset();
    foreVolume = c.ForeSound.Volume;
    foreStop = c.ForeSound.StopPoint;
    backVolume = c.BackSound.Volume;
    backStop = c.BackSound.StopPoint;
  }
  // A sound that starts after the jump starts with slide n itself.
  if (foreOffset < 0) fore.reset();
  if (backOffset < 0) back.reset();
  if (fore) {
    Adopt(fore_, fore);
    if (!fore->Play(foreVolume, foreOffset, foreStop, false) && fore_ == fore) fore_.reset();
  }
  if (back) {
    Adopt(back_, back);
    if (!back->Play(backVolume, backOffset, backStop, false) && back_ == back) back_.reset();
  }
}

ShowAudio::ShowAudio(Scheduler &scheduler, const ArchiveFetch *fetch, int sampleRate)
    : engine_(scheduler), control_(engine_, fetch), output_(StartDefaultAudio(engine_, sampleRate)) {
  TraceMark("audio-output", output_);
}

}  // namespace vistrola
