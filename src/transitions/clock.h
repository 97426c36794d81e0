#pragma once
// The time base of the effects. Frames are paced by waiting on a millisecond
// clock; tests and off-screen runs substitute a clock that only moves when
// told to, so nothing ever sleeps or depends on the machine's speed.
#include <cstdint>

namespace vistrola {

class TEClock {
 public:
  virtual ~TEClock() = default;
  // Milliseconds since an arbitrary origin; never decreases.
  virtual double Now() = 0;
  // Returns once Now() has advanced by at least ms (the name is historical:
  // the steady clock sleeps).
  virtual void BusyWait(double ms) = 0;
};

// The machine's monotonic clock; BusyWait sleeps, so the processor idles
// between frames.
class SteadyClock final : public TEClock {
 public:
  double Now() override;
  void BusyWait(double ms) override;
};

// Process-wide steady clock, the default of every effect.
TEClock &DefaultEffectClock();

// Moves only by Advance and BusyWait.
class VirtualClock final : public TEClock {
 public:
  double Now() override { return now_; }
  void BusyWait(double ms) override {
    if (ms > 0) now_ += ms;
  }
  void Advance(double ms) { now_ += ms; }

 private:
  double now_ = 0;
};

// A stopwatch in milliseconds on a clock (not owned; must outlive it).
class TTEChrono {
 public:
  explicit TTEChrono(TEClock *clock) : clock_(clock) {}
  void SetClock(TEClock *clock) { Reset(); clock_ = clock; }
  void Start();
  void Pause();
  void Reset();
  double Milliseconds() const;
  bool Running() const { return running_; }
  int Starts() const { return starts_; }

 private:
  TEClock *clock_;
  bool running_ = false;
  double accumulated_ = 0, startedAt_ = 0;
  int starts_ = 0, stops_ = 0;
};

}  // namespace vistrola
