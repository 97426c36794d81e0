#pragma once
// Laying out and drawing one caption on a slide canvas: measuring (wrap width,
// widest word, margin, height), placing (the four placements, pulled back
// inside the canvas) and drawing (box, border, outlined transparent text), and
// the opaque area it covers.
//
// Main thread only (fonts and painting).
#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>

#include "gfx/bitmap.h"
#include "gfx/text_layout.h"
#include "show/slide.h"

namespace vistrola {

class Clock;

// The screen's pixels per inch turn a caption's point size into pixels.
struct CaptionEnv {
  const Clock *clock = nullptr;  // null: the system clock
  int dpi = 96;
};

// The caption's font: its pixel height is FontHeight when set, else FontSize
// points at dpi; bounded so that a damaged size cannot ask for enormous glyphs.
QFont CaptionFont(const TSlideCaption &caption, int dpi);
// -MulDiv(points, dpi, 72): the negative height a point size gives.
int32_t FontHeightOf(int32_t points, int dpi);

struct CaptionLayout {
  QString text;  // prepared, fields replaced; empty: nothing to draw
  QFont font;
  TextBlock block;
  int width = 0, height = 0;  // W and H of the text
  int margin = 0;             // B
  QRect textRect;             // (x, y, W, H)
  QRect boxRect() const { return textRect.adjusted(-margin, -margin, margin, margin); }
};

// Measures and places the caption on a canvas of canvasWidth x canvasHeight.
CaptionLayout LayOutCaption(const TSlideCaption &caption, int canvasWidth, int canvasHeight, int slideNumber,
                            const TSlide *slide, const CaptionEnv &env);

// Draws the caption on canvas (whose size is the canvas size used for placing)
// and adds its opaque area to region when given. Returns the rectangle it
// occupies, (0, 0, 0, 0) for empty text. slide: for the file-name fields; may
// be null.
IntRect DrawCaption(const TSlideCaption &caption, Bitmap &canvas, int slideNumber, const TSlide *slide,
                    QRegion *region, const CaptionEnv &env);

// The pixels a filled path covers (aliased), clipped to bounds.
QRegion RegionFromPath(const QPainterPath &path, const QRect &bounds);

// Fills the pixels a classic wide solid pen of `width` covers when it traces
// the closed rectangle outline through (r.left, r.top) and (r.right, r.bottom).
void FramePenRect(Bitmap &canvas, const IntRect &r, int width, QRgb color);

}  // namespace vistrola
