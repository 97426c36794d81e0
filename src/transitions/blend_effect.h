#pragma once
#include "gfx/pattern_rop.h"
#include "transitions/timed_effect.h"

namespace vistrola {

// Cross-fade. True colour: 255 levels (32 on 15- and 16-bit displays), each
// frame blends the whole area. Palette: 64 steps of an ordered dissolve.
class TBlendTransition : public TTimedTransitionEffect {
 public:
  std::string Description() const override { return "Alpha blend"; }
  bool NeedsWorkBitmap() const override { return true; }
  bool WorkBitmapIsSource() const override { return Display().IsPalette(); }
  // A 32-bit display without MMX blends 24-bit pictures.
  PixelFormat WorkPixelFormat() const override;
  void Initialize(TTETransitionData &data, int &units) override;
  void Finalize(TTETransitionData &data) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;
  // Percent of equal 32-bit words of old and new picture, measured in passes
  // that blend 15/16-bit pixels or run without MMX; -1 when not measured.
  int EqualShare() const { return equalShare_; }

 private:
  // The work picture, ready for a frame that writes every pixel of it.
  QImage &WholeFrameTarget(QImage &work);

  int equalShare_ = -1;
  Pattern8 pattern_;
  QImage spare_;
};

}  // namespace vistrola
