#pragma once
// Text laid out the way the classic DrawText call does it: lines broken at
// hard breaks ("\r\n", "\r" or "\n") and, with word breaking, between words
// where the next word would pass the right edge (a word wider than the box
// keeps its own line and is never split). Lines are spaced by the font's
// height; measuring may add the external leading per line.
#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace vistrola {

enum TextAlign { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

struct TextBlock {
  std::vector<QString> lines;
  int lineHeight = 0;  // ascent + descent
  int leading = 0;     // external leading, >= 0
  int ascent = 0;
  // DT_CALCRECT's height: lines x (height, plus the external leading when asked).
  int Height(bool externalLeading) const {
    return int(lines.size()) * (lineHeight + (externalLeading ? leading : 0));
  }
};

// Breaks text for a box `width` pixels wide. singleLine: one line, hard breaks
// dropped. wordBreak off: lines break only at hard breaks.
TextBlock LayOutText(const QFont &font, const QString &text, int width, bool wordBreak, bool singleLine);

// Width of text in font (no wrapping).
int TextWidth(const QFont &font, const QString &text);

// Draws the block's lines into box (left-top origin, aligned within its width),
// clipped to box as the classic call clips; in the painter's pen colour.
void DrawTextBlock(QPainter &painter, const QFont &font, const TextBlock &block, const QRect &box, TextAlign align);

// The glyph outlines of the block placed as DrawTextBlock would draw them.
QPainterPath TextBlockPath(const QFont &font, const TextBlock &block, const QRect &box, TextAlign align);

}  // namespace vistrola
