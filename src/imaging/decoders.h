#pragma once
// The decoder families behind picture loading. Every family has a content test
// (cheap, looks only at the bytes, never throws) and a decoder that returns a
// Bitmap or throws DecodeError with a message for the user.
#include <QSize>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "gfx/bitmap.h"

namespace vistrola::imaging {

using Bytes = std::span<const uint8_t>;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DecoderFamily {
  const char *name;  // short format name used in messages ("Truevision", "TIFF", ...)
  bool (*accepts)(Bytes data);
  Bitmap (*decode)(Bytes data);
};

// The families that take part in the content test, in the order they are asked.
std::span<const DecoderFamily> ContentFamilies();
// First family whose content test accepts the data, or nullptr.
const DecoderFamily *FindContentFamily(Bytes data);

// Readers that take part in no content test; picture loading calls them by extension.
Bitmap DecodeWindowsBitmap(Bytes data);
Bitmap DecodeWindowsMetafile(Bytes data);
Bitmap DecodeWindowsIcon(Bytes data);
Bitmap DecodeJpeg(Bytes data);

// JPEG decoded with the DCT scaling of the decoder: the smallest scale M/8 whose
// result still covers `box` in both directions (full size when none is smaller).
// `full_size`, when given, receives the picture's unscaled size.
Bitmap DecodeJpegScaled(Bytes data, QSize box, QSize *full_size = nullptr);

// Individual families, exposed for tests and fuzzing.
bool IsTruevision(Bytes), IsTiff(Bytes), IsEps(Bytes), IsPcx(Bytes), IsRla(Bytes), IsSgi(Bytes),
    IsPhotoshop(Bytes), IsPortableMap(Bytes), IsAutodesk(Bytes), IsPhotoCd(Bytes), IsGif(Bytes),
    IsDrHalo(Bytes), IsPaintShopPro(Bytes), IsPng(Bytes);
Bitmap DecodeTruevision(Bytes), DecodeTiff(Bytes), DecodeEps(Bytes), DecodePcx(Bytes),
    DecodeRla(Bytes), DecodeSgi(Bytes), DecodePhotoshop(Bytes), DecodePortableMap(Bytes),
    DecodeAutodesk(Bytes), DecodePhotoCd(Bytes), DecodeGif(Bytes), DecodeDrHalo(Bytes),
    DecodePaintShopPro(Bytes), DecodePng(Bytes);

}  // namespace vistrola::imaging
