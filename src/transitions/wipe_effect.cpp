/*
 * TWipeTransition builds a RevealMap in which each pixel's unit is its distance from the edge,
 * corner or border the front starts at. It hands that map to a RevealPlayer with BandWidth as the
 * fade, so units equals the map's units plus BandWidth - 1. Each RenderStep advances the player
 * and marks the area it returns as dirty.
 */
#include <algorithm>

#include "gfx/blit.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TWipeTransition::TWipeTransition() {
  SetAcceptedDirections(kDirAll);
  SetDirection(tedRight);
}

void TWipeTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const int W = data.Width, H = data.Height;
  TTEEffectDirection d = EffectiveDirection();
  // Distance of each pixel from where the front starts, in pixels.
  switch (d) {
    case tedLeft: map_.Build(W, H, W, [&](int x, int) { return W - 1 - x; }); break;
    case tedDown: map_.Build(W, H, H, [&](int, int y) { return y; }); break;
    case tedUp: map_.Build(W, H, H, [&](int, int y) { return H - 1 - y; }); break;
    // On a diagonal, W = 4 and H = 3 give 6 units, and the far corner (3, 2) gets unit 5.
    case tedDownRight: map_.Build(W, H, W + H - 1, [&](int x, int y) { return x + y; }); break;
    case tedDownLeft: map_.Build(W, H, W + H - 1, [&](int x, int y) { return W - 1 - x + y; }); break;
    case tedUpRight: map_.Build(W, H, W + H - 1, [&](int x, int y) { return x + H - 1 - y; }); break;
    case tedUpLeft: map_.Build(W, H, W + H - 1, [&](int x, int y) { return W - 1 - x + H - 1 - y; }); break;
    case tedIn:
    case tedOut: {
      // Rectangles of the area's shape: the distance from the border,
      // measured along the longer side.
      const int big = std::max(W, H), n = big / 2 + 1;
      map_.Build(W, H, n, [&](int x, int y) {
        // For W = 200 and H = 100, big = 200 and n = 101. Pixel (10, 50) has fx = 0.05 and fy =
        // 0.49, so s = 10: tedIn gives unit 10, tedOut gives 90.
        const double fx = double(std::min(x, W - 1 - x)) / W, fy = double(std::min(y, H - 1 - y)) / H;
        const int s = int(std::min(fx, fy) * big);
        return d == tedIn ? s : n - 1 - s;
      });
      break;
    }
    // tedRight and any other direction use a left-to-right front.
    default: map_.Build(W, H, W, [&](int x, int) { return x; }); break;
  }
  // A BandWidth of 0 or below becomes 1, a hard switch.
  player_.Start(&map_, std::max(1, BandWidth));
  units = player_.Units();
}

void TWipeTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  // previous and p pass straight through, so each frame changes only the units between them.
  data.MarkDirty(player_.Advance(previous, p, data.DrawCanvas(), *data.SrcBmp, *data.DstBmp));
}

}  // namespace vistrola
