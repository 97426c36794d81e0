#pragma once
// The pixel loops are compiled twice: for AVX2 and for the baseline x86-64
// instruction set. Callers get the best build the processor runs; tests and
// benchmarks may name a build, so that both are held to the reference forms.
#include <vector>

namespace vistrola {

enum class SimdLevel { kBaseline, kAvx2 };

// AVX2 when the processor (and this build of the program) has it.
SimdLevel BestSimdLevel();
bool SimdLevelAvailable(SimdLevel level);
// Every build this processor can run, baseline first.
std::vector<SimdLevel> AvailableSimdLevels();
const char *SimdLevelName(SimdLevel level);

}  // namespace vistrola

// VISTROLA_AVX2 marks the AVX2 build of a loop; VISTROLA_INLINE_BODY a loop
// body that both builds inline, so that each is vectorised for its own set.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VISTROLA_HAVE_AVX2_BUILD 1
#define VISTROLA_AVX2 __attribute__((target("avx2")))
#else
#define VISTROLA_HAVE_AVX2_BUILD 0
#define VISTROLA_AVX2
#endif
#define VISTROLA_INLINE_BODY inline __attribute__((always_inline))
