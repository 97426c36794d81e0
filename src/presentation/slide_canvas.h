#pragma once
// The picture control of the presentation window: a widget showing its own
// picture (the canvas), and the render surfaces effects lay over it.
// UI thread only.
#include <QWidget>

#include "transitions/picture_control.h"

namespace vistrola {

class TSlideCanvas : public QWidget, public TPictureControl {
 public:
  explicit TSlideCanvas(QWidget *parent);

  // The control's own picture; its size follows the widget's (ResizeCanvas).
  Bitmap &Canvas() { return canvas_; }
  // Gives the canvas the widget's size, keeping what fits.
  void ResizeCanvas();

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
  int framesPresented_ = 0;
};

}  // namespace vistrola
