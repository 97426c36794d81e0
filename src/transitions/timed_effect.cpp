/*
 * ExecuteFrames runs one pass. Initialize sets the unit count; then a fixed-step loop runs when
 * Milliseconds is not positive, otherwise TimedLoop paces frames to the time. Both paths end with
 * ShowFinal. The Fin guard calls Finalize on every exit after Initialize, including aborts and
 * exceptions.
 */
#include "transitions/timed_effect.h"

#include <cmath>

#include "gfx/blit.h"

namespace vistrola {

namespace {
// Round to nearest, halves to even.
int RoundEven(double v) { return int(std::nearbyint(v)); }
}  // namespace

TTimedTransitionEffect::TTimedTransitionEffect() : frameWatch_(nullptr) {}

void TTimedTransitionEffect::Initialize(TTETransitionData &data, int &units) {
  data.DirtyRects.clear();
  data.UpdateRectSet = false;
  units = 0;
}

void TTimedTransitionEffect::Finalize(TTETransitionData &data) { data.DirtyRects.clear(); }

void TTimedTransitionEffect::RenderStep(TTETransitionData &, int, int, int, int) { CheckAbort(true); }

void TTimedTransitionEffect::ExecuteFrames(TTETransitionData &data) {
  CheckAbort(false);
  if (Aborted()) return;
  int units = 0;
  struct Fin {
    TTimedTransitionEffect *e;
    TTETransitionData &d;
    bool armed = false;
    ~Fin() {
      if (armed) e->Finalize(d);
    }
  } fin{this, data};
  // The guard is armed before Initialize, so Finalize runs even if Initialize throws.
  fin.armed = true;
  Initialize(data, units);
  CheckAbort(false);
  if (Aborted()) return;
  if (units <= 0) throw TransitionError("Transition aborted: the effect has no steps.");
  const int m = std::max(1, MinimumStep());
  if (Milliseconds > 0) {
    TimedLoop(m, units, data);
    return;
  }
  // With 10 units and step 3, the frames are at 3, 6 and 9; the final picture comes from
  // ShowFinal.
  for (int p = m; p < units; p += m) {
    RenderStep(data, p, p - m, units, m);
    ++data.Frames;
    EmitFrame(data);
    if (Aborted()) break;
    ScreenUpdate(data);
  }
  ShowFinal(data, EmitsFinalFrame());
}

void TTimedTransitionEffect::TimedLoop(int m, int U, TTETransitionData &data) {
  frameWatch_.SetClock(Clock());
  frameWatch_.Start();
  auto now = [&] { return frameWatch_.Milliseconds(); };
  const double T = Milliseconds;
  // P is the time budget for the coming frame, Q the last screen update's duration, and L the end
  // of the last frame.
  double P = T / U;
  double s = 1;
  if (m > 1) s = m;
  if (s > U) s = U;
  double L = 0, Q = 0;
  int p = RoundEven(s), q = 0;
  while (p < U) {
    RenderStep(data, p, q, U, p - q);
    ++data.Frames;
    EmitFrame(data);
    if (Aborted()) break;
    const double t0 = now();
    ScreenUpdate(data);
    const double Qn = now() - t0;
    const double t1 = now();
    // The wait subtracts the expected screen update and the time already spent since L.
    const double wait = P - Q - (t1 - L);
    if (wait > 0) Clock()->BusyWait(wait);
    const double W = now() - t1;
    Q = Qn;
    // C is the cost of the last frame without its wait.
    const double C = now() - L - W;
    L = now();
    const double R = T - now();
    const double N = U - p;
    if (R > 0) {
      // Remaining units divided by the frames still affordable: with R = 1000, C = 20 and N = 200,
      // 50 frames fit, so s = 4.
      s = N / (R / C);
      if (s < m) {
        s = m;
      } else if (m > 1 && RoundEven(s) % m != 0) {
        s = double(m) * (RoundEven(s) / m + 1);
      }
      s = std::min(s, N);
    } else {
      // Once time has run out, the next step jumps to the end, which ends the loop.
      s = N;
    }
    // The remaining time is spread over the frames the new step leaves.
    P = R / (N / s);
    q = p;
    p = RoundEven(p + s);
  }
  ShowFinal(data, EmitsFinalFrame());
  frameWatch_.Pause();
}

}  // namespace vistrola
