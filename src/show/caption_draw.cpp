/*
 * Lays out and draws a slide caption onto a bitmap. LayOutCaption expands the text, builds the
 * font, and picks a box width no narrower than the widest word. It then places the box by Top/Left
 * or by the placement codes. DrawCaption uses that layout to fill the box, draw the text, and
 * either frame the box or haloes transparent glyphs. It also adds what was painted opaquely to the
 * caller's region. FontHeightOf and CaptionFont turn point sizes into clamped pixel sizes.
 */
#include "show/caption_draw.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/colors.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "show/caption_text.h"

namespace vistrola {
namespace {

// Larger than any screen; a stored size beyond it is damage, not intent.
constexpr int kMaxFontPixels = 2048;

// Right and bottom become exclusive: a 10-wide rect at x 5 gives Left 5, Right 15.
IntRect ToIntRect(const QRect &r) { return IntRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Clips to the canvas and writes 32-bit pixels directly, so the canvas must be in kBitmapFormat;
// an edge that clips to nothing fills no pixels.
void FillClipped(Bitmap &canvas, int l, int t, int r, int b, QRgb color) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, canvas.width());
  b = std::min(b, canvas.height());
  for (int y = t; y < b; ++y) {
    auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
    std::fill(line + l, line + std::max(l, r), color);
  }
}

}  // namespace

// A non-positive dpi falls back to 96; e.g. 10 points at 96 dpi: 960, then (960 + 36) / 72 = 13,
// returned as -13 and clamped to ±8192.
int32_t FontHeightOf(int32_t points, int dpi) {
  const int64_t p = int64_t(points) * (dpi > 0 ? dpi : 96);
  // MulDiv rounds half away from zero.
  const int64_t q = p >= 0 ? (p + 36) / 72 : -((-p + 36) / 72);
  return int32_t(std::clamp<int64_t>(-q, -int64_t(kMaxFontPixels) * 4, int64_t(kMaxFontPixels) * 4));
}

QFont CaptionFont(const TSlideCaption &c, int dpi) {
  QFont font(QString::fromStdString(AnsiToUtf8(c.FontName)));
  // A scaled FontHeight wins over FontSize; only its magnitude counts, capped at kMaxFontPixels
  // and raised to at least 1.
  int32_t h = c.FontHeight != 0 ? c.FontHeight : FontHeightOf(c.FontSize, dpi);
  int px = int(std::min<int64_t>(std::llabs(int64_t(h)), kMaxFontPixels));
  font.setPixelSize(std::max(px, 1));
  font.setBold(c.FontStyle & fsBold);
  font.setItalic(c.FontStyle & fsItalic);
  font.setUnderline(c.FontStyle & fsUnderline);
  font.setStrikeOut(c.FontStyle & fsStrikeOut);
  return font;
}

CaptionLayout LayOutCaption(const TSlideCaption &c, int cw, int ch, int number, const TSlide *slide,
                            const CaptionEnv &env) {
  CaptionLayout L;
  const Clock &clock = env.clock ? *env.clock : DefaultClock();
  L.text = QString::fromStdString(AnsiToUtf8(CaptionDisplayText(c.Lines, number, slide, clock)));
  // Text that expands to nothing leaves every other field unset; callers treat an empty text as
  // nothing to draw.
  if (L.text.isEmpty()) return L;
  L.font = CaptionFont(c, env.dpi);
  const bool single = c.SingleLine;

  QString flat = L.text;
  flat.remove(u'\r');
  flat.remove(u'\n');
  const int textWidth = TextWidth(L.font, flat);
  int W = textWidth;
  // The stored Width applies only to a multi-line caption wider than it by at least a W; e.g.
  // Width 200, text 205, W 12 keeps 205.
  if (textWidth >= c.Width && !single && textWidth - c.Width >= TextWidth(L.font, QStringLiteral("W"))) W = c.Width;
  // No word is ever broken: the box grows to the widest word; a single-line
  // caption measures everything up to each break, so its whole text counts.
  if (single) {
    W = std::max(W, textWidth);
  } else {
    // A trailing space closes the last word; a space or carriage return ends each word, and
    // newlines are dropped before measuring.
    const QString t = L.text + u' ';
    qsizetype start = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (t[i] != u' ' && t[i] != u'\r') continue;
      QString gathered = t.mid(start, i - start);
      gathered.remove(u'\n');
      W = std::max(W, TextWidth(L.font, gathered));
      start = i + 1;
    }
  }
  L.width = W;
  // A border adds half its width plus 2 as margin: width 6 gives 5; widths below 1 give none.
  L.margin = c.CaptionBorderWidth < 1 ? 0 : c.CaptionBorderWidth / 2 + 2;
  L.block = LayOutText(L.font, L.text, W, true, single);
  L.height = L.block.Height(true);

  const int B = L.margin, H = L.height;
  // Top/Left shift inside the margin and are pulled back to keep the box on the canvas,
  // single-line captions only vertically; placement codes 1 to 3 then override.
  int y = c.Top + B, x = c.Left + B;
  if (y + H > ch) y = ch - H + B;
  if (!single && x + W > cw) x = cw - W + B;
  switch (c.HorzPlacement) {
    case 1: x = (cw - W) / 2; break;
    case 2: x = 2; break;
    case 3: x = cw - W - 2; break;
    default: break;
  }
  switch (c.VertPlacement) {
    case 1: y = (ch - H) / 2; break;
    case 2: y = 2; break;
    case 3: y = ch - H - 2; break;
    default: break;
  }
  L.textRect = QRect(x, y, W, H);
  return L;
}

// Rasterises the path unantialiased into a mask one pixel wider per side, clipped to bounds, and
// turns each run of set pixels into a one-row rectangle; an empty area gives an empty region, an
// unallocatable mask the whole area.
QRegion RegionFromPath(const QPainterPath &path, const QRect &bounds) {
  const QRect area = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(bounds);
  if (area.isEmpty()) return QRegion();
  QImage mask(area.size(), QImage::Format_Grayscale8);
  if (mask.isNull()) return QRegion(area);  // cannot rasterise: claim the whole box
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-area.topLeft());
    p.fillPath(path, Qt::white);
  }
  std::vector<QRect> rects;
  for (int y = 0; y < mask.height(); ++y) {
    const uchar *line = mask.constScanLine(y);
    for (int x = 0; x < mask.width();) {
      if (!line[x]) {
        ++x;
        continue;
      }
      int e = x;
      while (e < mask.width() && line[e]) ++e;
      rects.emplace_back(area.left() + x, area.top() + y, e - x, 1);
      x = e;
    }
  }
  QRegion r;
  r.setRects(rects.data(), int(rects.size()));
  return r;
}

// e.g. width 3 and Left 10: the left edge fills columns 9 to 11.
void FramePenRect(Bitmap &canvas, const IntRect &r, int width, QRgb color) {
  if (width < 1) return;
  // A wide pen centred on the line x = X covers X - w/2 .. X + (w - 1)/2.
  const int lo = width / 2, hi = (width - 1) / 2;
  const int L = r.Left - lo, T = r.Top - lo, R = r.Right + hi + 1, B = r.Bottom + hi + 1;
  FillClipped(canvas, L, T, R, r.Top + hi + 1, color);     // top
  FillClipped(canvas, L, r.Bottom - lo, R, B, color);      // bottom
  FillClipped(canvas, L, T, r.Left + hi + 1, B, color);    // left
  FillClipped(canvas, r.Right - lo, T, R, B, color);       // right
}

IntRect DrawCaption(const TSlideCaption &c, Bitmap &canvas, int number, const TSlide *slide, QRegion *region,
                    const CaptionEnv &env) {
  // A null canvas or empty text draws nothing and returns an empty rectangle.
  if (canvas.isNull()) return IntRect{};
  const CaptionLayout L = LayOutCaption(c, canvas.width(), canvas.height(), number, slide, env);
  if (L.text.isEmpty()) return IntRect{};
  // Conversion happens only once there is text to draw; the painter and FillClipped then work on
  // kBitmapFormat pixels.
  if (canvas.format() != kBitmapFormat) canvas = ToBitmap(canvas);
  const QRect box = L.boxRect();
  const QRgb textColor = ResolveColor(c.FontColor);
  const TextAlign align = c.Alignment == 1 ? kAlignCenter : c.Alignment == 2 ? kAlignRight : kAlignLeft;
  IntRect result = ToIntRect(L.textRect);

  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!c.Transparent) p.fillRect(box, QColor::fromRgb(ResolveColor(c.BackColor)));
  // Transparent captions paint no box: with a border the glyphs get a black halo whatever
  // CaptionBorderColor holds, and nothing is added to region; without one the glyph shapes go into
  // region.
  if (c.Transparent) {
    const QPainterPath path = TextBlockPath(L.font, L.block, L.textRect, align);
    if (c.CaptionBorderWidth > 0) {
      // Widening the path by the pen and then stroking the widened outline with
      // the same pen blackens everything within one pen width of the glyph
      // edges: a stroke twice the pen's width.
      QPainterPathStroker stroker;
      stroker.setWidth(2.0 * c.CaptionBorderWidth);
      stroker.setJoinStyle(Qt::RoundJoin);
      stroker.setCapStyle(Qt::RoundCap);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(stroker.createStroke(path), Qt::black);
      p.setRenderHint(QPainter::Antialiasing, false);
    } else if (region) {
      *region += RegionFromPath(path, canvas.rect());
    }
  }
  // The text is drawn last, over the box or the halo.
  p.setPen(QColor::fromRgb(textColor));
  DrawTextBlock(p, L.font, L.block, L.textRect, align);
  p.end();

  // Only an opaque caption gets a rectangular frame, around the box with its margin, and the
  // returned rectangle grows from the text rectangle to that box.
  if (!c.Transparent && c.CaptionBorderWidth > 0) {
    result = ToIntRect(box);
    FramePenRect(canvas, result, c.CaptionBorderWidth, 0xff000000u | ResolveColor(c.CaptionBorderColor));
  }
  if (!c.Transparent && region) *region += result.ToQRect();
  return result;
}

}  // namespace vistrola
