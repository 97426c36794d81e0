#pragma once
#include <QRegion>
#include <vector>

#include "transitions/timed_effect.h"

namespace vistrola {

// Zooms out from a detail of a picture to the whole picture inside a
// rectangle of the area, keeping the areas of a region out of the frames.
class TZoomTransition : public TTimedTransitionEffect {
 public:
  TZoomTransition();
  std::string Description() const override { return "Zoom"; }
  // The picture to zoom; not owned, may be null (a run then fails).
  void SetZoomPicture(const Bitmap *p) { picture_ = p; }
  // The detail to start from: targetWidth pixels wide at (left, top) of the picture.
  void SetZoomSource(int targetWidth, int left, int top) { target_ = targetWidth, left_ = left, top_ = top; }
  // Where the picture is zoomed into (render-area coordinates, right and
  // bottom exclusive); a right edge that is not positive means none.
  void SetZoomRect(int left, int top, int right, int bottom) { zl_ = left, zt_ = top, zr_ = right, zb_ = bottom; }
  // Areas kept out of the frames; not owned, may be null.
  void SetRegion(const QRegion *r) { region_ = r; }

  // The source rectangles of the frames, from the detail to the whole picture.
  // Throws TransitionError without a picture or rectangle.
  std::vector<QRect> SourceRects() const;

  bool AllowsTwoPasses() const override { return false; }
  bool NeedsSource() const override { return false; }
  void Initialize(TTETransitionData &data, int &units) override;
  void RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) override;

 private:
  void DrawRect(const QRect &source);
  const Bitmap *picture_ = nullptr;
  const QRegion *region_ = nullptr;
  int target_ = 0, left_ = 0, top_ = 0;
  int zl_ = -1, zt_ = -1, zr_ = -1, zb_ = -1;
  std::vector<QRect> rects_;
  QImage own_, zoomWork_;
  QRegion clip_;
};

}  // namespace vistrola
