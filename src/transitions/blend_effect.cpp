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

void TBlendTransition::RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, position, previous, units, delta);
  QImage &work = *data.Bitmap;
  const QImage &oldp = *data.SrcBmp, &newp = *data.DstBmp;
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
      const bool skip = equalShare_ > 9;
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
