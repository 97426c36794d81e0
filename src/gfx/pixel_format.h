#pragma once
// The display depths an effect can work in, and conversions between them and
// the 32-bit Bitmap every other subsystem uses. Effects work on pictures whose
// QImage format matches their PixelFormat, so the raw scan lines hold exactly
// the bytes a device of that depth would.
#include <QImage>
#include <cstdint>

#include "gfx/bitmap.h"

namespace vistrola {

enum class PixelFormat : uint8_t { pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int BitsPerPixel(PixelFormat f);
int BytesPerPixel(PixelFormat f);
// 8-bit pictures index the fixed palette below; every other depth is true colour.
inline bool IsPaletteFormat(PixelFormat f) { return f == PixelFormat::pf8bit; }
QImage::Format QtFormat(PixelFormat f);
// Throws std::invalid_argument for a QImage format that is none of ours.
PixelFormat PixelFormatOf(const QImage &img);
const char *PixelFormatName(PixelFormat f);

// The fixed 256-colour palette of the 8-bit display: a 6x6x6 colour cube
// (indices 0..215) followed by 40 greys.
const QList<QRgb> &SystemPalette();
// Index of the palette entry that stands for this colour.
uint8_t PaletteIndex(QRgb c);

// A picture of the given size and format with undefined pixels (palette set).
QImage NewPicture(QSize size, PixelFormat f);
// The raw pixel value of a colour in the format (palette index for 8-bit).
uint32_t PixelValueOf(QRgb c, PixelFormat f);

// Converts to the format: exact for 32 and 24 bits, truncated to 5/6 bits per
// channel for 16 and 15, mapped to the system palette for 8. A picture
// already in the format is returned as is (shared).
QImage ToPixelFormat(const QImage &img, PixelFormat f);
// Any of our formats back to a Bitmap (RGB32).
Bitmap ToBitmap32(const QImage &img);

}  // namespace vistrola
