#pragma once
// Device-independent bitmaps, shared by the bitmap reader (.bmp, .dib, .rle)
// and the icon reader, which stores one in every entry that is not a PNG.
#include <QImage>
#include <cstddef>
#include <optional>

#include "imaging/decoders.h"

namespace vistrola::imaging {

struct DibSource {
  Bytes data;                     // the whole container: a file, or one icon entry
  size_t header = 0;              // where the info header starts
  std::optional<size_t> bits;     // where the pixels start, when a file header says so
  bool icon = false;              // doubled height with an AND mask; a 32-bit entry's 4th byte is alpha
};

// Reads the bitmap; throws DecodeError naming `family` when it cannot.
// The result is ARGB32 when the bitmap carries transparency, RGB32 otherwise.
QImage DecodeDib(const DibSource &source, const char *family);

}  // namespace vistrola::imaging
