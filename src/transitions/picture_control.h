#pragma once
// What an effect animates: a picture control (a canvas shown in a rectangle
// of the screen) and the surface laid over part of it while frames play.
// The presentation window implements both with a widget; the off-screen
// control below stands in for a screen in tests and tools.
#include <QImage>
#include <QRect>
#include <memory>

#include "gfx/bitmap.h"

namespace vistrola {

// The render window: covers a rectangle of its control while an effect runs
// and shows the frames. Created by the control, owned by the effect; lives on
// the control's (the UI) thread.
class TRenderSurface {
 public:
  virtual ~TRenderSurface() = default;
  virtual void Show() = 0;
  // Hides without repainting anything: the control underneath already holds
  // the final picture.
  virtual void Hide() = 0;
  // Shows the part `area` (render-area coordinates) of frame, a picture of the
  // render area's size in any of the effect pixel formats.
  // The frame must not be kept past EndFrame.
  virtual void Present(const QImage &frame, const QRect &area) = 0;
  // The frame's parts are all presented: a surface on a display puts them on
  // screen together and returns when the display can take the next frame.
  virtual void EndFrame() {}
  // Input that arrived for the surface since the last call; each event is
  // reported once.
  virtual bool TakePendingClick() { return false; }
  virtual bool TakePendingEscape() { return false; }
};

class TPictureControl {
 public:
  virtual ~TPictureControl() = default;
  virtual QRect ClientRect() const = 0;
  virtual bool IsVisible() const = 0;
  // What the viewer sees of the control inside r (client coordinates) now.
  virtual Bitmap GrabShown(const QRect &r) const = 0;
  // The control painting itself off screen: its own picture inside r.
  virtual Bitmap PaintOffscreen(const QRect &r) const = 0;
  // A hidden surface over r (client coordinates); never null.
  virtual std::unique_ptr<TRenderSurface> CreateRenderSurface(const QRect &r) = 0;
  // Asks the control to repaint r from its own picture.
  virtual void Invalidate(const QRect &r) = 0;
};

// A control with no window: `Picture()` is its canvas, `Screen()` what a
// viewer would see, surfaces included.
class TOffscreenPictureControl final : public TPictureControl {
 public:
  explicit TOffscreenPictureControl(const Bitmap &picture);
  Bitmap &Picture() { return picture_; }
  const Bitmap &Picture() const { return picture_; }
  const Bitmap &Screen() const { return screen_; }
  void SetVisible(bool v) { visible_ = v; }
  // Frames presented to surfaces of this control so far.
  int Presents() const { return presents_; }
  // Makes the next surface report a click or an Escape key on its first check.
  void QueueClick() { pendingClick_ = true; }
  void QueueEscape() { pendingEscape_ = true; }

  QRect ClientRect() const override { return picture_.rect(); }
  bool IsVisible() const override { return visible_; }
  Bitmap GrabShown(const QRect &r) const override { return screen_.copy(r); }
  Bitmap PaintOffscreen(const QRect &r) const override { return picture_.copy(r); }
  std::unique_ptr<TRenderSurface> CreateRenderSurface(const QRect &r) override;
  void Invalidate(const QRect &r) override;

 private:
  class Surface;
  Bitmap picture_, screen_;
  bool visible_ = true;
  bool pendingClick_ = false, pendingEscape_ = false;
  int presents_ = 0;
};

}  // namespace vistrola
