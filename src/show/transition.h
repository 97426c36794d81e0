#pragma once
// A slide's (or the style sheet's) transition descriptor: which numbered
// transition brings the slide on screen and the options that tune it.
// Running the effect lives with the effects; this is the stored data.
#include <cstdint>

#include "show/transition_table.h"

namespace vistrola {

class ShowStream;

// Feature bit of the versions whose transition record carries the five
// roll/slide/block options at its end.
inline constexpr uint32_t kTransitionExtendedFeature = 0x20;

// Row of the flicker-free transition: every new descriptor starts with it.
uint8_t DefaultTransitionNumber();

class TTransition {
 public:
  uint8_t TransitionNumber = DefaultTransitionNumber();
  int32_t Milliseconds = 3000;
  uint8_t Pass2DistributedTime = 1;
  uint8_t Pass2Reversed = 0;
  uint32_t Pass2SolidColor = 0;
  uint8_t Pass2UseSolidColor = 1;
  uint8_t PassSetting = 0;  // one pass
  uint16_t BlockHeight = 100;
  uint16_t BlockWidth = 100;
  uint8_t Puzzle = 0;
  uint8_t Reversed = 0;
  uint8_t Direction = 0;  // none
  uint8_t ElasticDst = 0;
  uint8_t ElasticSrc = 0;
  int32_t BandWidth = 0;
  uint8_t Dual = 0;
  uint8_t Smoothing = 0;
  uint8_t Unroll = 0;
  uint8_t ThreeD = 1;
  uint8_t SlideOut = 0;

  // Stored fields from the show file; fields the version lacks keep their values.
  void LoadFromStream(ShowStream &in, uint32_t features);

  TTransitionType TransitionType() const;
  static uint8_t TtSlideIndex();
};

}  // namespace vistrola
