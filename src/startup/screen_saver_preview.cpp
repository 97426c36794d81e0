#include "startup/screen_saver_preview.h"

#include <QPainter>
#include <QWindow>
#include <vector>

#include "gfx/colors.h"
#include "show/slide_show.h"

namespace vistrola {

void FloodFillSurface(Bitmap &bitmap, int x, int y, QRgb from, QRgb to) {
  const int w = bitmap.width(), h = bitmap.height();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  from |= 0xff000000u;
  to |= 0xff000000u;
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
    int l = sx, r = sx;
    while (l > 0 && px(l - 1, sy) == from) --l;
    while (r + 1 < w && px(r + 1, sy) == from) ++r;
    for (int i = l; i <= r; ++i) px(i, sy) = to;
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int i = l; i <= r; ++i) {
        bool match = px(i, ny) == from;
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

TScreenSaverPreviewForm::TScreenSaverPreviewForm(const TSlideShow &show,
                                                 std::optional<unsigned long> parentWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), show_(show) {
  setWindowTitle("ScreenSaverPreviewForm");
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(164, 132);
  if (parentWindow && *parentWindow) {
    host_ = QWindow::fromWinId(WId(*parentWindow));
    if (host_) {
      winId();  // create the native window so it can be re-parented
      windowHandle()->setParent(host_);
      setGeometry(0, 0, host_->width(), host_->height());
    }
  }
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, [this] { Tick(); });
  Tick();
  Timer1.start();
}

TScreenSaverPreviewForm::~TScreenSaverPreviewForm() {
  Timer1.stop();
  // Our native window must leave the host's before the host's wrapper goes:
  // deleting a window deletes its children, and QWidget would then touch a
  // window that no longer exists.
  if (host_ && windowHandle()) windowHandle()->setParent(nullptr);
  delete host_;
}

void TScreenSaverPreviewForm::Tick() {
  // The host's preview area may change size; follow it.
  if (host_ && (host_->width() != width() || host_->height() != height()))
    setGeometry(0, 0, host_->width(), host_->height());
  if (show_.SlideCount() == 0) {
    frame_ = Bitmap();
  } else {
    if (next_ >= show_.SlideCount()) next_ = 0;
    frame_ = RenderPreviewFrame(show_, next_, width(), height());
    if (++next_ >= show_.SlideCount()) next_ = 0;
  }
  update();
}

void TScreenSaverPreviewForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (frame_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(0, 0, frame_);
}

}  // namespace vistrola
