/*
 * Push uses one unit per pixel along the motion, so each step's position p is how far the new
 * picture has pushed in. Every step redraws and marks the whole area.
 */
#include "gfx/blit.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TPushTransition::TPushTransition() {
  SetAcceptedDirections(kDirFour);
  SetDirection(tedDown);
}

void TPushTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const TTEEffectDirection d = EffectiveDirection();
  units = d == tedRight || d == tedLeft ? data.Width : data.Height;
}

void TPushTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  QImage &c = data.DrawCanvas();
  const QImage &o = *data.SrcBmp, &n = *data.DstBmp;
  const int W = data.Width, H = data.Height;
  switch (EffectiveDirection()) {
    case tedRight:
      // E.g. W = 400, p = 100: old columns 0..299 land at x = 100, and new columns 300..399 fill x
      // = 0..99.
      CopyRect(c, QPoint(p, 0), o, QRect(0, 0, W - p, H));
      CopyRect(c, QPoint(0, 0), n, QRect(W - p, 0, p, H));
      break;
    case tedLeft:
      CopyRect(c, QPoint(0, 0), o, QRect(p, 0, W - p, H));
      CopyRect(c, QPoint(W - p, 0), n, QRect(0, 0, p, H));
      break;
    case tedUp:
      CopyRect(c, QPoint(0, 0), o, QRect(0, p, W, H - p));
      CopyRect(c, QPoint(0, H - p), n, QRect(0, 0, W, p));
      break;
    default:
      // Down, the default case, mirrors tedRight vertically.
      CopyRect(c, QPoint(0, p), o, QRect(0, 0, W, H - p));
      CopyRect(c, QPoint(0, 0), n, QRect(0, H - p, W, p));
      break;
  }
  data.MarkDirty(data.Area());
}

}  // namespace vistrola
