#pragma once
// What the presentation asks of the slide sounds: start, continue or fade them
// when a slide appears, pick them up again after a jump, and report the end or
// the sync point of the sound a slide waits for. This base plays nothing: a
// silent run, or a build without sound output.
// UI thread only; callbacks arrive on the UI thread.
#include <functional>

namespace vistrola {

class TSlide;

class SlideSoundControl {
 public:
  virtual ~SlideSoundControl() = default;
  // The slide is on screen: its fore and back sounds start, continue or fade.
  virtual void DisplaySounds(TSlide &slide) {}
  // The show jumped to slide index: sounds that would be playing there resume.
  virtual void ResumeSoundsAt(int index) {}
  // Every current sound stops and is freed.
  virtual void ReleaseSounds() {}
  // kind 0 fore, 1 back.
  virtual bool HasSound(int kind) const { return false; }
  // Calls onEnd once when the current sound of that kind ends.
  virtual void NotifyEnd(int kind, std::function<void()> onEnd) {}
  // Calls onSync once when its position passes ms; ms 0 with no handler cancels.
  virtual void NotifySync(int kind, int ms, std::function<void()> onSync) {}
  // Drops the window's end/sync requests (the Go To Slide dialog is open).
  virtual void Detach() {}
};

}  // namespace vistrola
