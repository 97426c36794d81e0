// Diagonals.
//   style 1: a straight 45-degree front sweeps across — 1 from the top-left
//            corner, 2 from the bottom-right, 3 from the top-right, 4 from the
//            bottom-left.
//   style 2: diagonal blinds — stripes along one diagonal all fill at once:
//            1 "/" stripes filling from their upper-left side, 3 from their
//            lower-right side; 2 "\" stripes from the upper-right, 4 from the
//            lower-left.
#include <algorithm>

#include "transitions/masked_effects.h"

namespace vistrola {

int TDiagonalTransition::ReversedSubStyle(int style, int sub) const {
  if (style == 1 && sub >= 1 && sub <= 4) return sub % 2 ? sub + 1 : sub - 1;
  if (style == 2 && sub >= 1 && sub <= 4) return sub <= 2 ? sub + 2 : sub - 2;
  return sub;
}

void TDiagonalTransition::BuildPattern(RevealMap &map, int style, int sub, int w, int h) {
  if (style == 2) {
    const int period = std::max(16, std::min(w, h) / 4);
    const bool slash = sub == 1 || sub == 3, back = sub >= 3;
    map.Build(w, h, period, [&](int x, int y) {
      int s = (slash ? x + y : (w - 1 - x) + y) % period;
      return back ? period - 1 - s : s;
    });
    return;
  }
  const int units = w + h - 1;
  map.Build(w, h, units, [&](int x, int y) {
    switch (sub) {
      case 2: return (w - 1 - x) + (h - 1 - y);
      case 3: return (w - 1 - x) + y;
      case 4: return x + (h - 1 - y);
      default: return x + y;
    }
  });
}

}  // namespace vistrola
