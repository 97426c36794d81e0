/*
 * Reads a transition descriptor from a show stream and maps its number onto the transition table.
 * The default number and the slide row are each looked up once by kind and cached in function
 * statics.
 */
#include "show/transition.h"

#include "show/show_stream.h"

namespace vistrola {

uint8_t DefaultTransitionNumber() {
  // Given the table's run order this is row 55, after one blend, 21 block, 21 circle, 11 diagonal
  // and one drip row.
  static const uint8_t n = uint8_t(FirstRowOfKind(TTransitionType::ttFlickerFree));
  return n;
}

void TTransition::LoadFromStream(ShowStream &in, uint32_t features) {
  in.Read(TransitionNumber);
  in.Read(Milliseconds);
  in.Read(Pass2DistributedTime);
  in.Read(Pass2Reversed);
  in.Read(Pass2SolidColor);
  in.Read(Pass2UseSolidColor);
  in.Read(PassSetting);
  in.Read(BlockHeight);
  in.Read(BlockWidth);
  in.Read(Puzzle);
  in.Read(Reversed);
  in.Read(Direction);
  in.Read(ElasticDst);
  in.Read(ElasticSrc);
  in.Read(BandWidth);
  // A number past the table, other than the random marker, is clamped to the last row (170) so
  // later table lookups stay in range.
  if (TransitionNumber >= kTransitionCount && TransitionNumber != kRandomTransition)
    TransitionNumber = kTransitionCount - 1;
  if (features & kTransitionExtendedFeature) {
    in.Read(Dual);
    in.Read(Smoothing);
    in.Read(Unroll);
    in.Read(ThreeD);
    in.Read(SlideOut);
  }
}

TTransitionType TTransition::TransitionType() const {
  // This also covers the random marker 255, which reads as a blend.
  if (TransitionNumber >= kTransitionCount) return TTransitionType::ttBlend;
  return TransitionTable[TransitionNumber].Kind;
}

uint8_t TTransition::TtSlideIndex() {
  static const uint8_t n = uint8_t(FirstRowOfKind(TTransitionType::ttSlide));
  return n;
}

}  // namespace vistrola
