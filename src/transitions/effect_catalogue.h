#pragma once
// Every effect class by name, with its published options, for tools and for
// code that drives effects generically. Options are integers (booleans 0/1,
// directions by number).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transitions/effect.h"

namespace vistrola {

struct TEOptionInfo {
  std::string name;
  int defaultValue;
  std::function<int(TTransitionEffect &)> get;
  std::function<void(TTransitionEffect &, int)> set;
};

struct TEClassInfo {
  std::string name;  // class name, e.g. "TBlendTransition"
  // incoming: the picture a run goes to, for effects built around it (pan,
  // zoom); must outlive the effect. Zoom gets a detail a quarter of the
  // picture wide at its centre and the whole area as its rectangle; the
  // bitmap-mask effect a diamond-shaped grey mask.
  std::function<std::unique_ptr<TTransitionEffect>(const Bitmap *incoming)> make;
  std::vector<TEOptionInfo> options;
  int styleCount = 0;  // 0: no styles
  const TEOptionInfo *Option(const std::string &name) const;
};

const std::vector<TEClassInfo> &EffectCatalogue();
// By class name ("TBlendTransition") or short name ("blend", "Blend": the
// class name without T and Transition, any letter case).
const TEClassInfo *FindEffectClass(const std::string &name);
// "TBlendTransition" -> "blend".
std::string EffectShortName(const std::string &className);

// Runs an effect off screen from `from` to `to` (same size) on a control of
// that size: prepares it over the whole picture and plays it at fps frames a
// second of virtual time. Returns the frame count; *last receives the
// picture the run ends on (what a screen would show), when given.
int RenderOffscreen(TTransitionEffect &effect, const Bitmap &from, const Bitmap &to, double fps,
                    const FrameCallback &onFrame, Bitmap *last = nullptr);

}  // namespace vistrola
