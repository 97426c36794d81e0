#include "presentation/slide_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vistrola {

FramePacer::FramePacer(TEClock *clock, double refreshHz) : clock_(clock) { SetRefreshRate(refreshHz); }

void FramePacer::SetRefreshRate(double hz) { period_ = 1000.0 / (hz > 1 ? hz : 60.0); }

void FramePacer::Wait() {
  const double now = clock_->Now();
  if (next_ < 0) {
    next_ = now + period_;
    return;
  }
  if (next_ > now) clock_->BusyWait(next_ - now);
  // A late frame does not make the next ones hurry.
  next_ = std::max(next_, now) + period_;
}

namespace {
// A child widget over part of the canvas. The effect loop owns the thread
// while frames play, so each frame is painted synchronously (repaint) once all
// its parts are in.
class SurfaceWidget final : public QWidget, public TRenderSurface {
 public:
  SurfaceWidget(QWidget *parent, const QRect &r, FramePacer *pacer, int *presented,
                const std::function<void()> *afterFrame)
      : QWidget(parent), pacer_(pacer), presented_(presented), afterFrame_(afterFrame) {
    setGeometry(r);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // input still reaches the window
    hide();
  }
  void Show() override {
    frame_ = QImage();
    pacer_->Reset();
    show();
    raise();
  }
  void Hide() override { hide(); }
  void Present(const QImage &frame, const QRect &area) override {
    frame_ = frame;
    pending_ += area;
  }
  void EndFrame() override {
    if (!pending_.isEmpty()) {
      pacer_->Wait();
      repaint(pending_);
      ++*presented_;
      if (*afterFrame_) (*afterFrame_)();
    }
    // Holding the frame would make the effect's next write copy it whole.
    frame_ = QImage();
    pending_ = QRegion();
  }

 protected:
  void paintEvent(QPaintEvent *e) override {
    if (frame_.isNull()) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : e->region()) p.drawImage(r, frame_, r);
  }

 private:
  QImage frame_;
  QRegion pending_;
  FramePacer *pacer_;
  int *presented_;
  const std::function<void()> *afterFrame_;
};
}  // namespace

SlideCanvasWidget::SlideCanvasWidget(QWidget *parent, TEClock *clock)
    : QWidget(parent), pacer_(clock ? clock : &DefaultEffectClock(), 60) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  canvas_ = Bitmap(1, 1, kBitmapFormat);
  canvas_.fill(Qt::black);
}

void SlideCanvasWidget::ResizeCanvas() {
  QSize s = size().expandedTo(QSize(1, 1));
  if (canvas_.size() == s) return;
  Bitmap next(s, kBitmapFormat);
  next.fill(Qt::black);
  QPainter(&next).drawImage(0, 0, canvas_);
  canvas_ = next;
}

std::unique_ptr<TRenderSurface> SlideCanvasWidget::CreateRenderSurface(const QRect &r) {
  return std::make_unique<SurfaceWidget>(this, r, &pacer_, &framesPresented_, &afterFrame_);
}

void SlideCanvasWidget::Invalidate(const QRect &r) { update(r); }

void SlideCanvasWidget::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  p.drawImage(e->rect(), canvas_, e->rect());
}

}  // namespace vistrola
