#include "presentation/slide_canvas.h"

#include <QPaintEvent>
#include <QPainter>

namespace vistrola {

namespace {
// A child widget over part of the canvas. Effects pace frames by busy-waiting
// on the UI thread, so every frame is painted synchronously (repaint).
class SurfaceWidget final : public QWidget, public TRenderSurface {
 public:
  SurfaceWidget(QWidget *parent, const QRect &r, int *presented) : QWidget(parent), presented_(presented) {
    setGeometry(r);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // input still reaches the window
    hide();
  }
  void Show() override {
    frame_ = QImage();
    show();
    raise();
  }
  void Hide() override { hide(); }
  void Present(const QImage &frame, const QRect &area) override {
    frame_ = frame;
    repaint(area);
    ++*presented_;
  }

 protected:
  void paintEvent(QPaintEvent *e) override {
    if (frame_.isNull()) return;
    QPainter p(this);
    p.drawImage(e->rect(), frame_, e->rect());
  }

 private:
  QImage frame_;
  int *presented_;
};
}  // namespace

TSlideCanvas::TSlideCanvas(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  canvas_ = Bitmap(1, 1, kBitmapFormat);
  canvas_.fill(Qt::black);
}

void TSlideCanvas::ResizeCanvas() {
  QSize s = size().expandedTo(QSize(1, 1));
  if (canvas_.size() == s) return;
  Bitmap next(s, kBitmapFormat);
  next.fill(Qt::black);
  QPainter(&next).drawImage(0, 0, canvas_);
  canvas_ = next;
}

std::unique_ptr<TRenderSurface> TSlideCanvas::CreateRenderSurface(const QRect &r) {
  return std::make_unique<SurfaceWidget>(this, r, &framesPresented_);
}

void TSlideCanvas::Invalidate(const QRect &r) { update(r); }

void TSlideCanvas::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  p.drawImage(e->rect(), canvas_, e->rect());
}

}  // namespace vistrola
