#pragma once
// The 171 numbered transitions every slide chooses from, and the list of
// numbers that may be picked at random.
#include <array>
#include <cstdint>
#include <vector>

#include "gfx/direction.h"

namespace vistrola {

enum class TTransitionType : uint8_t {
  ttBlend = 0,
  ttBlock,
  ttCircle,
  ttDiagonal,
  ttDrip,
  ttFlickerFree,
  ttFuse,
  ttPush,
  ttRadial,
  ttSlide,
  ttWipe,
  ttInterlaced,
  ttRoll,
  ttWaterfall,
  ttPan,
  ttFloat,
  ttZoom,
};

struct TransitionRow {
  TTransitionType Kind;
  uint8_t Style;
  uint8_t SubStyle;
  uint16_t OptionMask;
};

inline constexpr int kTransitionCount = 171;
inline constexpr uint8_t kRandomTransition = 255;
inline constexpr uint16_t kOptNeverRandom = 0x4000;
inline constexpr uint16_t kOptDirection = 0x0020;
inline constexpr uint16_t kOptBandWidth = 0x0100;

extern const std::array<TransitionRow, kTransitionCount> TransitionTable;

// First row of the given kind, or kTransitionCount when there is none.
int FirstRowOfKind(TTransitionType kind);
// First row with this kind, style and substyle, or -1.
int FindTransitionRow(TTransitionType kind, int style, int subStyle);

// Every row that may be picked at random, ascending.
std::vector<uint8_t> DefaultRandomTransitions();

}  // namespace vistrola
