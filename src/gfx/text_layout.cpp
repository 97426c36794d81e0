/*
 * Breaks text into lines and draws or outlines them. LayOutText splits at hard breaks through
 * Paragraphs and, with word breaking on, fills each paragraph greedily through Wrap. DrawTextBlock
 * and TextBlockPath then place the same lines one lineHeight apart, with each baseline ascent
 * below the line's top and LineX doing the alignment, so drawn text and outline coincide.
 */
#include "gfx/text_layout.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace vistrola {
namespace {

// "\r\n" counts as one break, and every break ends a paragraph: "a\r\nb\n" gives {"a", "b", ""},
// and empty text gives one empty paragraph.
std::vector<QString> Paragraphs(const QString &text) {
  std::vector<QString> out;
  QString cur;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      out.push_back(cur);
      cur.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Greedy filling; widths are summed piece by piece so a long paragraph costs
// linear time (kerning across a space is not worth a re-measure).
void Wrap(const QFontMetrics &fm, const QString &para, int width, std::vector<QString> &out) {
  QString line;
  int lineWidth = 0;
  qsizetype i = 0;
  const qsizetype n = para.size();
  bool any = false;
  while (i < n) {
    // One token: the spaces before a word, then the word.
    qsizetype s = i;
    while (i < n && para[i] == u' ') ++i;
    qsizetype w = i;
    while (i < n && para[i] != u' ') ++i;
    const QString spaces = para.mid(s, w - s), word = para.mid(w, i - w);
    // The first token is kept whatever its width, leading spaces included, so a word wider than
    // the box gets a line of its own.
    if (!any) {
      line = spaces + word;
      lineWidth = fm.horizontalAdvance(line);
      any = true;
      continue;
    }
    int grown = lineWidth + fm.horizontalAdvance(spaces + word);
    // Near the edge the sum may be off by rounding: decide on the real width.
    if (grown > width) grown = fm.horizontalAdvance(line + spaces + word);
    // A token with no word (trailing spaces) is always appended and never starts a new line.
    if (!word.isEmpty() && grown > width) {
      out.push_back(line);
      line = word;  // the break swallows the spaces
      lineWidth = fm.horizontalAdvance(word);
    } else {
      line += spaces + word;
      lineWidth = grown;
    }
  }
  out.push_back(line);
}

int LineX(const QFontMetrics &fm, const QString &line, const QRect &box, TextAlign align) {
  if (align == kAlignLeft) return box.left();
  const int w = fm.horizontalAdvance(line);
  const int boxWidth = box.width();
  // When centred or right-aligned, a line wider than the box gets an offset left of box.left();
  // DrawTextBlock's clip then cuts it.
  return align == kAlignCenter ? box.left() + (boxWidth - w) / 2 : box.left() + boxWidth - w;
}

}  // namespace

int TextWidth(const QFont &font, const QString &text) { return QFontMetrics(font).horizontalAdvance(text); }

TextBlock LayOutText(const QFont &font, const QString &text, int width, bool wordBreak, bool singleLine) {
  const QFontMetrics fm(font);
  TextBlock b;
  b.lineHeight = fm.ascent() + fm.descent();
  b.ascent = fm.ascent();
  b.leading = std::max(0, fm.leading());
  if (singleLine) {
    QString one;
    for (QChar c : text)
      if (c != u'\r' && c != u'\n') one += c;
    b.lines.push_back(one);
    return b;
  }
  for (const QString &p : Paragraphs(text)) {
    if (wordBreak)
      Wrap(fm, p, width, b.lines);
    else
      b.lines.push_back(p);
  }
  return b;
}

void DrawTextBlock(QPainter &painter, const QFont &font, const TextBlock &block, const QRect &box, TextAlign align) {
  const QFontMetrics fm(font);
  painter.save();
  painter.setFont(font);
  // IntersectClip keeps any clip the painter already had; the save/restore pair undoes both the
  // clip and the font.
  painter.setClipRect(box, Qt::IntersectClip);
  int y = box.top();
  for (const QString &line : block.lines) {
    painter.drawText(QPoint(LineX(fm, line, box, align), y + block.ascent), line);
    y += block.lineHeight;
  }
  painter.restore();
}

QPainterPath TextBlockPath(const QFont &font, const TextBlock &block, const QRect &box, TextAlign align) {
  const QFontMetrics fm(font);
  QPainterPath path;
  int y = box.top();
  for (const QString &line : block.lines) {
    path.addText(QPointF(LineX(fm, line, box, align), y + block.ascent), font, line);
    y += block.lineHeight;
  }
  return path;
}

}  // namespace vistrola
