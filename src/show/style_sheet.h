#pragma once
// The show-wide defaults slides may take (by their Style_Sheet_Options) and
// the three captions drawn on every slide.
#include <cstdint>
#include <vector>

#include "show/background.h"
#include "show/caption.h"
#include "show/transition.h"

namespace vistrola {

class ShowStream;
struct ShowReadContext;

enum TSlideDurationType : uint8_t {
  sdEnterPressed = 0,
  sdTimeElapsed,
  sdForeSoundEnded,
  sdBackSoundEnded,
  sdForeSoundSync,
  sdBackSoundSync,
};

// A screen-saver run never waits for a key: such a slide stays this long.
inline constexpr int kKeyWaitMs = 5000;

class TStyleSheet {
 public:
  explicit TStyleSheet(int screenWidth);
  TStyleSheet(const TStyleSheet &) = delete;
  TStyleSheet &operator=(const TStyleSheet &) = delete;

  TBackground Background;
  TSlideCaption DefaultCaption;
  TSlideCaption ShowCaption1, ShowCaption2, ShowCaption3;
  TTransition Transition;
  uint8_t DefaultDuration = sdTimeElapsed;
  int32_t DefaultAdditionalTime = 5000;
  std::vector<uint8_t> RandomTransitions = DefaultRandomTransitions();
  uint8_t DefaultBorderWidth = 0;
  uint32_t DefaultBorderColor = 0;

  void Read(ShowStream &in, const ShowReadContext &ctx);
};

}  // namespace vistrola
