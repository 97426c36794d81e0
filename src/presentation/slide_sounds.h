#pragma once
// What the presentation asks of the slide sounds: start, continue or fade them
// when a slide appears, pick them up again after a jump, and report the end or
// the sync point of the sound a slide waits for.
// UI thread only; the sink's calls arrive on the UI thread.

namespace vistrola {

class TSlide;
class TSlideShow;

// Implemented by the sequencer; calls arrive on the UI thread.
class SoundEventSink {
 public:
  virtual ~SoundEventSink() = default;
  // A sound the control started ended (kind 0 fore, 1 back). Called after the
  // sound is closed, before its slot is cleared.
  virtual void SoundEnded(int kind) = 0;
  // The sync point requested with RequestSync was passed.
  virtual void SyncReached() = 0;
};

// This base plays nothing: a silent run, or a build without sound output.
class SlideSoundControl {
 public:
  virtual ~SlideSoundControl() = default;
  // nullptr detaches: sounds still end and leave their slots, but nothing is
  // reported and a pending sync request is dropped (the Go To Slide dialog is
  // open).
  virtual void SetEventSink(SoundEventSink *sink) {}
  // The show now running (several shows play in turn).
  virtual void SetShow(const TSlideShow *show) {}
  // The slide copy is on screen: its fore and back sounds start, continue or
  // fade. False only when a requested sound could not start.
  virtual bool DisplaySounds(const TSlide &slideCopy) { return true; }
  // The show jumped to slide index: sounds that would be playing there resume.
  virtual void ResumeSoundsAt(int index) {}
  // Every current sound stops and is freed.
  virtual void ReleaseSounds() {}
  // kind 0 fore, 1 back.
  virtual bool HasSound(int kind) const { return false; }
  // The current sound of kind calls sink->SyncReached() once when its
  // position passes ms. A new request replaces the previous one.
  virtual void RequestSync(int kind, int ms) {}
  // End of the run: every sound stops and the output closes.
  virtual void StopAudio() {}
};

}  // namespace vistrola
