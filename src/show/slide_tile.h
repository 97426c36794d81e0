#pragma once
// The tile that stands for one slide in the Go To Slide chooser: thumbnail (or
// the slide's background, or a hatch for a spacer), name, number and sound
// marks.
//
// Main thread only.
#include <QPainter>

#include "show/slide.h"

namespace vistrola {

// canvas: its current brush fills the tile, and its brush and pen are as they
// were afterwards. rect: (L, T, R, B) of the tile in canvas coordinates.
// index: the slide's 0-based position.
void DrawSlideTile(QPainter &canvas, const TSlide &slide, int index, const TStyleSheet &sheet, bool selected,
                   const IntRect &rect);

// label shortened with "..." until it fits width in font (at least "...").
QString FitLabel(const QFont &font, const QString &label, int width);

}  // namespace vistrola
