/*
 * Drives a sound source at the pace of a clock with no sound device. NullAudioOutput pulls every
 * frame due since Start in blocks through CatchUp, which the pump timer, FramesConsumed and Stop
 * all call, and hands each block to the virtual Consume. CaptureAudioOutput overrides Consume to
 * keep a bounded window of the consumed samples, addressed by absolute frame index, and measures
 * peak and RMS over that window. All of this runs on the UI thread.
 */
#include "media/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/scheduler.h"

namespace vistrola {

namespace {
constexpr int kPumpMs = 100;
constexpr int kBlockFrames = 4096;
}  // namespace

// The rate is clamped to 8000–384000 frames per second, so CatchUp never works with a zero or
// negative rate.
NullAudioOutput::NullAudioOutput(Scheduler &timers, int sampleRate)
    : timers_(timers), rate_(std::clamp(sampleRate, 8000, 384000)) {}

NullAudioOutput::~NullAudioOutput() { Stop(); }

bool NullAudioOutput::Start(AudioSource *source) {
  // Ending any earlier run first consumes what it still owed and cancels its timer, so a restart
  // counts frames from zero again.
  Stop();
  if (!source) return false;
  source_ = source;
  startMs_ = timers_.NowMs();
  consumed_ = 0;
  scratch_.resize(size_t(kBlockFrames) * kOutputChannels);
  pumpTimer_ = timers_.Start(kPumpMs, [this] { Pump(); });
  return true;
}

void NullAudioOutput::Stop() {
  if (!source_) return;
  CatchUp();
  timers_.Cancel(pumpTimer_);
  pumpTimer_ = 0;
  source_ = nullptr;
}

void NullAudioOutput::Pump() {
  // The next pump is armed before catching up and its id is stored, so Stop always cancels the
  // latest timer.
  pumpTimer_ = timers_.Start(kPumpMs, [this] { Pump(); });
  CatchUp();
}

void NullAudioOutput::CatchUp() {
  // inCatchUp_ keeps a Render or Consume that calls back into CatchUp from entering the loop a
  // second time.
  if (!source_ || inCatchUp_) return;
  inCatchUp_ = true;
  const double elapsed = timers_.NowMs() - startMs_;
  // Example: 250 ms at 44100 gives 11025 due frames, pulled as blocks of 4096, 4096 and 2833. The
  // 1e-9 keeps rounding error from losing a frame at an exact boundary.
  const int64_t due = elapsed > 0 ? int64_t(std::floor(elapsed * rate_ / 1000.0 + 1e-9)) : 0;
  while (consumed_ < due) {
    const int n = int(std::min<int64_t>(due - consumed_, kBlockFrames));
    source_->Render(scratch_.data(), n);
    Consume(scratch_.data(), n, consumed_);
    consumed_ += n;
  }
  inCatchUp_ = false;
}

int64_t NullAudioOutput::FramesConsumed() {
  CatchUp();
  return consumed_;
}

CaptureAudioOutput::CaptureAudioOutput(Scheduler &timers, int sampleRate, int64_t maxFrames)
    : NullAudioOutput(timers, sampleRate), maxFrames_(std::max<int64_t>(maxFrames, kBlockFrames)) {}

void CaptureAudioOutput::Consume(const int16_t *frames, int count, int64_t first) {
  if (samples_.empty()) first_ = first;
  samples_.insert(samples_.end(), frames, frames + size_t(count) * kOutputChannels);
  const int64_t kept = int64_t(samples_.size()) / kOutputChannels;
  // Example: with maxFrames 4096, holding 6929 frames drops 2833 from the front and moves first_
  // forward by 2833.
  if (kept > maxFrames_) {
    const int64_t drop = kept - maxFrames_;
    samples_.erase(samples_.begin(), samples_.begin() + ptrdiff_t(drop * kOutputChannels));
    first_ += drop;
  }
}

std::vector<int16_t> CaptureAudioOutput::Take() {
  std::vector<int16_t> out;
  out.swap(samples_);
  first_ += int64_t(out.size()) / kOutputChannels;
  return out;
}

int CaptureAudioOutput::Peak(int64_t from, int64_t to) const {
  const int64_t last = first_ + int64_t(samples_.size()) / kOutputChannels;
  from = std::max(from, first_);
  to = std::min(to, last);
  int peak = 0;
  for (int64_t f = from; f < to; ++f)
    for (int c = 0; c < kOutputChannels; ++c)
      peak = std::max(peak, std::abs(int(samples_[size_t((f - first_) * kOutputChannels + c)])));
  return peak;
}

double CaptureAudioOutput::Rms(int64_t from, int64_t to) const {
  const int64_t last = first_ + int64_t(samples_.size()) / kOutputChannels;
  from = std::max(from, first_);
  to = std::min(to, last);
  if (to <= from) return 0;
  double sum = 0;
  for (int64_t f = from; f < to; ++f)
    for (int c = 0; c < kOutputChannels; ++c) {
      const double v = samples_[size_t((f - first_) * kOutputChannels + c)];
      sum += v * v;
    }
  return std::sqrt(sum / double((to - from) * kOutputChannels));
}

int64_t CaptureAudioOutput::FrameAt(double ms) const {
  // Uses the same formula as CatchUp, so the frame it names is the one pulled at that moment.
  return int64_t(std::floor(ms * SampleRate() / 1000.0 + 1e-9));
}

}  // namespace vistrola
