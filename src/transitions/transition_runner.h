#pragma once
// Runs a slide's numbered transition on a picture control: builds the effect
// its descriptor names, shows the new picture through it, and never lets a
// failing effect stop the show.
//
// Main thread only (the thread that owns the control).
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "gfx/bitmap.h"
#include "show/slide.h"
#include "show/transition.h"
#include "transitions/effect.h"

namespace vistrola {

// Builds the effect for a working copy of a descriptor (block and band sizes
// already raised, the random pick made). picture: the incoming picture (the
// pan effect travels across it); slide: the incoming slide, may be null.
// zoomRegion: where a zoom keeps the areas of the previous slide's captions
// (must outlive the effect; null: the descriptor's own). The caller owns the
// result.
std::unique_ptr<TTransitionEffect> CreateEffect(TTransition &descriptor, const Bitmap &picture,
                                                TSlide *slide, QRegion *zoomRegion = nullptr);

// Where an off-screen run's frames go.
struct OffscreenFrames {
  FrameCallback onFrame;  // may be empty
  void *user = nullptr;
  double fps = 25;
};

struct RunTransitionOptions {
  // Asked by the effect whether to stop (throttled by abortCheckInterval).
  std::function<void(TTransitionEffect &, bool &)> abortQuery;
  // Rows eligible for a random pick (the style sheet's list).
  std::vector<uint8_t> randomList = DefaultRandomTransitions();
  int abortCheckInterval = 0;  // 0 keeps the effect's default
  // Off-screen: frames go to the sink instead of the control's surface.
  const OffscreenFrames *offscreen = nullptr;
  TEClock *clock = nullptr;        // null: the effects' default clock
  std::mt19937 *random = nullptr;  // null: a process-wide generator
  DisplayInfo display;             // the depth the effect works at
  // Sees the effect once it is built and configured (diagnostics, tests).
  std::function<void(TTransitionEffect &)> onEffect;
};

// descriptor: the transition to run (not changed, except that a zoom run
// replaces its zoom region). picture: the incoming slide composed at the
// control's size (for a pan, the whole larger picture). control/canvas: the
// picture control and its own picture, which shows the outgoing slide and is
// left holding the incoming one. Returns the number of off-screen frames (0
// on screen, and when the run was skipped).
int RunTransition(TTransition &descriptor, const Bitmap &picture, TPictureControl &control,
                  Bitmap &canvas, TSlide *slide, const RunTransitionOptions &options = {});

// The last frame of the most recent run (what a zoom leaves on screen).
Bitmap &TransitionPicture();

// Whether a random pick can find anything in the list.
bool RandomListUsable(const std::vector<uint8_t> &list);

}  // namespace vistrola
