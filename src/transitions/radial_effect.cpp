// Radial sweeps: hands turning about a pivot uncover the new picture.
// Angles are fractions of a turn, clockwise from 12 o'clock.
//   style 1: one hand about the centre — 1..4 clockwise from 12, 3, 6, 9
//            o'clock; 5..8 anticlockwise from the same.
//   style 2: two opposite hands about the centre (half a turn) — 1..4
//            clockwise from 12, half past 1, 3, half past 4; 5..8 anticlockwise.
//   style 3: a fan from an edge midpoint (half a turn) — 1..4 clockwise about
//            the top, right, bottom, left edge; 5..8 anticlockwise.
//   style 4: a fan from a corner (a quarter turn) — 1..4 clockwise about the
//            top-left, top-right, bottom-right, bottom-left corner; 5..8
//            anticlockwise.
//   style 5: a fan opening both ways from the centre — 1..16 open from 12
//            o'clock and every sixteenth of a turn clockwise after it. A fan
//            closing onto a direction is the one opening from the opposite
//            direction, so substyles k and k + 8 are each other's reverse.
//   style 6: a windmill of four hands (a quarter turn) — 1..4 clockwise from
//            0, 1/16, 2/16, 3/16 of a turn; 5..8 anticlockwise.
//   style 7: a fan opening both ways from a pivot on the border towards the
//            centre — 1..8 about the top-left corner, top edge, top-right
//            corner, right edge, bottom-right, bottom, bottom-left, left;
//            9..16 closing.
// Otherwise the anticlockwise (or closing) substyle of each pair is the same
// sweep run backwards, which makes it the reversed counterpart.
#include <cmath>
#include <numbers>

#include "transitions/masked_effects.h"

namespace vistrola {

int TRadialTransition::ReversedSubStyle(int style, int sub) const {
  const int half = ListedSubStyleCount(style) / 2;
  if (style >= 1 && style <= 7 && sub >= 1 && sub <= 2 * half) return sub <= half ? sub + half : sub - half;
  return sub;
}

namespace {
double Frac(double v) { return v - std::floor(v); }
// Angle of (x, y) about (cx, cy).
double TurnOf(double x, double y, double cx, double cy) {
  return Frac(std::atan2(x - cx, -(y - cy)) / (2 * std::numbers::pi));
}
double TurnDistance(double a, double b) { return std::min(Frac(a - b), Frac(b - a)); }
}  // namespace

void TRadialTransition::BuildPattern(RevealMap &map, int style, int sub, int w, int h) {
  const int units = std::max(32, w + h);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const int half = ListedSubStyleCount(style) / 2;
  const bool back = sub > half;
  const int k = (sub - 1) % half;
  // f(x, y) in [0, 1): where in the sweep the pixel lies.
  auto build = [&](auto f) {
    map.Build(w, h, units, [&](int x, int y) {
      double v = f(double(x), double(y));
      if (back) v = 1 - v;
      return int(std::clamp(v, 0.0, 1.0) * units);
    });
  };
  switch (style) {
    case 2: build([&](double x, double y) { return Frac(2 * (TurnOf(x, y, cx, cy) - k / 8.0)); }); break;
    case 3: {
      const double px[4] = {cx, double(w - 1), cx, 0}, py[4] = {0, cy, double(h - 1), cy};
      const double start = 0.25 * (k + 1);
      build([&](double x, double y) { return Frac(TurnOf(x, y, px[k], py[k]) - start) * 2; });
      break;
    }
    case 4: {
      const double px[4] = {0, double(w - 1), double(w - 1), 0}, py[4] = {0, 0, double(h - 1), double(h - 1)};
      const double start = 0.25 * (k + 1);
      build([&](double x, double y) { return Frac(TurnOf(x, y, px[k], py[k]) - start) * 4; });
      break;
    }
    case 5:
      // All sixteen substyles open; none runs backwards.
      map.Build(w, h, units, [&](int x, int y) {
        const double v = TurnDistance(TurnOf(x, y, cx, cy), (sub - 1) / 16.0) * 2;
        return int(std::clamp(v, 0.0, 1.0) * units);
      });
      break;
    case 6: build([&](double x, double y) { return Frac(4 * (TurnOf(x, y, cx, cy) - k / 16.0)); }); break;
    case 7: {
      const double px[8] = {0, cx, double(w - 1), double(w - 1), double(w - 1), cx, 0, 0};
      const double py[8] = {0, 0, 0, cy, double(h - 1), double(h - 1), double(h - 1), cy};
      const double axis = TurnOf(cx, cy, px[k], py[k]);
      double widest = 1e-9;
      for (double x : {0.0, double(w - 1)})
        for (double y : {0.0, double(h - 1)})
          if (x != px[k] || y != py[k]) widest = std::max(widest, TurnDistance(TurnOf(x, y, px[k], py[k]), axis));
      build([&](double x, double y) {
        if (x == px[k] && y == py[k]) return 0.0;
        return TurnDistance(TurnOf(x, y, px[k], py[k]), axis) / widest * 0.999;
      });
      break;
    }
    default: build([&](double x, double y) { return Frac(TurnOf(x, y, cx, cy) - k / 4.0); }); break;
  }
}

}  // namespace vistrola
