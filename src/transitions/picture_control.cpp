/*
 * An off-screen control keeps its own picture plus a copy that stands for the screen. Its surfaces
 * write presented frames into that copy and hand out queued input, and Invalidate restores parts
 * of the copy from the picture.
 */
#include "transitions/picture_control.h"

#include "gfx/blit.h"
#include "gfx/pixel_format.h"

namespace vistrola {

class TOffscreenPictureControl::Surface final : public TRenderSurface {
 public:
  Surface(TOffscreenPictureControl *owner, const QRect &r) : owner_(owner), rect_(r) {}
  void Show() override { shown_ = true; }
  void Hide() override { shown_ = false; }
  // A hidden surface drops frames without counting them. A shown one converts the part to 32-bit
  // and places it at the surface rectangle's offset.
  void Present(const QImage &frame, const QRect &area) override {
    if (!shown_) return;
    Bitmap part = ToBitmap32(frame.copy(area));
    CopyRect(owner_->screen_, rect_.topLeft() + area.topLeft(), part, part.rect());
    ++owner_->presents_;
  }
  // std::exchange clears the flag, so each queued event is reported once.
  bool TakePendingClick() override { return std::exchange(owner_->pendingClick_, false); }
  bool TakePendingEscape() override { return std::exchange(owner_->pendingEscape_, false); }

 private:
  TOffscreenPictureControl *owner_;
  QRect rect_;
  bool shown_ = false;
};

TOffscreenPictureControl::TOffscreenPictureControl(const Bitmap &picture)
    : picture_(ToBitmap(picture)), screen_(picture_.copy()) {}

std::unique_ptr<TRenderSurface> TOffscreenPictureControl::CreateRenderSurface(const QRect &r) {
  return std::make_unique<Surface>(this, r);
}

void TOffscreenPictureControl::Invalidate(const QRect &r) { CopyRect(screen_, picture_, r); }

}  // namespace vistrola
