/*
 * Dissolves the old picture into the new one through an 8 x 8 pattern that gains black cells unit
 * by unit, copying the new picture wherever the pattern is black. Initialize fixes the style and
 * unit count for the pass, RenderStep draws every unit reached since the last frame, and Finalize
 * drops a random style once the run is over.
 */
#include "transitions/fuse_effect.h"

#include "gfx/blit.h"

namespace vistrola {

namespace {
// Unit that fills each pixel [y][x] of the spiral: from (4, 3) outwards to (0, 0).
constexpr uint8_t kSpiralOrder[8][8] = {
    {64, 37, 38, 39, 40, 41, 42, 43}, {63, 36, 17, 18, 19, 20, 21, 44}, {62, 35, 16, 5, 6, 7, 22, 45},
    {61, 34, 15, 4, 1, 8, 23, 46},    {60, 33, 14, 3, 2, 9, 24, 47},    {59, 32, 13, 12, 11, 10, 25, 48},
    {58, 31, 30, 29, 28, 27, 26, 49}, {57, 56, 55, 54, 53, 52, 51, 50},
};

void DrawFromTable(Pattern8 &p, const uint8_t (&t)[8][8], int c) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (t[y][x] == c) p.SetBlack(x, y);
}
}  // namespace

void TFuseTransition::SetStyle(int style) {
  // Values outside 0 to 13 are ignored.
  if (style == style_ || style < 0 || style > kStyleCount) return;
  style_ = style;
}

int TFuseTransition::StyleInUse() {
  int s = style_;
  if (s == 0) {
    if (randomStyle_ == 0) randomStyle_ = std::uniform_int_distribution<int>(1, kStyleCount)(Random());
    s = randomStyle_;
  }
  // Swaps each style with its partner: 4 becomes 5, 7 becomes 6; style 1 has no partner and stays.
  if (EffectiveReversed() && s >= 2) s = s % 2 == 0 ? s + 1 : s - 1;
  return s;
}

// Table styles fill one cell per unit, 64 in all; line styles draw a whole line per unit.
int TFuseTransition::UnitsOf(int style) { return style == 1 || style == 8 || style == 9 ? 64 : 8; }

void TFuseTransition::DrawUnit(Pattern8 &p, int style, int c, int U) {
  switch (style) {
    case 1: DrawFromTable(p, kDitherOrder, c); break;
    case 2: p.Line(0, c - 1, 8, c - 1); break;
    // Odd styles replay their even partner backwards: with 8 units, unit 1 of style 3 draws row 7.
    case 3: DrawUnit(p, 2, U - c + 1, U); break;
    case 4: p.Line(c - 1, 0, c - 1, 8); break;
    case 5: DrawUnit(p, 4, U - c + 1, U); break;
    case 6:
      if (c == 1) {
        p.SetBlack(0, 0);
      } else {
        const int k = c - 1;
        p.Line(k, 0, k, k);
        p.Line(k, k, -1, k);
      }
      break;
    case 7: DrawUnit(p, 6, U - c + 1, U); break;
    case 8: DrawFromTable(p, kSpiralOrder, c); break;
    case 9: DrawUnit(p, 8, U - c + 1, U); break;
    case 10:
      p.Line(c - 8, 0, c, 8);
      p.Line(c, 0, c + 8, 8);
      break;
    case 11: DrawUnit(p, 10, U - c + 1, U); break;
    case 12:
      p.Line(c + 7, 0, c - 1, 8);
      p.Line(c - 1, 0, c - 9, 8);
      break;
    case 13: DrawUnit(p, 12, U - c + 1, U); break;
    default: break;
  }
}

void TFuseTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  pattern_.Clear();
  passStyle_ = StyleInUse();
  units = UnitsOf(passStyle_);
  if (data.Bitmap != data.SrcBmp) CopyRect(*data.Bitmap, *data.SrcBmp, data.SrcBmp->rect());
}

void TFuseTransition::Finalize(TTETransitionData &data) {
  TTimedTransitionEffect::Finalize(data);
  // The second pass of a two-pass run keeps the style of the first.
  if (!FirstOfTwoPasses()) randomStyle_ = 0;
}

void TFuseTransition::RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, position, previous, units, delta);
  // Units accumulate in the pattern; a late frame draws each skipped unit, e.g. position 5 with
  // delta 3 draws units 3, 4 and 5.
  for (int c = position - delta + 1; c <= position; ++c) DrawUnit(pattern_, passStyle_, c, units);
  PatternCopy(*data.Bitmap, *data.DstBmp, pattern_, data.Area());
  data.MarkDirty(data.Area());
}

}  // namespace vistrola
