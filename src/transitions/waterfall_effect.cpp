// Waterfall: the new picture pours in from the edge the direction comes from,
// its front a slow wave (two sines) up to a quarter of the area deep, so some
// streams run ahead of others.
#include <cmath>
#include <numbers>

#include "transitions/masked_effects.h"

namespace vistrola {

TWaterfallTransition::TWaterfallTransition() {
  InitStyle(0, 0);
  SetAcceptedDirections(kDirFour);
  SetDirection(tedDown);
}

void TWaterfallTransition::BuildPattern(RevealMap &map, int, int, int w, int h) {
  const TTEEffectDirection d = EffectiveDirection();
  const bool vertical = d != tedRight && d != tedLeft;
  const int along = vertical ? h : w, across = vertical ? w : h;
  const int depth = std::max(1, along / 4);
  std::vector<int> lag(static_cast<size_t>(across));
  for (int i = 0; i < across; ++i) {
    const double u = double(i) / std::max(1, across);
    const double wave = 0.5 + 0.3 * std::sin(2 * std::numbers::pi * 3 * u) + 0.2 * std::sin(2 * std::numbers::pi * 7 * u + 1);
    lag[size_t(i)] = int(std::clamp(wave, 0.0, 1.0) * (depth - 1));
  }
  map.Build(w, h, along + depth, [&](int x, int y) {
    switch (d) {
      case tedUp: return (h - 1 - y) + lag[size_t(x)];
      case tedRight: return x + lag[size_t(y)];
      case tedLeft: return (w - 1 - x) + lag[size_t(y)];
      default: return y + lag[size_t(x)];
    }
  });
}

}  // namespace vistrola
