#include <algorithm>

#include "gfx/blit.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TSlideTransition::TSlideTransition() {
  SetAcceptedDirections(kDirAll);
  SetDirection(tedDown);
}

void TSlideTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const TTEEffectDirection d = EffectiveDirection();
  if (d == tedRight || d == tedLeft)
    units = data.Width;
  else if (d == tedDown || d == tedUp || d == tedNone)
    units = data.Height;
  else
    units = std::max(data.Width, data.Height);
}

void TSlideTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  QImage &c = data.DrawCanvas();
  const QImage &o = *data.SrcBmp, &n = *data.DstBmp;
  const int W = data.Width, H = data.Height;
  const QRect all = data.Area();
  // Share of the way done along each axis.
  const int dx = int(int64_t(p) * W / units), dy = int(int64_t(p) * H / units);
  // The moving picture and the still one.
  const QImage &mover = SlideOut ? o : n;
  const QImage &still = SlideOut ? n : o;
  const bool elasticMover = SlideOut ? ElasticSrc : ElasticDst;
  const bool elasticStill = SlideOut ? ElasticDst : ElasticSrc;
  TTEEffectDirection d = EffectiveDirection();
  if (d == tedNone) d = tedDown;

  if (d == tedIn || d == tedOut) {
    CopyRect(c, still, all);
    const int hw = W / 2, hh = H / 2;
    const QRect quads[4] = {QRect(0, 0, hw, hh), QRect(hw, 0, W - hw, hh), QRect(0, hh, hw, H - hh),
                            QRect(hw, hh, W - hw, H - hh)};
    const int sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
    // Distance of each quarter from its place: sliding in, it shrinks to 0;
    // sliding out (the old picture leaving), it grows from 0.
    const int ox = SlideOut ? dx / 2 : (W - dx + 1) / 2, oy = SlideOut ? dy / 2 : (H - dy + 1) / 2;
    for (int i = 0; i < 4; ++i) {
      // tedIn: quarters come from (or go to) the corners; tedOut: the centre.
      const bool fromCorner = (d == tedIn) != SlideOut;
      const int mx = fromCorner ? sx[i] * ox : -sx[i] * ox, my = fromCorner ? sy[i] * oy : -sy[i] * oy;
      const QRect q = quads[i];
      CopyRectClipped(c, q.topLeft() + QPoint(mx, my), mover, q, q);
    }
    data.MarkDirty(all);
    return;
  }

  // Offset of the mover along the motion: sliding in it travels from one
  // whole area before its place to its place; sliding out from its place to
  // one whole area past it.
  int vx = 0, vy = 0;
  if (d == tedRight || d == tedDownRight || d == tedUpRight) vx = 1;
  if (d == tedLeft || d == tedDownLeft || d == tedUpLeft) vx = -1;
  if (d == tedDown || d == tedDownRight || d == tedDownLeft) vy = 1;
  if (d == tedUp || d == tedUpRight || d == tedUpLeft) vy = -1;
  const QPoint off = SlideOut ? QPoint(vx * dx, vy * dy) : QPoint(-vx * (W - dx), -vy * (H - dy));
  const QRect moverRect = all.translated(off).intersected(all);
  const bool straight = vx == 0 || vy == 0;
  if (straight && elasticStill) {
    // The still picture squeezed into what the mover leaves free.
    QRect rest = all;
    if (vx > 0) rest.setLeft(moverRect.right() + 1);
    if (vx < 0) rest.setRight(moverRect.left() - 1);
    if (vy > 0) rest.setTop(moverRect.bottom() + 1);
    if (vy < 0) rest.setBottom(moverRect.top() - 1);
    if (SlideOut) {
      // The uncovered new picture grows from the side the old one leaves.
      rest = all;
      if (vx > 0) rest.setRight(moverRect.left() - 1);
      if (vx < 0) rest.setLeft(moverRect.right() + 1);
      if (vy > 0) rest.setBottom(moverRect.top() - 1);
      if (vy < 0) rest.setTop(moverRect.bottom() + 1);
      if (moverRect.isEmpty()) rest = all;
    }
    if (!rest.isEmpty()) StretchRect(c, rest, still, all);
  } else {
    CopyRect(c, still, all);
  }
  if (straight && elasticMover) {
    if (!moverRect.isEmpty()) StretchRect(c, moverRect, mover, all);
  } else {
    CopyRectClipped(c, off, mover, all, all);
  }
  data.MarkDirty(all);
}

}  // namespace vistrola
