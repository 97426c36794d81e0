#pragma once
// The picture control of the presentation window: a widget showing its own
// picture (the canvas), and the render surfaces effects lay over it. Frames
// reach the screen at most once per display refresh, the thread asleep in
// between.
// UI thread only.
#include <QWidget>
#include <functional>

#include "transitions/clock.h"
#include "transitions/picture_control.h"

namespace vistrola {

// Holds frames to the display's pace: Wait returns at the next refresh slot
// after the previous frame, sleeping on the clock until then.
class FramePacer {
 public:
  // clock: not owned; refreshHz <= 0 means 60.
  FramePacer(TEClock *clock, double refreshHz);
  void SetRefreshRate(double hz);
  double PeriodMs() const { return period_; }
  // A new run of frames: the first one goes out at once.
  void Reset() { next_ = -1; }
  void Wait();

 private:
  TEClock *clock_;
  double period_;
  double next_ = -1;
};

class SlideCanvasWidget : public QWidget, public TPictureControl {
 public:
  // clock: what frames are paced on (not owned; null: the steady clock).
  explicit SlideCanvasWidget(QWidget *parent, TEClock *clock = nullptr);

  // The control's own picture; its size follows the widget's (ResizeCanvas).
  Bitmap &Canvas() { return canvas_; }
  const Bitmap &Canvas() const { return canvas_; }
  // Gives the canvas the widget's size, keeping what fits.
  void ResizeCanvas();
  FramePacer &Pacer() { return pacer_; }
  // Called after each transition frame is painted (a host window copies it).
  void SetAfterFrame(std::function<void()> fn) { afterFrame_ = std::move(fn); }

  QRect ClientRect() const override { return rect(); }
  bool IsVisible() const override { return isVisible(); }
  Bitmap GrabShown(const QRect &r) const override { return canvas_.copy(r); }
  Bitmap PaintOffscreen(const QRect &r) const override { return canvas_.copy(r); }
  std::unique_ptr<TRenderSurface> CreateRenderSurface(const QRect &r) override;
  void Invalidate(const QRect &r) override;

  // Frames effects have put on screen through this control's surfaces.
  int FramesPresented() const { return framesPresented_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  Bitmap canvas_;
  FramePacer pacer_;
  std::function<void()> afterFrame_;
  int framesPresented_ = 0;
};

}  // namespace vistrola
