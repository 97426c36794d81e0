/*
 * Pan runs as a single pass. Initialize converts the pan picture to the work format, sets one unit
 * per pixel of its width (height for up and down) and prepares the chosen style's state. Each
 * RenderStep advances that state by delta and copies onto the draw canvas, clipped to the view
 * rectangle. Style 0 grows a band over the old picture; style 1 scrolls a strip that joins old and
 * new.
 */
#include "transitions/pan_effect.h"

#include "gfx/blit.h"

namespace vistrola {

TPanTransition::TPanTransition(const Bitmap *panPicture) : pan_(panPicture) {
  SetAcceptedDirections(kDirFour);
  SetDirection(tedLeft);
}

void TPanTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  // Checked at run time because the picture can be set, changed or null until a run starts.
  if (!pan_ || pan_->isNull()) throw TransitionError("Picture to be panned not provided for Pan transition.");
  panWork_ = ToPixelFormat(*pan_, data.WorkFormat);
  dir_ = EffectiveDirection();
  const int W = data.Width, H = data.Height, PW = panWork_.width(), PH = panWork_.height();
  const bool vertical = dir_ == tedDown || dir_ == tedUp;
  units = vertical ? PH : PW;
  if (Style == 0) {
    switch (dir_) {
      // band_ holds the destination band's edges, starting empty or one pixel wide at the entering
      // side. source_ holds where in the pan picture the band reads from; RenderStep uses only its
      // left and top.
      case tedRight: band_ = {0, 0, 1, H}, source_ = {PW, 0, PW, H}; break;
      case tedDown: band_ = {0, 0, W, 1}, source_ = {0, PH, W, PH}; break;
      case tedUp: band_ = {0, H, W, H}, source_ = {0, 0, W, 1}; break;
      default: band_ = {W, 0, W, H}, source_ = {0, 0, 1, H}; break;
    }
  } else if (Style == 1) {
    const QImage &out = data.DrawCanvas();  // what the area shows as the pass starts
    // The strip lays the shown area and the pan picture side by side along the motion. The order
    // and starting offset_ make the first window show the old area.
    strip_ = NewPicture(vertical ? QSize(W, PH + H) : QSize(PW + W, H), data.WorkFormat);
    const int sw = strip_.width(), sh = strip_.height();
    switch (dir_) {
      case tedRight:
        CopyRect(strip_, QPoint(0, 0), panWork_, QRect(0, 0, PW, sh));
        CopyRect(strip_, QPoint(PW, 0), out, QRect(0, 0, W, sh));
        offset_ = PW;
        break;
      case tedDown:
        CopyRect(strip_, QPoint(0, 0), panWork_, QRect(0, 0, sw, PH));
        CopyRect(strip_, QPoint(0, PH), out, QRect(0, 0, sw, H));
        offset_ = PH;
        break;
      case tedUp:
        CopyRect(strip_, QPoint(0, 0), out, QRect(0, 0, sw, H));
        CopyRect(strip_, QPoint(0, H), panWork_, QRect(0, 0, sw, PH));
        offset_ = 0;
        break;
      default:
        CopyRect(strip_, QPoint(0, 0), out, QRect(0, 0, W, sh));
        CopyRect(strip_, QPoint(W, 0), panWork_, QRect(0, 0, PW, sh));
        offset_ = 0;
        break;
    }
  }
}

void TPanTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  QImage &c = data.DrawCanvas();
  const QRect area = data.Area();
  // View edges are exclusive, so they are converted to an inclusive QRect; e.g. {10, 10, 110, 60}
  // gives 100 x 50 at (10, 10).
  const QRect clip = view_.right != 0 ? QRect(QPoint(view_.left, view_.top), QPoint(view_.right - 1, view_.bottom - 1))
                                            .intersected(area)
                                      : area;
  if (Style == 0) {
    switch (dir_) {
      case tedRight: band_.right += delta, source_.left -= delta; break;
      case tedDown: band_.bottom += delta, source_.top -= delta; break;
      case tedUp: band_.top -= delta, source_.bottom += delta; break;
      default: band_.left -= delta, source_.right += delta; break;
    }
    const QRect from(source_.left, source_.top, band_.right - band_.left, band_.bottom - band_.top);
    CopyRectClipped(c, QPoint(band_.left, band_.top), panWork_, from, clip);
    data.MarkDirty(QRect(QPoint(band_.left, band_.top), from.size()).intersected(clip));
  } else if (Style == 1) {
    // Right and down scroll offset_ from the strip's far end toward 0; left and up scroll it away
    // from 0.
    offset_ += (dir_ == tedRight || dir_ == tedDown) ? -delta : delta;
    const bool vertical = dir_ == tedDown || dir_ == tedUp;
    const QRect from = vertical ? QRect(0, offset_, data.Width, data.Height) : QRect(offset_, 0, data.Width, data.Height);
    CopyRectClipped(c, QPoint(0, 0), strip_, from, clip);
    data.MarkDirty(clip);
  } else {
    data.MarkDirty(QRect(0, 0, 0, 0));
  }
}

}  // namespace vistrola
