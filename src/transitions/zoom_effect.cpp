/*
 * SourceRects lists source rectangles that widen by one pixel per side per step, from the detail
 * to the full picture width, with heights following the picture's aspect. Initialize makes one
 * unit per rectangle and clips the zoom rectangle to the area minus the region. It also
 * pre-renders the last rectangle into DstBmp. RenderStep stretches the rectangle for the current
 * position into own_ and copies the clip's bounding box to the canvas. The setters must be called
 * before the run.
 */
#include "transitions/zoom_effect.h"

#include <algorithm>

#include "gfx/blit.h"

namespace vistrola {

TZoomTransition::TZoomTransition() = default;

std::vector<QRect> TZoomTransition::SourceRects() const {
  if (!picture_ || picture_->isNull()) throw TransitionError("Bitmap to be zoomed not provided for Zoom transition.");
  if (zr_ <= 0) throw TransitionError("ZoomRectangle must be provided for Zoom transition.");
  const int PW = picture_->width(), PH = picture_->height();
  // Rounds w * PH / PW to nearest: with PW 1600, PH 900 and w 180, this is 162800 / 1600 = 101.
  auto heightOf = [&](int w) { return int((int64_t(w) * PH + PW / 2) / PW); };
  // The detail is kept inside the picture.
  int w = std::clamp(target_, 1, PW);
  int left = std::clamp(left_, 0, PW - w), right = left + w;
  int h = std::clamp(heightOf(w), 1, PH);
  int top = std::clamp(top_, 0, PH - h), bottom = top + h;
  std::vector<QRect> out{QRect(left, top, w, h)};
  while (left > 0 || right < PW) {
    // Grow on the side farther from its edge; both sides when equally far.
    const int dl = left, dr = PW - right;
    // When both sides are equally far, both sides grow, adding 2 pixels.
    if (dl >= dr) --left;
    if (dr >= dl) ++right;
    // The height follows, growing the same way.
    int need = std::clamp(heightOf(right - left), 1, PH) - (bottom - top);
    // Height grows at the top while the top is at least as far from its edge as the bottom and
    // above 0; otherwise it grows at the bottom.
    while (need > 0) {
      const int dt = top, db = PH - bottom;
      if (dt >= db && top > 0)
        --top;
      else
        ++bottom;
      --need;
    }
    // QRect from points is inclusive, hence the -1.
    out.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
  }
  return out;
}

void TZoomTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  rects_ = SourceRects();
  units = int(rects_.size());
  zoomWork_ = ToPixelFormat(*picture_, data.WorkFormat);
  const QRect zoom = QRect(QPoint(zl_, zt_), QPoint(zr_ - 1, zb_ - 1)).intersected(data.Area());
  clip_ = QRegion(zoom);
  if (region_ && !region_->isEmpty()) clip_ = clip_.subtracted(*region_);
  own_ = data.DrawCanvas().copy();
  // The run ends on the whole picture in the rectangle, however many frames
  // the time allowed.
  QImage last = own_.copy();
  // DrawRect draws into own_, so own_ is briefly a copy, then restored by the second swap.
  std::swap(own_, last);
  DrawRect(rects_.back());
  CopyRect(*data.DstBmp, own_, own_.rect());
  std::swap(own_, last);
}

void TZoomTransition::DrawRect(const QRect &source) {
  // An empty clip gives a null target; an empty region yields no parts anyway.
  const QRect zoom = clip_.boundingRect().isEmpty() ? QRect() : QRect(QPoint(zl_, zt_), QPoint(zr_ - 1, zb_ - 1));
  for (const QRect &part : clip_) StretchRect(own_, zoom, zoomWork_, source, part);
}

void TZoomTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  // Position p shows rectangle p - 1, clamped, so position 1 is the detail.
  const size_t i = std::min(size_t(std::max(p - 1, 0)), rects_.size() - 1);
  DrawRect(rects_[i]);
  const QRect dirty = clip_.boundingRect();
  // Pixels inside the box but outside clip keep what own_ held from Initialize.
  CopyRect(data.DrawCanvas(), own_, dirty);
  data.MarkDirty(dirty);
}

}  // namespace vistrola
