#pragma once
#include "transitions/timed_effect.h"

namespace vistrola {

// Brings in a picture that may be larger than the area: style 0 slides it in
// over the old picture as a growing band from the side the direction comes
// from; style 1 joins old and new into one strip that scrolls past. Any other
// style draws nothing (the run still ends on the new picture).
class TPanTransition : public TTimedTransitionEffect {
 public:
  // panPicture: not owned, must outlive the runs; may be null (a run then
  // fails with TransitionError).
  explicit TPanTransition(const Bitmap *panPicture = nullptr);
  uint8_t Style = 0;
  const Bitmap *PanPicture() const { return pan_; }
  void SetPanPicture(const Bitmap *p) { pan_ = p; }
  // Frames are clipped to the view rectangle (render-area coordinates);
  // a right edge of 0 means none.
  void SetViewRect(int left, int top, int right, int bottom) { view_ = {left, top, right, bottom}; }
  struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Edges &) const = default;
  };
  Edges ViewRect() const { return view_; }
  // Style 0 state.
  Edges BandRect() const { return band_; }
  Edges SourceRect() const { return source_; }
  // Style 1 state.
  const QImage &StripPicture() const { return strip_; }
  int StripOffset() const { return offset_; }

  std::string Description() const override { return "Pan"; }
  bool AllowsTwoPasses() const override { return false; }
  bool NeedsSource() const override { return false; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  const Bitmap *pan_;
  QImage panWork_, strip_;
  Edges view_, band_, source_;
  int offset_ = 0;
  TTEEffectDirection dir_ = tedLeft;
};

}  // namespace vistrola
