#pragma once
// The preview inside another program's window: the slides' stored thumbnails,
// one a second, on the slide's background colour. Never composes slides,
// plays sounds or runs transitions.
#include <QTimer>
#include <QWidget>
#include <functional>

#include "gfx/bitmap.h"

namespace vistrola {

class HostWindow;
class TSlideShow;

// One preview frame of the given size for slide index: the thumbnail centred
// (offsets clamped to 0) on white, then the white reachable from the top-left
// corner flooded with the slide's background colour; no thumbnail: the
// background colour alone.
Bitmap RenderPreviewFrame(const TSlideShow &show, int index, int width, int height);

// Replaces the 4-connected area of exactly `from`-coloured pixels around
// (x, y) with `to`. Memory is bounded by the picture size.
void FloodFillSurface(Bitmap &bitmap, int x, int y, QRgb from, QRgb to);

class TScreenSaverPreviewForm : public QWidget {
 public:
  // host: the window the preview draws into (its size, followed); null makes
  // an ordinary window of the design size. onHostGone runs when the host's
  // window goes away. The show and the host are not owned and must outlive
  // the form.
  TScreenSaverPreviewForm(const TSlideShow &show, HostWindow *host,
                          std::function<void()> onHostGone = {});
  ~TScreenSaverPreviewForm() override;

  int NextIndex() const { return next_; }
  // Draws the next slide's frame now (what the timer does every second).
  void Tick();

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

 private:
  const TSlideShow &show_;
  HostWindow *host_ = nullptr;
  QTimer Timer1;
  Bitmap frame_;
  int next_ = 0;
  int shown_ = 0;
};

}  // namespace vistrola
