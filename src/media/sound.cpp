#include "media/sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/audio_engine.h"
#include "media/picture_loading.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace vistrola {

namespace {
constexpr int kWatchPollMs = 50;
}  // namespace

std::shared_ptr<TSound> TSound::Create(AudioEngine &engine, std::string fileName, int kind) {
  return std::make_shared<TSound>(Passkey{}, engine, std::move(fileName), kind);
}

TSound::TSound(Passkey, AudioEngine &engine, std::string fileName, int kind)
    : FileName(std::move(fileName)), Kind(uint8_t(kind)), engine_(engine), timers_(engine.Timers()) {}

TSound::~TSound() {
  // Nothing scheduled may run for a sound that is gone.
  CancelWatcher(end_);
  CancelWatcher(sync_);
  CancelFade();
  OnEnd = nullptr;
  OnSync = nullptr;
  Close(true);
}

template <class F>
Scheduler::TimerId TSound::Later(int ms, F member) {
  return timers_.Start(ms, [weak = weak_from_this(), member] {
    // Held while it runs: a handler inside may drop every other reference.
    if (auto self = weak.lock()) member(*self);
  });
}

bool TSound::Open() {
  error_.clear();
  const std::string path = ResolveOnDisk(FileName);
  if (!IsRegularFile(path)) {
    error_ = "no sound file " + path;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  char head[kScrambleMarkerLength] = {};
  const bool read = fd >= 0 && ::fstat(fd, &st) == 0 && ReadFully(fd, head, sizeof head);
  if (fd >= 0) ::close(fd);
  if (!read) {
    // Too short to hold the marker (or unreadable): not a sound.
    error_ = "cannot read the sound file " + path;
    return false;
  }
  int64_t offset = 0, length = 0;
  if (std::memcmp(head, ScrambleMarker, kScrambleMarkerLength) == 0) {
    offset = kScrambleMarkerLength;
    length = int64_t(st.st_size) - kScrambleMarkerLength;
    if (length <= 0) {
      error_ = "the scrambled sound file " + path + " holds no sound";
      return false;
    }
  }
  stream_ = engine_.OpenStream(path, offset, length, &error_);
  if (!stream_) return false;
  stream_->SetLoop(Looping);
  EndPoint = stream_->LengthMs();
  return true;
}

bool TSound::Play(int volume, int startMs, int stopMs, bool startPaused) {
  StartPoint = startMs;
  if (Playing) StopPlaying();
  if (!stream_) Open();
  bool result = false;
  if (stream_) {
    Channel = stream_->Play(true) ? 0 : -1;
    Playing = Channel != -1;
    if (Playing) {
      SetVolume(volume);
      // A volume of 0 has already ended (and closed) the sound.
      if (stream_) {
        stream_->SetTimeMs(startMs);
        if (!startPaused) Resume();
      }
    }
    result = Playing;
  }
  if (startMs < stopMs && stopMs < EndPoint) EndPoint = stopMs;
  if (Playing) WatchEnd();
  return result;
}

void TSound::StopPlaying() {
  CancelWatcher(end_);
  CancelWatcher(sync_);
  CancelFade();
  if (Playing && stream_) {
    stream_->Stop();
    Channel = -1;
  }
  Playing = false;
}

void TSound::Close(bool quiet) {
  SetLooping(false);
  if (stream_) {
    StopPlaying();
    stream_.reset();
  }
  if (!quiet) {
    // The handler may drop the last other reference to this sound.
    std::shared_ptr<TSound> self = weak_from_this().lock();
    Handler handler = std::move(OnEnd);
    OnEnd = nullptr;
    if (handler) handler(*this);
  }
  OnEnd = nullptr;
  OnSync = nullptr;
}

void TSound::Pause() {
  if (stream_) stream_->SetPaused(true);
}

void TSound::Resume() {
  if (stream_) stream_->SetPaused(false);
}

int TSound::GetVolume() const { return stream_ && Channel >= 0 ? stream_->Volume() : Volume; }

int TSound::GetPosition() const { return stream_ ? stream_->TimeMs() : -1; }

void TSound::SetVolume(int volume) {
  if (!fade_.active) ApplyVolume(volume);
}

void TSound::ApplyVolume(int volume) {
  volume = std::clamp(volume, 0, 255);
  if (stream_) stream_->SetVolume(volume);
  Volume = volume;
  if (volume == 0) Close(false);
}

void TSound::SetLooping(bool looping) {
  if (looping == Looping) return;
  if (Channel >= 0 && stream_) stream_->SetLoop(looping);
  Looping = looping;
}

FadePlan PlanFade(int current, int target, int durationMs) {
  // Steps: the smaller of duration div difference and the difference; no
  // difference, or a duration shorter than it, gives 0 steps.
  FadePlan p;
  int diff = 0;
  if (durationMs > 0) {
    if (current > target) {
      diff = current - target;
      p.steps = -(durationMs / diff);
      if (std::abs(p.steps) > diff) p.steps = -diff;
      p.interval = p.steps != 0 ? durationMs / std::abs(p.steps) : 0;
    } else {
      diff = target - current;
      p.steps = diff != 0 ? durationMs / diff : 0;
      if (p.steps > diff) p.steps = diff;
      p.interval = p.steps != 0 ? durationMs / p.steps : 0;
    }
  }
  if (p.steps == 0 || p.interval == 0) return FadePlan{};
  // Rounded to the nearest step, halves to even.
  p.delta = int(std::nearbyint(double(diff) / double(p.steps)));
  if (p.delta == 0) p.delta = target >= current ? 1 : -1;
  return p;
}

void TSound::FadeTo(int ms, int target) {
  CancelFade();
  Fade f;
  f.duration = ms;
  f.target = std::clamp(target, 0, 255);
  f.current = GetVolume();
  const FadePlan plan = PlanFade(f.current, f.target, f.duration);
  f.steps = plan.steps;
  f.interval = plan.interval;
  f.delta = plan.delta;
  f.active = true;
  fade_ = f;
  fade_.timer = Later(0, [](TSound &s) { s.FadePass(); });
}

void TSound::FadePass() {
  fade_.timer = 0;
  if (fade_.steps == 0) {
    ApplyVolume(fade_.target);
    if (fade_.active) FadeDone();
    return;
  }
  fade_.current = GetVolume();
  int next = fade_.current + fade_.delta;
  const bool last = (fade_.delta >= 0 && next >= fade_.target) || (fade_.delta < 0 && next <= fade_.target);
  if (last) next = fade_.target;
  ApplyVolume(next);
  // A volume of 0 closed the sound, which ended the fade.
  if (!fade_.active) return;
  if (last) FadeDone();
  else fade_.timer = Later(fade_.interval, [](TSound &s) { s.FadePass(); });
}

void TSound::FadeDone() {
  fade_.active = false;
  fade_.timer = 0;
  if (GetVolume() < 1) {
    SetLooping(false);
    Close(false);
  }
}

void TSound::CancelFade() {
  if (fade_.timer) timers_.Cancel(fade_.timer);
  fade_.timer = 0;
  fade_.active = false;
}

void TSound::StartWatcher(Watcher &w, int target, bool end) {
  CancelWatcher(w);
  w.target = target;
  w.timer = Later(0, [end](TSound &s) { s.Poll(end); });
}

void TSound::CancelWatcher(Watcher &w) {
  if (w.timer) timers_.Cancel(w.timer);
  w.timer = 0;
}

void TSound::Poll(bool end) {
  Watcher &w = end ? end_ : sync_;
  w.timer = 0;
  const int remaining = w.target - GetPosition();
  if (remaining > 0 || (end && Looping)) {
    // Looked at again when the position should be there, at least every
    // 50 ms: a paused or starved output delays the event until it is heard.
    // A looping sound passes its end unharmed, but stays watched: once it
    // stops looping it ends at its next end.
    w.timer = Later(remaining > 0 ? std::min(remaining, kWatchPollMs) : kWatchPollMs,
                    [end](TSound &s) { s.Poll(end); });
    return;
  }
  if (end) {
    Close(false);
    return;
  }
  timers_.Post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->OnSync) return;
    Handler handler = self->OnSync;  // stays set
    handler(*self);
  });
}

void TSound::WatchEnd() { StartWatcher(end_, EndPoint, true); }

int TSound::SetSyncPoint(int ms, Handler handler) {
  CancelWatcher(sync_);
  OnSync = std::move(handler);
  if (!OnSync) return 0;
  StartWatcher(sync_, ms, false);
  const int position = GetPosition();
  return position < StartPoint ? ms - StartPoint : ms - position;
}

void TSound::ReleaseLater() {
  std::shared_ptr<TSound> self = weak_from_this().lock();
  if (!self) return;
  timers_.Post([self] {});
}

}  // namespace vistrola
