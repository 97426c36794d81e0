/*
 * Reports which builds of the pixel loops this processor can run. The AVX2 answer is asked of the
 * processor once and then cached, and a build without an AVX2 variant offers only the baseline.
 */
#include "gfx/simd_level.h"

namespace vistrola {

bool SimdLevelAvailable(SimdLevel level) {
  if (level == SimdLevel::kBaseline) return true;
#if VISTROLA_HAVE_AVX2_BUILD
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

SimdLevel BestSimdLevel() {
  return SimdLevelAvailable(SimdLevel::kAvx2) ? SimdLevel::kAvx2 : SimdLevel::kBaseline;
}

std::vector<SimdLevel> AvailableSimdLevels() {
  std::vector<SimdLevel> out{SimdLevel::kBaseline};
  if (SimdLevelAvailable(SimdLevel::kAvx2)) out.push_back(SimdLevel::kAvx2);
  return out;
}

const char *SimdLevelName(SimdLevel level) { return level == SimdLevel::kAvx2 ? "avx2" : "baseline"; }

}  // namespace vistrola
