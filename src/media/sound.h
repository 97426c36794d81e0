#pragma once
// A playing fore or back sound of a slide: its stream in the audio engine, its
// volume fades and the watchers that notice its end and a sync point.
//
// UI thread only. Fades and watchers are timers on the engine's scheduler, and
// every notification (OnEnd, OnSync) arrives on the UI thread: OnEnd inside
// the Close that ends the sound, OnSync as a posted call. A sound lives in a
// shared_ptr (Create); timers and posted calls hold it only weakly, or
// strongly while they run, so it is never freed while anything still touches
// it, and a handler may drop the last other reference to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/scheduler.h"

namespace vistrola {

class AudioEngine;
class AudioStream;

// How a fade from current to target over durationMs goes: `steps` passes
// (negative when fading down; 0: the target at once), `interval` ms apart,
// each moving the volume by `delta`.
struct FadePlan {
  int steps = 0, interval = 0, delta = 0;
};
FadePlan PlanFade(int current, int target, int durationMs);

class TSound : public std::enable_shared_from_this<TSound> {
  struct Passkey {};

 public:
  using Handler = std::function<void(TSound &)>;

  // fileName: as the show names it (resolved on disk case-insensitively).
  // kind: 0 fore, 1 back. The engine and its scheduler must outlive every
  // call; the scheduler must outlive the sound.
  static std::shared_ptr<TSound> Create(AudioEngine &engine, std::string fileName, int kind);
  TSound(Passkey, AudioEngine &engine, std::string fileName, int kind);
  ~TSound();
  TSound(const TSound &) = delete;
  TSound &operator=(const TSound &) = delete;

  // Opens the stream (a scrambled file from byte 14). False when the file is
  // missing, too short to be a sound, or holds nothing the engine plays.
  bool Open();
  // Starts at volume from startMs (paused if asked); a stop point after the
  // start and inside the sound becomes the end point. False when the sound
  // could not be started (or ended at once: volume 0).
  bool Play(int volume, int startMs, int stopMs, bool startPaused);
  void StopPlaying();
  // Releases the stream; unless quiet, OnEnd runs once (and is cleared first).
  void Close(bool quiet);
  void Pause();
  void Resume();

  // 0..255.
  int GetVolume() const;
  // The position heard now, in ms; -1 without a stream.
  int GetPosition() const;
  // Ignored while a fade runs (the fade decides the volume).
  void SetVolume(int volume);
  // Always writes; 0 ends the sound (Close with notification).
  void ApplyVolume(int volume);
  void SetLooping(bool looping);
  // Both fade from the current volume to target over ms; the direction comes
  // from the two volumes.
  void FadeUp(int ms, int target) { FadeTo(ms, target); }
  void FadeDown(int ms, int target) { FadeTo(ms, target); }
  // Closes the sound (with notification) when its position reaches EndPoint
  // while it does not loop.
  void WatchEnd();
  // OnSync := handler; it runs once when the position reaches ms. No handler:
  // only cancels. Returns the ms still to go (meaningless without handler).
  int SetSyncPoint(int ms, Handler handler);
  // Frees the sound after the current handler returned (when nothing else
  // holds it).
  void ReleaseLater();

  // Called once when the sound ends or is closed with notification.
  Handler OnEnd;
  // Called (posted) when the sync point is reached.
  Handler OnSync;
  const std::string FileName;
  const uint8_t Kind;
  int Volume = 0;        // last volume set
  int StartPoint = 0;    // of the last Play
  int EndPoint = 0;      // stream time at which the sound counts as ended
  int Channel = -1;      // -1: not in the mix
  bool Playing = false;  // started and not stopped
  bool Looping = false;

  bool IsOpen() const { return stream_ != nullptr; }
  bool Fading() const { return fade_.active; }
  // Why the last Open failed.
  const std::string &Error() const { return error_; }
  // The engine's stream, while open (tests, benchmarks).
  AudioStream *Stream() const { return stream_.get(); }

 private:
  struct Fade {
    bool active = false;
    int duration = 0, target = 0, current = 0;
    int steps = 0, interval = 0, delta = 0;
    Scheduler::TimerId timer = 0;
  };
  struct Watcher {
    int target = 0;
    Scheduler::TimerId timer = 0;
  };

  void FadeTo(int ms, int target);
  void FadePass();
  void FadeDone();
  void CancelFade();
  void StartWatcher(Watcher &w, int target, bool end);
  void Poll(bool end);
  void CancelWatcher(Watcher &w);
  template <class F>
  Scheduler::TimerId Later(int ms, F member);

  AudioEngine &engine_;
  Scheduler &timers_;
  std::shared_ptr<AudioStream> stream_;
  Fade fade_;
  Watcher end_, sync_;
  std::string error_;
};

}  // namespace vistrola
