#include "platform/twips.h"

#include <limits>

namespace vistrola {

namespace {
constexpr int64_t kTwipsPerInch = 1440;

// n * num / den rounded to nearest (halves away from zero), saturated to the
// 32-bit range so extreme stored values cannot wrap.
int32_t ScaleRound(int64_t n, int64_t num, int64_t den) {
  int64_t p = n * num;
  int64_t q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
  if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}
}  // namespace

TwipsMapping::TwipsMapping(int dpi) : dpi_(dpi > 0 ? dpi : 96) {}

IntPoint TwipsMapping::LPtoDP(int32_t x, int32_t y) const {
  return {ScaleRound(x, dpi_, kTwipsPerInch), ScaleRound(-int64_t(y), dpi_, kTwipsPerInch)};
}

IntPoint TwipsMapping::DPtoLP(int32_t x, int32_t y) const {
  return {ScaleRound(x, kTwipsPerInch, dpi_), ScaleRound(-int64_t(y), kTwipsPerInch, dpi_)};
}

}  // namespace vistrola
