#pragma once
// Directions of movement across a picture (effects, the pan layout). The
// numbers are the ones show files store.
#include <cstdint>

namespace vistrola {

// Effect directions, in stored order.
enum TTEEffectDirection : uint8_t {
  tedNone = 0,
  tedRight,
  tedLeft,
  tedDown,
  tedUp,
  tedDownRight,
  tedDownLeft,
  tedUpRight,
  tedUpLeft,
  tedIn,
  tedOut,
};

}  // namespace vistrola
