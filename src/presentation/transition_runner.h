#pragma once
// Runs a slide's numbered transition on a picture control: builds the effect
// its descriptor names, shows the new picture through it, and never lets a
// failing effect stop the show.
//
// The thread that owns the control (the UI thread, or the off-screen
// renderer's thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "gfx/bitmap.h"
#include "presentation/effect_factory.h"
#include "show/transition.h"
#include "transitions/effect.h"

namespace vistrola {

// Where an off-screen run's frames go.
struct OffscreenFrames {
  FrameCallback onFrame;  // may be empty
  void *user = nullptr;
  double fps = 25;
};

// The incoming slide's side of a run. Pointers are not owned; any may be null.
struct TransitionTarget {
  bool hasPredecessor = true;       // a zoom needs the slide before it
  std::optional<QRect> zoomArea;    // the slide's ZoomArea; none: the whole control
  const QRegion *region = nullptr;  // opaque areas composing drew (float effects)
  const ZoomInputs *zoom = nullptr;
};

class TSlide;
// The runner's view of a laid-out slide copy; region and zoom left unset.
TransitionTarget TargetOf(const TSlide &slide);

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

// descriptor: the transition to run. picture: the incoming slide composed at
// the control's size (for a pan, the whole larger picture). control/canvas:
// the picture control and its own picture, which shows the outgoing slide and
// is left holding the incoming one (for a zoom: its last frame). Returns the
// number of off-screen frames (0 on screen, and when the run was skipped).
int RunTransition(const TTransition &descriptor, const Bitmap &picture, TPictureControl &control, Bitmap &canvas,
                  const TransitionTarget &target, const RunTransitionOptions &options = {});

struct PreparedSlide;
// A prepared slide's transition onto control: the composed picture stretched
// to the control's size (a pan travels across all of it), with the slide's
// zoom area, region and zoom inputs. randomList replaces options' list.
int RunSlideTransition(const PreparedSlide &slide, const TTransition &descriptor, TPictureControl &control,
                       Bitmap &canvas, const std::vector<uint8_t> &randomList, RunTransitionOptions options);

// Whether a random pick can find anything in the list.
bool RandomListUsable(const std::vector<uint8_t> &list);

}  // namespace vistrola
