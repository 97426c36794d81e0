// Roll: lines (rows for up and down, columns for right and left) are counted
// along the direction from the edge the roll starts at. At position p the
// roll's leading side is at line e = p - Size: lines before e are flat new
// picture, the Size lines from e show the roll's face, the rest is the old
// picture. The face is a cylinder seen from the front: line e + v shows the
// picture wound up at angle acos(1 - 2v/Size), i.e. later lines of the new
// picture (Unroll) or earlier lines of the old one (winding up), lit brightest
// where the cylinder faces the viewer when Use3D is set.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/blit.h"
#include "gfx/mask.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TRollTransition::TRollTransition() {
  SetAcceptedDirections(kDirFour);
  SetDirection(tedDown);
}

void TRollTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const TTEEffectDirection d = EffectiveDirection();
  const int along = d == tedRight || d == tedLeft ? data.Width : data.Height;
  size_ = std::clamp(Size, 2, std::max(2, along));
  units = along + size_;
  CopyRect(*data.Bitmap, data.SrcBmp ? *data.SrcBmp : *data.Canvas, data.Area());
}

void TRollTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  QImage &work = *data.Bitmap;
  const QImage &o = *data.SrcBmp, &n = *data.DstBmp;
  const TTEEffectDirection d = EffectiveDirection();
  const bool columns = d == tedRight || d == tedLeft;
  const bool fromFar = d == tedLeft || d == tedUp;
  const int along = columns ? data.Width : data.Height;
  const int across = columns ? data.Height : data.Width;
  // Rectangle of line i counted along the direction.
  auto line = [&](int i) {
    const int at = fromFar ? along - 1 - i : i;
    return columns ? QRect(at, 0, 1, across) : QRect(0, at, across, 1);
  };
  auto copyLine = [&](int to, const QImage &src, int from) {
    from = std::clamp(from, 0, along - 1);
    CopyRect(work, line(to).topLeft(), src, line(from));
  };
  const int S = size_;
  const int e = p - S, ePrev = previous - S;
  for (int i = std::max(0, ePrev); i < std::min(e, along); ++i) copyLine(i, n, i);
  for (int v = 0; v < S; ++v) {
    const int i = e + v;
    if (i < 0 || i >= along) continue;
    const double theta = std::acos(std::clamp(1 - 2 * (v + 0.5) / S, -1.0, 1.0));
    const int arc = int(theta * S / 2);
    if (Unroll)
      copyLine(i, n, e + arc);
    else
      copyLine(i, o, e + S - 1 - arc);
    if (Use3D) ShadeRect(work, line(i), int(256 * (0.55 + 0.45 * std::sin(theta))));
  }
  // Lines the roll left behind since the last frame but not yet flat.
  const int lo = std::clamp(std::min(ePrev, e), 0, along), hi = std::clamp(e + S, 0, along);
  if (hi > lo) {
    const QRect a = line(lo), b = line(hi - 1);
    data.MarkDirty(a.united(b));
  } else {
    data.MarkDirty(QRect(0, 0, 0, 0));
  }
}

}  // namespace vistrola
