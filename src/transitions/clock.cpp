/*
 * SteadyClock reads std::chrono::steady_clock as fractional milliseconds and waits by sleeping;
 * TTEChrono adds up running time on whichever clock it holds, across Start/Pause pairs.
 */
#include "transitions/clock.h"

#include <chrono>
#include <thread>

namespace vistrola {

double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::BusyWait(double ms) {
  const double until = Now() + ms;
  // sleep_for may wake early, so each round sleeps only what remains; zero or negative ms returns
  // at once.
  for (double left = ms; left > 0; left = until - Now())
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
}

TEClock &DefaultEffectClock() {
  static SteadyClock clock;
  return clock;
}

void TTEChrono::Start() {
  if (running_) return;
  startedAt_ = clock_->Now();
  running_ = true;
  ++starts_;
}

void TTEChrono::Pause() {
  if (!running_) return;
  accumulated_ += clock_->Now() - startedAt_;
  running_ = false;
  ++stops_;
}

void TTEChrono::Reset() {
  Pause();
  accumulated_ = 0;
}

double TTEChrono::Milliseconds() const { return running_ ? accumulated_ + clock_->Now() - startedAt_ : accumulated_; }

}  // namespace vistrola
