#pragma once
// The effects' pass settings (and directions). Their numbers are the ones
// show files store, so the model's raw fields convert to them directly.
#include <cstdint>

#include "gfx/direction.h"

namespace vistrola {

enum TTEPassSettingType : uint8_t { teOnePass = 0, teTwoPasses = 1, tePaletteDependent = 2 };

}  // namespace vistrola
