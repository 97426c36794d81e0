// The moving effects half-way through a run: the old picture is one flat
// colour and the new one another, so every pixel of a frame is old, new, or a
// mix; where one turns into the other must be where the effect's geometry puts
// it, in every direction. (The last frame is always the new picture, so only
// frames in between can tell a wrong geometry.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effect_test_support.h"
#include "transitions/effect_catalogue.h"
#include "transitions/moving_effects.h"

namespace vistrola {
namespace {

using namespace testing_support;

// Not square, so that a swapped axis shows.
constexpr int kW = 64, kH = 48;
constexpr QRgb kOld = qRgb(220, 40, 40), kNew = qRgb(40, 40, 220);

enum class Px { kOld, kNew, kMix, kAny };

const char *PxName(Px p) { return p == Px::kOld ? "old" : p == Px::kNew ? "new" : p == Px::kMix ? "mix" : "any"; }

bool Horizontal(TTEEffectDirection d) { return d == tedRight || d == tedLeft; }
int Along(TTEEffectDirection d) { return Horizontal(d) ? kW : kH; }

// Distance of (x, y) from the edge a straight motion starts at.
int Depth(TTEEffectDirection d, int x, int y) {
  switch (d) {
    case tedRight: return x;
    case tedLeft: return kW - 1 - x;
    case tedDown: return y;
    default: return kH - 1 - y;
  }
}
// The same for each axis of a diagonal motion.
int DepthX(TTEEffectDirection d, int x) {
  return d == tedDownLeft || d == tedUpLeft ? kW - 1 - x : x;
}
int DepthY(TTEEffectDirection d, int y) { return d == tedUpRight || d == tedUpLeft ? kH - 1 - y : y; }
// Distance from the nearest vertical and horizontal border.
int BorderX(int x) { return std::min(x, kW - 1 - x); }
int BorderY(int y) { return std::min(y, kH - 1 - y); }

Px Split(bool isNew) { return isNew ? Px::kNew : Px::kOld; }

struct Played {
  std::vector<Bitmap> frames;
  std::unique_ptr<TTransitionEffect> effect;
};

// Milliseconds 0: one frame per unit, position 1, 2, ... and the final
// picture, so frame p - 1 shows position p.
Played Play(const std::string &cls, const std::vector<std::pair<std::string, int>> &set, TTEEffectDirection dir) {
  const TEClassInfo *info = FindEffectClass(cls);
  EXPECT_NE(info, nullptr) << cls;
  Played r;
  const Bitmap from = Solid(kW, kH, kOld), to = Solid(kW, kH, kNew);
  r.effect = info->make(&to);
  r.effect->SetRandomSeed(11);
  r.effect->SetDirection(dir);
  EXPECT_EQ(r.effect->Direction(), dir);
  for (auto &[k, v] : set) {
    const TEOptionInfo *o = info->Option(k);
    EXPECT_NE(o, nullptr) << k;
    if (o) o->set(*r.effect, v);
  }
  RenderOffscreen(*r.effect, from, to, 0, [&](const Bitmap &f, void *) { r.frames.push_back(f.copy()); });
  return r;
}

Px Seen(QRgb c) {
  c |= 0xff000000u;
  return c == kOld ? Px::kOld : c == kNew ? Px::kNew : Px::kMix;
}

struct EdgeCase {
  std::string cls;
  std::vector<std::pair<std::string, int>> set;
  TTEEffectDirection dir;
  int units;  // steps of the whole run
  // What pixel (x, y) shows at position p.
  std::function<Px(int x, int y, int p)> expect;
};

std::string Name(const std::string &cls, const std::vector<std::pair<std::string, int>> &set, TTEEffectDirection d) {
  std::string s = cls + " " + DirectionName(d);
  for (auto &[k, v] : set) s += " " + k + "=" + std::to_string(v);
  return s;
}

std::vector<EdgeCase> EdgeCases() {
  const TTEEffectDirection four[] = {tedRight, tedLeft, tedDown, tedUp};
  const TTEEffectDirection diagonal[] = {tedDownRight, tedDownLeft, tedUpRight, tedUpLeft};
  std::vector<EdgeCase> c;
  for (TTEEffectDirection d : four) {
    const int along = Along(d);
    // The new picture has come p lines in from the edge the motion starts at.
    auto straight = [d](int x, int y, int p) { return Split(Depth(d, x, y) < p); };
    c.push_back({"TPushTransition", {}, d, along, straight});
    c.push_back({"TSlideTransition", {}, d, along, straight});
    c.push_back({"TSlideTransition", {{"SlideOut", 1}}, d, along, straight});
    c.push_back({"TFloatTransition", {{"Style", 0}}, d, along, straight});
    c.push_back({"TFloatTransition", {{"Style", 1}}, d, along, straight});
    // A hard front, and one with a soft band 8 lines wide behind it.
    for (int band : {1, 8})
      c.push_back({"TWipeTransition", {{"BandWidth", band}}, d, along + band - 1, [d, band](int x, int y, int p) {
                     const int depth = Depth(d, x, y);
                     return depth <= p - band ? Px::kNew : depth >= p ? Px::kOld : Px::kMix;
                   }});
    // A roll 8 lines across: its leading side at p - 8. Unrolling, the face
    // shows the new picture; winding up, the old one; shaded, neither.
    c.push_back({"TRollTransition", {{"Size", 8}, {"Use3D", 0}}, d, along + 8, straight});
    c.push_back({"TRollTransition", {{"Size", 8}, {"Use3D", 0}, {"Unroll", 0}}, d, along + 8,
                 [d](int x, int y, int p) { return Split(Depth(d, x, y) < p - 8); }});
    c.push_back({"TRollTransition", {{"Size", 8}}, d, along + 8, [d](int x, int y, int p) {
                   const int depth = Depth(d, x, y);
                   return depth < p - 8 ? Px::kNew : depth >= p ? Px::kOld : Px::kAny;
                 }});
  }
  const int diagonalUnits = std::max(kW, kH);
  for (TTEEffectDirection d : diagonal) {
    // Both axes share the way done: the new picture's corner has come
    // p * W / units across and p * H / units down.
    auto in = [d, diagonalUnits](int x, int y, int p) {
      return Split(DepthX(d, x) < p * kW / diagonalUnits && DepthY(d, y) < p * kH / diagonalUnits);
    };
    auto out = [d, diagonalUnits](int x, int y, int p) {
      return Split(!(DepthX(d, x) >= p * kW / diagonalUnits && DepthY(d, y) >= p * kH / diagonalUnits));
    };
    c.push_back({"TSlideTransition", {}, d, diagonalUnits, in});
    c.push_back({"TSlideTransition", {{"SlideOut", 1}}, d, diagonalUnits, out});
    // A straight front at 45 degrees from the corner.
    for (int band : {1, 8})
      c.push_back({"TWipeTransition", {{"BandWidth", band}}, d, kW + kH - 1 + band - 1, [d, band](int x, int y, int p) {
                     const int depth = DepthX(d, x) + DepthY(d, y);
                     return depth <= p - band ? Px::kNew : depth >= p ? Px::kOld : Px::kMix;
                   }});
  }
  // tedIn and tedOut: the quarters of the pictures travel between the
  // corners and the centre, dx / 2 across and dy / 2 down of their way.
  // tedIn: the new quarters come in from the corners, or the old ones leave
  // for the centre; tedOut the other way round.
  auto dx = [=](int p) { return p * kW / diagonalUnits / 2; };
  auto dy = [=](int p) { return p * kH / diagonalUnits / 2; };
  c.push_back({"TSlideTransition", {}, tedIn, diagonalUnits,
               [=](int x, int y, int p) { return Split(BorderX(x) < dx(p) && BorderY(y) < dy(p)); }});
  c.push_back({"TSlideTransition", {{"SlideOut", 1}}, tedIn, diagonalUnits,
               [=](int x, int y, int p) { return Split(!(BorderX(x) >= dx(p) && BorderY(y) >= dy(p))); }});
  c.push_back({"TSlideTransition", {}, tedOut, diagonalUnits, [=](int x, int y, int p) {
                 return Split(BorderX(x) >= kW / 2 - dx(p) && BorderY(y) >= kH / 2 - dy(p));
               }});
  c.push_back({"TSlideTransition", {{"SlideOut", 1}}, tedOut, diagonalUnits, [=](int x, int y, int p) {
                 return Split(!(BorderX(x) < kW / 2 - dx(p) && BorderY(y) < kH / 2 - dy(p)));
               }});
  // The wipe's rectangle of the area's shape, measured along the longer side:
  // it closes from the border (tedIn) or opens from the centre (tedOut).
  // Pixels within a unit of the front may round either way.
  const int longer = std::max(kW, kH), rings = longer / 2 + 1;
  for (TTEEffectDirection d : {tedIn, tedOut})
    for (int band : {1, 8})
      c.push_back({"TWipeTransition", {{"BandWidth", band}}, d, rings + band - 1, [=](int x, int y, int p) {
                     const double fromBorder =
                         std::min(BorderX(x) / double(kW), BorderY(y) / double(kH)) * longer;
                     const double depth = d == tedIn ? fromBorder : rings - 1 - fromBorder;
                     if (depth <= p - band - 1) return Px::kNew;
                     if (depth >= p + 1) return Px::kOld;
                     if (depth >= p - band + 1 && depth <= p - 1) return Px::kMix;
                     return Px::kAny;
                   }});
  return c;
}

TEST(MovingEffectsHalfway, TheSplitLiesWhereTheGeometryPutsIt) {
  for (const EdgeCase &e : EdgeCases()) {
    SCOPED_TRACE(Name(e.cls, e.set, e.dir));
    const Played r = Play(e.cls, e.set, e.dir);
    EXPECT_EQ(int(r.frames.size()), e.units) << "one frame per step and the final picture";
    if (int(r.frames.size()) != e.units) continue;
    const int p = e.units / 2;
    const Bitmap &f = r.frames[size_t(p - 1)];
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Px want = e.expect(x, y, p), got = Seen(f.pixel(x, y));
        if (want == Px::kAny || want == got) continue;
        if (wrong++ == 0)
          first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + PxName(got) + ", want " + PxName(want);
      }
    EXPECT_EQ(wrong, 0) << "at position " << p << " of " << e.units << ", first " << first;
  }
}

// Drip and waterfall advance strip by strip (columns for up and down, rows
// for right and left): each strip is new from the entry edge up to its own
// front and old beyond it, with no other pixels.
std::vector<int> Fronts(const Bitmap &f, TTEEffectDirection d, int *broken) {
  const int along = Along(d), across = Horizontal(d) ? kH : kW;
  std::vector<int> front(size_t(across), 0);
  *broken = 0;
  for (int k = 0; k < across; ++k) {
    int n = 0;
    auto at = [&](int i) {
      // Pixel i along strip k, counted from the entry edge.
      int x = Horizontal(d) ? i : k, y = Horizontal(d) ? k : i;
      if (d == tedLeft) x = kW - 1 - i;
      if (d == tedUp) y = kH - 1 - i;
      return Seen(f.pixel(x, y));
    };
    while (n < along && at(n) == Px::kNew) ++n;
    for (int i = n; i < along; ++i) *broken += at(i) != Px::kOld;
    front[size_t(k)] = n;
  }
  return front;
}

TEST(MovingEffectsHalfway, DripStripsStandAtTheirOwnDelay) {
  for (TTEEffectDirection d : {tedRight, tedLeft, tedDown, tedUp}) {
    SCOPED_TRACE(DirectionName(d));
    const Played r = Play("TDripTransition", {}, d);
    const int along = Along(d), spread = along / 3;
    ASSERT_EQ(int(r.frames.size()), along + spread + 1);
    const int p = int(r.frames.size()) / 2;
    const auto &delays = dynamic_cast<const TDripTransition &>(*r.effect).Delays();
    ASSERT_EQ(delays.size(), size_t(Horizontal(d) ? kH : kW));
    int broken = 0;
    const std::vector<int> front = Fronts(r.frames[size_t(p - 1)], d, &broken);
    EXPECT_EQ(broken, 0);
    for (size_t k = 0; k < front.size(); ++k) {
      ASSERT_GE(delays[k], 0);
      ASSERT_LE(delays[k], spread);  // late by at most a third of the way
      EXPECT_EQ(front[k], std::clamp(p - delays[k], 0, along)) << "strip " << k;
    }
    EXPECT_GT(*std::max_element(delays.begin(), delays.end()), *std::min_element(delays.begin(), delays.end()));
  }
}

TEST(MovingEffectsHalfway, WaterfallFrontIsAWaveAQuarterOfTheAreaDeep) {
  for (TTEEffectDirection d : {tedRight, tedLeft, tedDown, tedUp}) {
    SCOPED_TRACE(DirectionName(d));
    const Played r = Play("TWaterfallTransition", {}, d);
    const int along = Along(d), depth = along / 4;
    ASSERT_EQ(int(r.frames.size()), along + depth);
    const int p = int(r.frames.size()) / 2;
    int broken = 0;
    const std::vector<int> front = Fronts(r.frames[size_t(p - 1)], d, &broken);
    EXPECT_EQ(broken, 0);
    // Every stream is at most a quarter of the area behind the position,
    // and the streams do not run level.
    for (size_t k = 0; k < front.size(); ++k) {
      EXPECT_LE(front[k], p) << "strip " << k;
      EXPECT_GT(front[k], p - depth) << "strip " << k;
    }
    const auto [lo, hi] = std::minmax_element(front.begin(), front.end());
    EXPECT_GE(*hi - *lo, depth / 2);
  }
}

}  // namespace
}  // namespace vistrola
