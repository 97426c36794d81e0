// Float: the region travels in a straight line. Each frame puts back, from
// the still background, what the region covered at its previous offset and
// draws it at the new offset; the redraw area is the union of the two offset
// copies of the region.
#include "gfx/blit.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TFloatTransition::TFloatTransition() {
  SetAcceptedDirections(kDirFour);
  SetDirection(tedLeft);
}

QPoint TFloatTransition::OffsetAt(int p) const {
  // Style 0 comes in: from one travel length away to its place. Style 1 goes
  // out: from its place to one travel length away.
  const int k = Style == 1 ? p : p - units_;
  switch (dir_) {
    case tedRight: return QPoint(k, 0);
    case tedDown: return QPoint(0, k);
    case tedUp: return QPoint(0, -k);
    default: return QPoint(-k, 0);
  }
}

void TFloatTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const QRect area = data.Area();
  region_ = Region && !Region->isEmpty() ? Region->intersected(area) : QRegion(area);
  if (region_.isEmpty()) region_ = QRegion(area);
  bounds_ = region_.boundingRect();
  dir_ = EffectiveDirection();
  // Travel until the region lies wholly outside the area.
  if (Style == 1) {
    switch (dir_) {
      case tedRight: units_ = data.Width - bounds_.left(); break;
      case tedDown: units_ = data.Height - bounds_.top(); break;
      case tedUp: units_ = bounds_.bottom() + 1; break;
      default: units_ = bounds_.right() + 1; break;
    }
  } else {
    switch (dir_) {
      case tedRight: units_ = bounds_.right() + 1; break;
      case tedDown: units_ = bounds_.bottom() + 1; break;
      case tedUp: units_ = data.Height - bounds_.top(); break;
      default: units_ = data.Width - bounds_.left(); break;
    }
  }
  units = units_;
  oldPicture_ = data.Canvas->copy();
  // What lies under the travelling region: the old picture, except that the
  // region's own place shows the new picture once the old part has left.
  back_ = oldPicture_.copy();
  if (Style == 1)
    for (const QRect &r : region_) CopyRect(back_, *data.DstBmp, r);
}

void TFloatTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  if (Style > 1) return;  // no such style: nothing moves
  QImage &c = data.DrawCanvas();
  const QRect area = data.Area();
  const QPoint was = OffsetAt(previous), now = OffsetAt(p);
  if (previous > 0 || Style == 1)
    for (const QRect &r : region_.translated(was)) CopyRect(c, back_, r.intersected(area));
  const QImage &mover = Style == 1 ? oldPicture_ : *data.DstBmp;
  for (const QRect &r : region_) CopyRectClipped(c, r.topLeft() + now, mover, r, area);
  data.MarkDirty(bounds_.translated(was).united(bounds_.translated(now)).intersected(area));
}

}  // namespace vistrola
