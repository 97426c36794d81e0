#pragma once
// Binds the effect catalogue to a slide's transition descriptor: the effect
// class its row names, configured from the descriptor's options and from what
// the incoming slide's composition produced.
#include <QRect>
#include <QRegion>
#include <memory>

#include "gfx/bitmap.h"
#include "show/transition.h"
#include "transitions/effect.h"

namespace vistrola {

// What a zoom flies: the incoming slide's picture, from a detail of it into
// the previous slide's picture frame, keeping the previous slide's captions
// out of the frames. Made when the incoming slide is composed.
struct ZoomInputs {
  Bitmap picture;         // the incoming slide's picture as drawn in its box
  QRegion captionRegion;  // the predecessor's captions (canvas coordinates)
  QRect frame;            // the predecessor's picture box inside its border
  int targetWidth = -1;   // the incoming slide's ZoomTarget
  int left = 0, top = 0;  // its ZoomPoint
};

// The incoming slide's side of a run. Pointers are not owned and must outlive
// the effect; any may be null.
struct EffectInputs {
  const Bitmap *picture = nullptr;      // the incoming picture (a pan travels across it)
  const QRegion *slideRegion = nullptr;  // opaque areas of the incoming slide (float effects)
  const ZoomInputs *zoom = nullptr;      // null: a zoom has nothing to fly and fails (the cut shows)
};

// descriptor: a working copy (block and band sizes already raised, the random
// pick made). The caller owns the result.
std::unique_ptr<TTransitionEffect> CreateEffect(const TTransition &descriptor, const EffectInputs &inputs);

// The pan effect shows its travel inside this rectangle of the control.
void SetPanViewRect(TTransitionEffect &effect, const QRect &view);
// Float effects draw over the whole control, never a zoom area.
bool IsFloatEffect(const TTransitionEffect &effect);

}  // namespace vistrola
