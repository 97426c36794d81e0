#pragma once
// Rectangle copies, fills and stretches on raw scan lines, for pictures of any
// of our pixel formats. Source and destination should have the same format
// (CopyRect converts when they do not; the others require it); all
// rectangles are clipped to both pictures, so callers may pass rectangles that
// reach outside.
#include <QImage>
#include <QRect>

namespace vistrola {

// Copies srcRect of src to dst with its top-left at dstPos (SRCCOPY).
void CopyRect(QImage &dst, QPoint dstPos, const QImage &src, const QRect &srcRect);
// Copies the same rectangle from src to dst.
inline void CopyRect(QImage &dst, const QImage &src, const QRect &r) { CopyRect(dst, r.topLeft(), src, r); }
// As CopyRect, writing only inside clip (destination coordinates).
void CopyRectClipped(QImage &dst, QPoint dstPos, const QImage &src, const QRect &srcRect, const QRect &clip);
// Fills r with the raw pixel value of the format (see PixelValueOf).
void FillRect(QImage &dst, const QRect &r, uint32_t pixelValue);
// Nearest-neighbour stretch of srcRect into dstRect (the COLORONCOLOR mode):
// each destination pixel takes the source pixel under its centre. Only pixels
// inside clip (when not null) are written.
void StretchRect(QImage &dst, const QRect &dstRect, const QImage &src, const QRect &srcRect,
                 const QRect &clip = QRect());

}  // namespace vistrola
