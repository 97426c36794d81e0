#pragma once
// The classic 8 x 8 hatch brushes, aligned to the bitmap's origin, drawn the way
// a hatched brush paints in transparent background mode: the hatch lines in
// one colour, the gaps left as they were.
#include <QRect>
#include <cstdint>

#include "gfx/bitmap.h"

namespace vistrola {

enum class HatchStyle { Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

// Row y (0..7) of the pattern; bit 7 is column 0.
uint8_t HatchRow(HatchStyle style, int y);

// Paints the hatch lines of `style` in `color` over `rect` (clipped to the bitmap).
void FillHatch(Bitmap &bitmap, const QRect &rect, HatchStyle style, QRgb color);

}  // namespace vistrola
