#pragma once
#include "gfx/pattern_rop.h"
#include "transitions/timed_effect.h"

namespace vistrola {

// Dissolves through an 8 x 8 pattern that fills up step by step; where the
// pattern is black the new picture shows. Works on the old picture itself.
class TFuseTransition : public TTimedTransitionEffect {
 public:
  static constexpr int kStyleCount = 13;
  std::string Description() const override { return "Fuse"; }
  int Style() const { return style_; }
  // Accepted when it differs and is at most 13; 0 draws a style at random.
  void SetStyle(int style);
  // Style of the coming pass: the random one drawn once, swapped with its
  // partner (2/3, 4/5, ..., 12/13) when EffectiveReversed.
  int StyleInUse();
  // Units of a pass of a style: 64 for 1, 8 and 9, else 8.
  static int UnitsOf(int style);
  // Draws unit c (1-based) of a pass of `units` units of a style.
  static void DrawUnit(Pattern8 &p, int style, int c, int units);
  const Pattern8 &Pattern() const { return pattern_; }

  bool NeedsWorkBitmap() const override { return true; }
  bool WorkBitmapIsSource() const override { return true; }
  void Initialize(TTETransitionData &data, int &units) override;
  void Finalize(TTETransitionData &data) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  int style_ = 1, randomStyle_ = 0, passStyle_ = 1;
  Pattern8 pattern_;
};

}  // namespace vistrola
