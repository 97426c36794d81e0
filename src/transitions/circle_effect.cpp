// Circles. A circle grows from a point (or shrinks onto it, uncovering the new
// picture from the far side first); one unit per pixel of radius.
//   style 1: the centre — 1 grows, 2 shrinks.
//   style 2: the corners — 1..4 grow from the top-left, top-right,
//            bottom-right, bottom-left corner; 5..8 shrink onto them.
//   style 3: the edge midpoints — 1..4 grow from the top, right, bottom, left
//            edge; 5..8 shrink onto them.
#include <cmath>

#include "transitions/masked_effects.h"

namespace vistrola {

int TCircleTransition::ListedSubStyleCount(int style) const { return style == 1 ? 2 : 8; }

int TCircleTransition::ReversedSubStyle(int style, int sub) const {
  if (style == 1 && (sub == 1 || sub == 2)) return 3 - sub;
  if ((style == 2 || style == 3) && sub >= 1 && sub <= 8) return sub <= 4 ? sub + 4 : sub - 4;
  return sub;
}

void TCircleTransition::BuildPattern(RevealMap &map, int style, int sub, int w, int h) {
  double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  bool shrink = false;
  if (style == 1) {
    shrink = sub == 2;
  } else if (style == 2 || style == 3) {
    const int k = (sub - 1) % 4;
    shrink = sub > 4;
    if (style == 2) {
      cx = (k == 1 || k == 2) ? w - 1 : 0;
      cy = k >= 2 ? h - 1 : 0;
    } else {
      const double px[4] = {cx, double(w - 1), cx, 0}, py[4] = {0, cy, double(h - 1), cy};
      cx = px[k];
      cy = py[k];
    }
  }
  // Farthest corner from the point decides the units.
  double far = 0;
  for (double x : {0.0, double(w - 1)})
    for (double y : {0.0, double(h - 1)}) far = std::max(far, std::hypot(x - cx, y - cy));
  const int units = int(far) + 1;
  map.Build(w, h, units, [&](int x, int y) {
    int d = int(std::hypot(x - cx, y - cy));
    return shrink ? units - 1 - d : d;
  });
}

}  // namespace vistrola
