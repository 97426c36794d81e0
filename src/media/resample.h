#pragma once
// Hermite resampling (a cubic of radius 1) of a slide picture to its box.
//
// Separable: each output row is the weighted sum of a few source rows, then of
// a few pixels of that sum. When shrinking, the filter is stretched by the
// ratio, so every source pixel contributes. Weights are fixed point and the
// loops run over whole rows, which the compiler turns into SIMD; large
// pictures are split by output rows over several threads.
#include "gfx/bitmap.h"
#include "gfx/simd_level.h"

namespace vistrola {

// The filter: (2|t| - 3) t^2 + 1 for |t| < 1, else 0.
double HermiteWeight(double t);

// `src` resampled to width x height. A picture already at that size is
// returned as it is (shared, not copied); a null source or a size below 1 gives
// a null bitmap. threads: 0 picks by picture size and the machine; 1 stays on
// the calling thread. Throws std::bad_alloc when the result cannot be made.
Bitmap ResampleHermite(const Bitmap &src, int width, int height, int threads = 0);
// The same with the row loops' build named (the one above runs the best).
Bitmap ResampleHermite(const Bitmap &src, int width, int height, int threads, SimdLevel simd);

}  // namespace vistrola
