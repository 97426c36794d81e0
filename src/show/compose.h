#pragma once
// Composing a slide into the picture the presentation reveals: background,
// picture in its box, the slide's captions and the show-wide captions, plus
// the region of everything opaque it drew and the rectangle a zoom aims at.
//
// Main thread only.
#include <QIODevice>
#include <QPainter>
#include <QRegion>
#include <QSize>

#include "gfx/bitmap.h"
#include "show/slide.h"

namespace vistrola {

class Clock;
class TSlideShow;

enum ComposeFlag : uint8_t {
  kComposePicture = 1,     // load and draw the picture
  kComposeCaptions = 2,    // the slide's captions
  kComposeBackground = 4,  // the background
};
inline constexpr uint8_t kComposeAll = 7;

// The pan layout can widen the target; never beyond this many pixels.
inline constexpr int64_t kMaxComposePixels = int64_t(1) << 27;

// Scales the slide's geometry from the show's screen size to target's size
// (positions, boxes, zoom settings, block sizes, visible captions' fonts and
// boxes). Factors of 1 when the screen size is unknown.
void ScaleToTarget(TSlide &slide, QSize target);

// Draws the slide into target (which may be widened for a pan). region: when
// given, every opaque area drawn is added to it. pictureStream: the picture
// file's bytes, used instead of opening the slide's FileName; may be null.
// show: the slide's show (style sheet captions, screen size); may be null.
// clock: "now" for date fields; null means the system clock. drawnPicture:
// when given and the picture is drawn, receives it as drawn in its box (what a
// zoom into this slide flies).
// referenceSize is accepted for callers that pass it; drawing does not scale
// by it. Throws when a background texture exists but is not a bitmap file.
void Compose(TSlide &slide, IntPoint referenceSize, Bitmap &target, uint8_t flags, QRegion *region,
             QIODevice *pictureStream, TSlideShow *show, const Clock *clock = nullptr,
             Bitmap *drawnPicture = nullptr);

// Draws a background over (0, 0, width, height) of canvas. Throws when a
// texture exists but is not a bitmap file.
void DrawBackground(const TBackground &background, Bitmap &canvas, int width, int height);
void DrawBackground(const TBackground &background, QPainter &canvas, int width, int height);

}  // namespace vistrola
