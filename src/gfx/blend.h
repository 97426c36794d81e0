#pragma once
// The cross-fade arithmetic. Every routine here has a fast form (plain loops
// the compiler vectorises, built for each SimdLevel; the overloads without a
// level run the best build) and a slow, obvious reference form that the tests
// hold every build of the fast one to.
#include <cstddef>
#include <cstdint>

#include "gfx/simd_level.h"

namespace vistrola {

// Per byte: work = old + floor((new - old) * level / 256), level 0..256.
// Used for 24- and 32-bit pixel data (all four bytes of a 32-bit pixel).
// work may be the same buffer as old or new.
void BlendBytes(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level);
void BlendBytes(SimdLevel simd, uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level);
void BlendBytesReference(uint8_t *work, const uint8_t *oldp, const uint8_t *newp, size_t n, int level);

// 15- and 16-bit pixels, per colour channel: c = old + floor((new - old) * level * 8 / 256),
// level 0..32. With skipEqual, pixels equal in both pictures are not written
// (work then already holds them).
void Blend565(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level, bool skipEqual);
void Blend555(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level, bool skipEqual);
void Blend565(SimdLevel simd, uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
              bool skipEqual);
void Blend555(SimdLevel simd, uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
              bool skipEqual);
void Blend16Reference(uint16_t *work, const uint16_t *oldp, const uint16_t *newp, size_t n, int level,
                      bool is565);

// Share in percent of the 32-bit words that are equal in both blocks (the
// block length rounded down to whole words); 0 when there is no whole word.
int EqualSharePercent(const uint8_t *a, const uint8_t *b, size_t bytes);

}  // namespace vistrola
