/*
 * Pattern effects run in two phases. Initialize picks the style and substyle, lets the subclass
 * fill a reveal map, starts the player on that map and copies the old picture into the work
 * bitmap. Each RenderStep then lets the player update that bitmap for the span from the previous
 * position to the current one. The bitmap-mask effect follows the same path, with its map built
 * from the caller's grey picture.
 */
#include "transitions/masked_effects.h"

#include "gfx/blit.h"

namespace vistrola {

void TMaskedTransition::SetStyle(int style) {
  // Setting the current style again returns early and keeps the substyle; only a real change
  // resets it.
  if (style == style_ || style < 0 || style > StyleCount()) return;
  style_ = style;
  subStyle_ = style == 0 ? 0 : 1;
}

void TMaskedTransition::SetSubStyle(int sub) {
  if (sub == subStyle_ || sub < 0 || sub > SubStyleCount(style_)) return;
  subStyle_ = sub;
}

int TMaskedTransition::SubStyleCount(int style) const {
  if (style == 0) return 0;
  if (style > StyleCount()) return 1;
  return ListedSubStyleCount(style);
}

int TMaskedTransition::StyleInUse() {
  // A class that lists no styles (StyleCount() is 0) always runs style 0 and draws no random
  // style.
  if (StyleCount() == 0) return 0;
  if (style_ != 0) return style_;
  if (randomStyle_ == 0) randomStyle_ = std::uniform_int_distribution<int>(1, StyleCount())(Random());
  return randomStyle_;
}

int TMaskedTransition::SubStyleInUse() {
  const int style = StyleInUse();
  int sub = subStyle_;
  if (style_ == 0 || sub == 0) {
    // Drawn once for the style in use and kept.
    const int count = std::max(1, SubStyleCount(style));
    // The kept value is redrawn when it exceeds the count, e.g. 12 kept from a 16-substyle style
    // when the style now in use lists 8. max(1, …) keeps the range non-empty for a style with no
    // listed substyles.
    if (randomSub_ == 0 || randomSub_ > count) randomSub_ = std::uniform_int_distribution<int>(1, count)(Random());
    sub = randomSub_;
  }
  // Reversal is applied after the pick, so the kept random substyle itself stays unreversed.
  if (EffectiveReversed()) sub = ReversedSubStyle(style, sub);
  return sub;
}

bool TMaskedTransition::Smoothing() const {
  return SmoothingLevel > 0 && Display().mmx && !Display().IsPalette();
}

PixelFormat TMaskedTransition::WorkPixelFormat() const {
  return Smoothing() ? PixelFormat::pf32bit : Display().format;
}

void TMaskedTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const int style = StyleInUse();
  const int sub = SubStyleInUse();
  // The map must be filled before Start takes its address. units is read from the player
  // afterwards, replacing what the base Initialize set.
  BuildPattern(map_, style, sub, data.Width, data.Height);
  player_.Start(&map_, FadeUnits());
  units = player_.Units();
  CopyRect(*data.Bitmap, *data.SrcBmp, data.SrcBmp->rect());
}

void TMaskedTransition::RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, position, previous, units, delta);
  // The player writes into the work bitmap from the old and new pictures for the span
  // previous..position and returns the rectangle it touched.
  QRect dirty = player_.Advance(previous, position, *data.Bitmap, *data.SrcBmp, *data.DstBmp);
  data.MarkDirty(dirty);
}

// ---------------------------------------------------------------------------

void TBmpMaskTransition::SetMask(const QImage &mask) {
  if (mask.isNull()) throw TransitionError("Transition mask is empty");
  if (mask.depth() != 8) throw TransitionError("Transition mask should have 8 bits per pixel");
  mask_ = mask;
}

bool TBmpMaskTransition::Smoothing() const { return SmoothingLevel > 0 && Display().mmx && !Display().IsPalette(); }

PixelFormat TBmpMaskTransition::WorkPixelFormat() const {
  return Smoothing() ? PixelFormat::pf32bit : Display().format;
}

void TBmpMaskTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  // Checked again because SetMask may never have been called.
  if (mask_.isNull()) throw TransitionError("Transition mask is empty");
  // Grey level of each mask pixel, whatever its palette.
  uint8_t level[256];
  // Indexed masks map each palette index to its grey value, and indices past the palette to 0.
  // Other 8-bit formats use the byte itself as the level.
  for (int i = 0; i < 256; ++i)
    level[i] = mask_.format() == QImage::Format_Indexed8
                   ? uint8_t(i < mask_.colorCount() ? qGray(mask_.color(i)) : 0)
                   : uint8_t(i);
  const int mw = mask_.width(), mh = mask_.height(), w = data.Width, h = data.Height;
  const bool rev = EffectiveReversed();
  map_.Build(w, h, 256, [&](int x, int y) {
    // This is a nearest-neighbour stretch, computed in 64 bits so the products cannot overflow.
    // E.g. a mask 100 wide over an area 400 wide: x = 399 reads column 399*100/400 = 99.
    int v = level[mask_.constScanLine(int(int64_t(y) * mh / h))[int64_t(x) * mw / w]];
    return rev ? 255 - v : v;
  });
  player_.Start(&map_, Smoothing() ? SmoothingFadeUnits(SmoothingLevel) : 1);
  units = player_.Units();
  CopyRect(*data.Bitmap, *data.SrcBmp, data.SrcBmp->rect());
}

void TBmpMaskTransition::RenderStep(TTETransitionData &data, int position, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, position, previous, units, delta);
  data.MarkDirty(player_.Advance(previous, position, *data.Bitmap, *data.SrcBmp, *data.DstBmp));
}

}  // namespace vistrola
