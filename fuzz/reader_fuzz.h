#pragma once
// One decoder under the fuzzer: any input either decodes or throws DecodeError.
#include <cstddef>
#include <cstdint>

#include "imaging/decoders.h"

namespace vistrola::imaging {

inline int FuzzReader(Bitmap (*decode)(Bytes), const uint8_t *data, size_t size) {
  try {
    const Bitmap picture = decode(Bytes(data, size));
    // Touch every row: a size that does not match the pixels shows here.
    volatile uint32_t sum = 0;
    for (int y = 0; y < picture.height(); ++y) sum += picture.constScanLine(y)[0];
  } catch (const DecodeError &) {
  }
  return 0;
}

}  // namespace vistrola::imaging
