#pragma once
// Pattern effects: each class draws a growing pattern into a mask the size of
// the render area, and pixels under the drawn pattern change from the old
// picture to the new one. With smoothing the mask is grey and edges fade over
// several units.
#include <QImage>

#include "transitions/reveal_map.h"
#include "transitions/timed_effect.h"

namespace vistrola {

class TMaskedTransition : public TTimedTransitionEffect {
 public:
  int Style() const { return style_; }
  // Accepted when it differs and is at most StyleCount(); also sets SubStyle
  // to 1 (0 for style 0, which draws a style at random once).
  void SetStyle(int style);
  int SubStyle() const { return subStyle_; }
  // Accepted when it differs and is at most the current style's substyle count.
  void SetSubStyle(int sub);
  uint16_t SmoothingLevel = 0;

  virtual int StyleCount() const = 0;
  // 0 for style 0, 1 for any style above the listed ones.
  int SubStyleCount(int style) const;
  // The style and substyle a pass runs: random ones drawn once and kept, the
  // substyle replaced by its reversed counterpart when EffectiveReversed.
  int StyleInUse();
  int SubStyleInUse();
  // Grey masks need a true-colour display of 15 bits or more and MMX.
  bool Smoothing() const;

  PixelFormat WorkPixelFormat() const override;
  bool NeedsWorkBitmap() const override { return true; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

  const RevealPlayer &Player() const { return player_; }

 protected:
  virtual int ListedSubStyleCount(int style) const = 0;  // style 1..StyleCount()
  virtual int ReversedSubStyle(int style, int sub) const { return sub; }
  // Fills map with the pattern of style/sub over width x height.
  virtual void BuildPattern(RevealMap &map, int style, int sub, int width, int height) = 0;
  // Fade length in units (1: hard edges).
  virtual int FadeUnits() const { return Smoothing() ? SmoothingFadeUnits(SmoothingLevel) : 1; }
  void InitStyle(int style, int sub) { style_ = style, subStyle_ = sub; }

 private:
  int style_ = 1, subStyle_ = 1, randomStyle_ = 0, randomSub_ = 0;
  RevealMap map_;
  RevealPlayer player_;
};

// Blocks of BlockWidth x BlockHeight (or a Cols x Rows grid) change one per unit.
class TBlockTransition : public TMaskedTransition {
 public:
  int32_t BlockHeight = 50, BlockWidth = 50, Cols = 0, Rows = 0;
  bool Dual = false, Puzzle = false;
  std::string Description() const override { return "Blocks"; }
  int StyleCount() const override { return 4; }

 protected:
  int ListedSubStyleCount(int style) const override;
  int ReversedSubStyle(int style, int sub) const override;
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
  int FadeUnits() const override { return 1; }
};

class TCircleTransition : public TMaskedTransition {
 public:
  std::string Description() const override { return "Circle"; }
  int StyleCount() const override { return 3; }

 protected:
  int ListedSubStyleCount(int style) const override;
  int ReversedSubStyle(int style, int sub) const override;
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
};

class TDiagonalTransition : public TMaskedTransition {
 public:
  std::string Description() const override { return "Diagonal"; }
  int StyleCount() const override { return 2; }

 protected:
  int ListedSubStyleCount(int style) const override { return 4; }
  int ReversedSubStyle(int style, int sub) const override;
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
};

class TRadialTransition : public TMaskedTransition {
 public:
  std::string Description() const override { return "Radial"; }
  int StyleCount() const override { return 7; }

 protected:
  int ListedSubStyleCount(int style) const override { return style == 5 || style == 7 ? 16 : 8; }
  int ReversedSubStyle(int style, int sub) const override;
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
};

class TInterlacedTransition : public TMaskedTransition {
 public:
  std::string Description() const override { return "Interlaced"; }
  int StyleCount() const override { return 2; }

 protected:
  int ListedSubStyleCount(int style) const override { return style == 1 ? 10 : 1; }
  int ReversedSubStyle(int style, int sub) const override;
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
};

// The new picture pours in along a wavy front in the effect's direction.
class TWaterfallTransition : public TMaskedTransition {
 public:
  TWaterfallTransition();
  std::string Description() const override { return "Waterfall"; }
  int StyleCount() const override { return 0; }

 protected:
  int ListedSubStyleCount(int) const override { return 1; }
  void BuildPattern(RevealMap &map, int style, int sub, int width, int height) override;
  int FadeUnits() const override { return 1; }
};

// The order comes from a grey picture the caller supplies, stretched over
// the area: darker pixels change first (lighter first when reversed).
class TBmpMaskTransition : public TTimedTransitionEffect {
 public:
  std::string Description() const override { return "Bitmap mask"; }
  const QImage &Mask() const { return mask_; }
  // Throws TransitionError for a null picture or one not of 8 bits per pixel.
  void SetMask(const QImage &mask);
  uint16_t SmoothingLevel = 0;
  bool Smoothing() const;

  PixelFormat WorkPixelFormat() const override;
  bool NeedsWorkBitmap() const override { return true; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  QImage mask_;
  RevealMap map_;
  RevealPlayer player_;
};

}  // namespace vistrola
