// Interlaced patterns.
//   style 1: 1 even rows sweep down while odd rows sweep up; 2 the same with
//            columns left and right; 3 a horizontal comb (bands of rows fill
//            alternately from the left and the right), 4 the comb backwards;
//            5/6 a vertical comb; 7 horizontal blinds filling downwards inside
//            every band, 8 upwards; 9/10 vertical blinds rightwards/leftwards.
//   style 2: rows in the order of four-pass interlacing (every 8th row from
//            row 0, then from row 4, every 4th from row 2, then the odd rows).
#include <algorithm>

#include "transitions/masked_effects.h"

namespace vistrola {

int TInterlacedTransition::ReversedSubStyle(int style, int sub) const {
  if (style == 1 && sub >= 3 && sub <= 10) return sub % 2 ? sub + 1 : sub - 1;
  return style == 2 ? 1 : sub;
}

void TInterlacedTransition::BuildPattern(RevealMap &map, int style, int sub, int w, int h) {
  if (style == 2) {
    std::vector<int> rank(static_cast<size_t>(h));
    int next = 0;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = starts[pass]; y < h; y += steps[pass]) rank[size_t(y)] = next++;
    map.Build(w, h, h, [&](int, int y) { return rank[size_t(y)]; });
    return;
  }
  switch (sub) {
    case 2: map.Build(w, h, w, [&](int x, int) { return x % 2 ? w - 1 - x : x; }); break;
    case 3:
    case 4: {
      const int band = std::max(2, h / 12);
      map.Build(w, h, w, [&](int x, int y) {
        int t = (y / band) % 2 ? w - 1 - x : x;
        return sub == 4 ? w - 1 - t : t;
      });
      break;
    }
    case 5:
    case 6: {
      const int band = std::max(2, w / 16);
      map.Build(w, h, h, [&](int x, int y) {
        int t = (x / band) % 2 ? h - 1 - y : y;
        return sub == 6 ? h - 1 - t : t;
      });
      break;
    }
    case 7:
    case 8: {
      const int band = std::max(8, h / 10);
      map.Build(w, h, band, [&](int, int y) { return sub == 8 ? band - 1 - y % band : y % band; });
      break;
    }
    case 9:
    case 10: {
      const int band = std::max(8, w / 10);
      map.Build(w, h, band, [&](int x, int) { return sub == 10 ? band - 1 - x % band : x % band; });
      break;
    }
    default: map.Build(w, h, h, [&](int, int y) { return y % 2 ? h - 1 - y : y; }); break;
  }
}

}  // namespace vistrola
