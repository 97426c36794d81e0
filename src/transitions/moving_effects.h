#pragma once
// Effects that move pictures (or a front) across the area in a direction.
#include <QRegion>
#include <vector>

#include "transitions/reveal_map.h"
#include "transitions/timed_effect.h"

namespace vistrola {

// The new picture pushes the old one out in the direction.
class TPushTransition : public TTimedTransitionEffect {
 public:
  TPushTransition();
  std::string Description() const override { return "Push"; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;
};

// The new picture slides in over the old one (or the old one slides out over
// the new with SlideOut), from the side the direction comes from; the
// Elastic options stretch a picture into its part of the area instead of
// moving it. Diagonal directions move along both axes; tedIn brings the
// four quarters of the picture in from the corners, tedOut from the centre.
// The Elastic options act on the four straight directions.
class TSlideTransition : public TTimedTransitionEffect {
 public:
  TSlideTransition();
  bool ElasticDst = false, ElasticSrc = false, SlideOut = false;
  std::string Description() const override { return "Slide"; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;
};

// A front sweeps across in the direction with a soft band BandWidth pixels
// wide in which the pictures mix. Diagonal directions sweep a 45-degree
// front from a corner; tedIn closes a rectangle from the border to the
// centre, tedOut opens one from the centre.
class TWipeTransition : public TTimedTransitionEffect {
 public:
  TWipeTransition();
  int32_t BandWidth = 50;
  std::string Description() const override { return "Wipe"; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  RevealMap map_;
  RevealPlayer player_;
};

// A roll of Size pixels' diameter travels in the direction. With Unroll the
// new picture unrolls off it over the old one; without, the old picture
// winds up on it and uncovers the new. Use3D shades the roll like a cylinder.
class TRollTransition : public TTimedTransitionEffect {
 public:
  TRollTransition();
  int32_t Size = 60;
  bool Unroll = true, Use3D = true;
  std::string Description() const override { return "Roll"; }
  bool NeedsWorkBitmap() const override { return true; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  int size_ = 60;
};

// The new picture runs in from the edge in strips one pixel wide, each strip
// starting a little later than its neighbour like paint running down a wall.
class TDripTransition : public TTimedTransitionEffect {
 public:
  TDripTransition();
  std::string Description() const override { return "Drip"; }
  bool AllowsTwoPasses() const override { return false; }
  bool NeedsSource() const override { return false; }
  bool NeedsWorkBitmap() const override { return true; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;
  const std::vector<int> &Delays() const { return delay_; }

 private:
  std::vector<int> delay_;
};

// Moves a region across the area: style 0 floats the new picture's part
// inside the region in from the side the direction comes from to its place;
// style 1 floats the old picture's part inside the region away in the
// direction, uncovering the new picture there. Without a region (none or
// empty) the whole area floats.
class TFloatTransition : public TTimedTransitionEffect {
 public:
  TFloatTransition();
  uint8_t Style = 0;
  // Not owned; may be null.
  const QRegion *Region = nullptr;
  std::string Description() const override { return "Float"; }
  bool AllowsTwoPasses() const override { return false; }
  bool NeedsSource() const override { return false; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  QPoint OffsetAt(int position) const;
  QRegion region_;
  QRect bounds_;
  QImage back_, oldPicture_;
  int units_ = 0;
  TTEEffectDirection dir_ = tedLeft;
};

}  // namespace vistrola
