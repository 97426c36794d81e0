/*
 * Shows a slide show as a small looping preview. A one-second timer calls Tick, which renders the
 * next slide into frame_ with RenderPreviewFrame and asks for a repaint, and paintEvent copies
 * frame_ onto the widget. RenderPreviewFrame centres the thumbnail on white and recolours the
 * outer white with FloodFillSurface. shown_ keeps the slide on screen so that a resize redraws
 * that same slide, and next_ wraps around to slide 0.
 */
#include "startup/screen_saver_preview.h"

#include <QPainter>
#include <vector>

#include "gfx/colors.h"
#include "presentation/host_window.h"
#include "show/slide_show.h"

namespace vistrola {

void FloodFillSurface(Bitmap &bitmap, int x, int y, QRgb from, QRgb to) {
  const int w = bitmap.width(), h = bitmap.height();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  // Alpha is forced to 0xff in both colours, so a colour passed without alpha still matches opaque
  // pixels and paints opaque ones.
  from |= 0xff000000u;
  to |= 0xff000000u;
  // With equal colours, filled pixels would still match `from`, and the seeds would never run out.
  if (from == to) return;
  auto px = [&](int cx, int cy) -> QRgb & {
    return reinterpret_cast<QRgb *>(bitmap.scanLine(cy))[cx];
  };
  if (px(x, y) != from) return;
  // Scan-line fill: each stack entry is a seed; at most one per pixel.
  std::vector<std::pair<int, int>> stack{{x, y}};
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    if (px(sx, sy) != from) continue;
    // Widens the seed to the whole run of matching pixels on its row; for example, matches at
    // columns 2..5 seeded at 3 give l=2 and r=5.
    int l = sx, r = sx;
    while (l > 0 && px(l - 1, sy) == from) --l;
    while (r + 1 < w && px(r + 1, sy) == from) ++r;
    for (int i = l; i <= r; ++i) px(i, sy) = to;
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int i = l; i <= r; ++i) {
        bool match = px(i, ny) == from;
        // Only the first pixel of each matching stretch in the row above or below becomes a seed.
        if (match && !inRun) stack.push_back({i, ny});
        inRun = match;
      }
    }
  }
}

Bitmap RenderPreviewFrame(const TSlideShow &show, int index, int width, int height) {
  Bitmap frame(std::max(width, 1), std::max(height, 1), kBitmapFormat);
  if (index < 0 || index >= show.SlideCount()) {
    frame.fill(Qt::black);
    return frame;
  }
  const TSlide &slide = *show.SlideAt(index);
  const QRgb background = ResolveColor(slide.Background.Color);
  Bitmap thumb;
  if (slide.ThumbnailIndex >= 0) slide.GetThumbnail(thumb);
  if (thumb.isNull()) {
    frame.fill(background);
    return frame;
  }
  frame.fill(0xffffffffu);
  {
    QPainter p(&frame);
    p.drawImage(std::max(0, (frame.width() - thumb.width()) / 2),
                std::max(0, (frame.height() - thumb.height()) / 2), thumb);
  }
  FloodFillSurface(frame, 0, 0, 0xffffffffu, background);
  return frame;
}

TScreenSaverPreviewForm::TScreenSaverPreviewForm(const TSlideShow &show, HostWindow *host,
                                                 std::function<void()> onHostGone)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), show_(show), host_(host) {
  setWindowTitle("ScreenSaverPreviewForm");
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(164, 132);
  // Inside the host's window the frames take its size and follow it.
  if (host_) host_->Attach(this, std::move(onHostGone));
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, [this] { Tick(); });
  // Called once before the timer starts, so the first frame appears at once rather than after a
  // second.
  Tick();
  Timer1.start();
}

TScreenSaverPreviewForm::~TScreenSaverPreviewForm() {
  Timer1.stop();
  if (host_) host_->Detach();
}

void TScreenSaverPreviewForm::Tick() {
  if (show_.SlideCount() == 0) {
    frame_ = Bitmap();
  } else {
    // Guards against a show that has fewer slides than at the last tick.
    if (next_ >= show_.SlideCount()) next_ = 0;
    shown_ = next_;
    frame_ = RenderPreviewFrame(show_, next_, width(), height());
    // With 3 slides, showing slide 2 raises next_ to 3, which wraps to 0.
    if (++next_ >= show_.SlideCount()) next_ = 0;
  }
  update();
}

void TScreenSaverPreviewForm::resizeEvent(QResizeEvent *) {
  // The host's window changed size: the frame on show is drawn again to fit.
  if (!frame_.isNull() && frame_.size() != size())
    frame_ = RenderPreviewFrame(show_, shown_, width(), height());
}

void TScreenSaverPreviewForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (frame_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(0, 0, frame_);
}

}  // namespace vistrola
