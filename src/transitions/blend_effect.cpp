#include "transitions/blend_effect.h"

#include "gfx/blend.h"
#include "gfx/blit.h"

namespace vistrola {

PixelFormat TBlendTransition::WorkPixelFormat() const {
  const PixelFormat f = Display().format;
  return f == PixelFormat::pf32bit && !Display().mmx ? PixelFormat::pf24bit : f;
}

void TBlendTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const PixelFormat f = data.WorkFormat;
  const bool sixteen = f == PixelFormat::pf15bit || f == PixelFormat::pf16bit;
  equalShare_ = -1;
  if (data.TrueColor) {
    units = sixteen ? 32 : 255;
    if (sixteen || !Display().mmx)
      equalShare_ = EqualSharePercent(data.DstBmp->constBits(), data.SrcBmp->constBits(),
                                      size_t(data.SrcBmp->sizeInBytes()));
  } else {
    pattern_.Clear();
    units = 64;
  }
  if (data.Bitmap != data.SrcBmp) CopyRect(*data.Bitmap, *data.SrcBmp, data.SrcBmp->rect());
}

void TBlendTransition::Finalize(TTETransitionData &data) {
  spare_ = QImage();
  TTimedTransitionEffect::Finalize(data);
}

// A frame handed on (to a screen, which keeps it for repaints, or to a frame
// callback that holds on to it) shares the work picture's pixels, and the
// next write would first copy all of them: a second pass over the frame for
// nothing when every pixel is rewritten anyway. Such frames go to a spare
// picture instead, and the two take turns.
QImage &TBlendTransition::WholeFrameTarget(QImage &work) {
  if (work.isDetached()) return work;
  if (!spare_.isDetached() || spare_.size() != work.size() || spare_.format() != work.format())
    spare_ = QImage(work.size(), work.format());
  work.swap(spare_);
  return work;
}

void TBlendTransition::RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, position, previous, units, delta);
  const QImage &oldp = *data.SrcBmp, &newp = *data.DstBmp;
  const bool sixteen = data.WorkFormat == PixelFormat::pf15bit || data.WorkFormat == PixelFormat::pf16bit;
  const bool skip = sixteen && equalShare_ > 9;  // pixels equal in both pictures are left as they are
  const bool palette = data.WorkFormat == PixelFormat::pf8bit;
  QImage &work = palette || skip ? *data.Bitmap : WholeFrameTarget(*data.Bitmap);
  const size_t bytes = size_t(work.sizeInBytes());
  switch (data.WorkFormat) {
    case PixelFormat::pf8bit:
      for (int c = previous + 1; c <= position; ++c)
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            if (kDitherOrder[y][x] == c) pattern_.SetBlack(x, y);
      PatternCopy(work, newp, pattern_, data.Area());
      break;
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit: {
      auto *w = reinterpret_cast<uint16_t *>(work.bits());
      auto *o = reinterpret_cast<const uint16_t *>(oldp.constBits());
      auto *n = reinterpret_cast<const uint16_t *>(newp.constBits());
      if (data.WorkFormat == PixelFormat::pf16bit)
        Blend565(w, o, n, bytes / 2, position, skip);
      else
        Blend555(w, o, n, bytes / 2, position, skip);
      break;
    }
    default: BlendBytes(work.bits(), oldp.constBits(), newp.constBits(), bytes, position); break;
  }
  data.MarkDirty(data.Area());
}

}  // namespace vistrola
