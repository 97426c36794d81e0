/*
 * Turns a transition descriptor into a configured effect object. The descriptor's transition
 * number picks a row of TransitionTable, and the row's Kind chooses the effect class. The effect
 * then gets its options from the descriptor, the row's style and the caller's EffectInputs. Masked
 * and MakeZoom hold the setup shared by mask-based and zoom effects, and timing and pass settings
 * are applied to whichever effect was built. SetPanViewRect and IsFloatEffect reach type-specific
 * behaviour through the base class.
 */
#include "presentation/effect_factory.h"

#include "show/transition_table.h"
#include "transitions/blend_effect.h"
#include "transitions/fuse_effect.h"
#include "transitions/masked_effects.h"
#include "transitions/moving_effects.h"
#include "transitions/pan_effect.h"
#include "transitions/zoom_effect.h"

namespace vistrola {

namespace {
// Shared setup for mask-based effects: style and sub-style come from the table row and smoothing
// from the descriptor. With reversed false, as for interlaced, the effect's own reversal is left
// untouched.
template <typename T>
std::unique_ptr<T> Masked(const TransitionRow &row, const TTransition &d, bool reversed) {
  auto e = std::make_unique<T>();
  e->SetStyle(row.Style);
  e->SetSubStyle(row.SubStyle);
  e->SmoothingLevel = d.Smoothing;
  if (reversed) e->SetReversed(d.Reversed != 0);
  return e;
}

std::unique_ptr<TZoomTransition> MakeZoom(const ZoomInputs *zoom) {
  auto e = std::make_unique<TZoomTransition>();
  // Without zoom inputs the effect is returned unconfigured.
  if (!zoom) return e;
  e->SetZoomSource(zoom->targetWidth, zoom->left, zoom->top);
  e->SetRegion(&zoom->captionRegion);
  e->SetZoomPicture(&zoom->picture);
  // QRect's right and bottom are inclusive, so adding one gives exclusive edges: a frame at
  // (10,20) of 100x50 has right() 109 and bottom() 69 and passes 110 and 70.
  e->SetZoomRect(zoom->frame.left(), zoom->frame.top(), zoom->frame.right() + 1, zoom->frame.bottom() + 1);
  return e;
}
}  // namespace

std::unique_ptr<TTransitionEffect> CreateEffect(const TTransition &d, const EffectInputs &inputs) {
  // Numbers at or past kTransitionCount fall back to the last row; with 50 rows, number 80 uses
  // row 49.
  const int number = d.TransitionNumber < kTransitionCount ? d.TransitionNumber : kTransitionCount - 1;
  const TransitionRow &row = TransitionTable[size_t(number)];
  const auto direction = TTEEffectDirection(d.Direction);
  std::unique_ptr<TTransitionEffect> effect;
  switch (row.Kind) {
    case TTransitionType::ttBlend:
      effect = std::make_unique<TBlendTransition>();
      break;
    case TTransitionType::ttBlock: {
      auto e = Masked<TBlockTransition>(row, d, true);
      e->BlockHeight = d.BlockHeight;
      e->BlockWidth = d.BlockWidth;
      e->Puzzle = d.Puzzle != 0;
      e->Dual = d.Dual != 0;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttCircle:
      effect = Masked<TCircleTransition>(row, d, true);
      break;
    case TTransitionType::ttDiagonal:
      effect = Masked<TDiagonalTransition>(row, d, true);
      break;
    case TTransitionType::ttRadial:
      effect = Masked<TRadialTransition>(row, d, true);
      break;
    case TTransitionType::ttInterlaced:
      effect = Masked<TInterlacedTransition>(row, d, false);
      break;
    case TTransitionType::ttDrip: {
      auto e = std::make_unique<TDripTransition>();
      e->SetReversed(d.Reversed != 0);
      e->SetDirection(direction);
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttFlickerFree:
      effect = std::make_unique<TFlickerFreeTransition>();
      break;
    case TTransitionType::ttFuse: {
      auto e = std::make_unique<TFuseTransition>();
      e->SetStyle(row.Style);
      e->SetReversed(d.Reversed != 0);
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttPush: {
      auto e = std::make_unique<TPushTransition>();
      e->SetReversed(d.Reversed != 0);
      e->SetDirection(direction);
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttSlide: {
      auto e = std::make_unique<TSlideTransition>();
      e->SetReversed(d.Reversed != 0);
      e->SetDirection(direction);
      e->ElasticSrc = d.ElasticSrc != 0;
      e->ElasticDst = d.ElasticDst != 0;
      e->SlideOut = d.SlideOut != 0;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttWipe: {
      auto e = std::make_unique<TWipeTransition>();
      e->SetReversed(d.Reversed != 0);
      e->SetDirection(direction);
      e->BandWidth = d.BandWidth;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttRoll: {
      auto e = std::make_unique<TRollTransition>();
      e->SetDirection(direction);
      e->Size = d.BandWidth;
      e->Use3D = d.ThreeD != 0;
      e->Unroll = d.Unroll != 0;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttWaterfall: {
      auto e = std::make_unique<TWaterfallTransition>();
      e->SetDirection(direction);
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttPan: {
      // The pan keeps the picture pointer from the inputs, so that bitmap must outlive the effect.
      auto e = std::make_unique<TPanTransition>(inputs.picture);
      e->SetDirection(direction);
      e->Style = row.Style;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttFloat: {
      auto e = std::make_unique<TFloatTransition>();
      e->SetDirection(direction);
      e->Region = inputs.slideRegion;
      e->Style = row.Style;
      effect = std::move(e);
      break;
    }
    case TTransitionType::ttZoom:
      effect = MakeZoom(inputs.zoom);
      break;
  }
  effect->Milliseconds = d.Milliseconds;
  effect->PassSetting = TTEPassSettingType(d.PassSetting);
  // Second-pass options are copied only for multi-pass settings; with teOnePass they keep the
  // effect's defaults.
  if (effect->PassSetting != teOnePass) {
    effect->Pass2Options.DistributedTime = d.Pass2DistributedTime != 0;
    effect->Pass2Options.Reversed = d.Pass2Reversed != 0;
    effect->Pass2Options.SolidColor = d.Pass2SolidColor;
    effect->Pass2Options.UseSolidColor = d.Pass2UseSolidColor != 0;
  }
  return effect;
}

// The dynamic_cast makes this do nothing for any effect that is not a pan, so callers may pass
// every effect; inclusive QRect edges become exclusive by adding one.
void SetPanViewRect(TTransitionEffect &effect, const QRect &view) {
  if (auto *pan = dynamic_cast<TPanTransition *>(&effect))
    pan->SetViewRect(view.left(), view.top(), view.right() + 1, view.bottom() + 1);
}

bool IsFloatEffect(const TTransitionEffect &effect) {
  return dynamic_cast<const TFloatTransition *>(&effect) != nullptr;
}

}  // namespace vistrola
