#pragma once
// Base of every animated effect: a pass is a number of units (steps) played
// within Milliseconds by the paced frame loop, always ending on the exact new
// picture.
#include "transitions/effect.h"

namespace vistrola {

class TTimedTransitionEffect : public TTransitionEffect {
 public:
  TTimedTransitionEffect();
  void ExecuteFrames(TTETransitionData &data) override;

  // Sets up the pass; returns the number of units of the whole animation.
  virtual void Initialize(TTETransitionData &data, int &units);
  // Frees what Initialize made; runs after every Initialize, errors included.
  virtual void Finalize(TTETransitionData &data);
  // The paced loop over `units` in steps of at least minStep.
  virtual void TimedLoop(int minStep, int units, TTETransitionData &data);
  // Draws the frame for `position` into the drawing canvas and records what
  // changed; every override calls this first (the throttled abort check).
  virtual void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta);
  virtual int MinimumStep() const { return 1; }

 protected:
  // Whether the final picture goes to the frame callback too.
  virtual bool EmitsFinalFrame() const { return true; }

 private:
  TTEChrono frameWatch_;
};

}  // namespace vistrola
