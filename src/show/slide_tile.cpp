/*
 * Draws a slide's chooser tile: a raised frame, then the thumbnail, the styled background or a
 * spacer hatch centred at the top. Below that come the file name, shortened by FitLabel and
 * centred, and then the 1-based number with sound marks. Each clip and font change sits inside
 * save and restore pairs, so the caller's painter state comes back unchanged.
 */
#include "show/slide_tile.h"

#include <QFontMetrics>

#include "gfx/colors.h"
#include "gfx/hatch.h"
#include "platform/paths.h"
#include "show/compose.h"
#include "show/slide_show.h"

namespace vistrola {
namespace {

// Values with the top bit set are resolved through ResolveColor instead of being used as RGB.
constexpr uint32_t kBtnShadow = 0x80000000u | 16, kBtnHighlight = 0x80000000u | 20, k3dLight = 0x80000000u | 22;

QFont PointFont(const char *family, int points) {
  QFont f(QString::fromLatin1(family));
  // Points at 96 pixels per inch, rounded: 8 points gives (768 + 36) / 72 = 11 pixels.
  f.setPixelSize((points * 96 + 36) / 72);
  return f;
}

// A QRect built from two points includes both ends, so each line is one pixel thick and runs from
// x0 to x1 inclusive.
void HLine(QPainter &p, int x0, int x1, int y, QRgb c) { p.fillRect(QRect(QPoint(x0, y), QPoint(x1, y)), QColor::fromRgb(c)); }
void VLine(QPainter &p, int x, int y0, int y1, QRgb c) { p.fillRect(QRect(QPoint(x, y0), QPoint(x, y1)), QColor::fromRgb(c)); }

// Lines one pixel outside (l, t, r, b): left and top in one colour, right and
// bottom in another.
void Edges(QPainter &p, const IntRect &r, QRgb lightTopLeft, QRgb bottomRight) {
  // For r = (10, 10, 20, 20) the top line lies at y 9 from x 9 to 20 and the right line at x 20,
  // so Right and Bottom are taken as the first pixel outside.
  HLine(p, r.Left - 1, r.Right, r.Top - 1, lightTopLeft);
  VLine(p, r.Left - 1, r.Top - 1, r.Bottom, lightTopLeft);
  HLine(p, r.Left - 1, r.Right, r.Bottom, bottomRight);
  VLine(p, r.Right, r.Top - 1, r.Bottom, bottomRight);
}

}  // namespace

QString FitLabel(const QFont &font, const QString &label, int width) {
  const QFontMetrics fm(font);
  if (fm.horizontalAdvance(label) <= width) return label;
  QString s = label + QStringLiteral("...");
  qsizetype keep = label.size();
  // One character is dropped per try; at keep 0 the loop stops with "..." even if that is still
  // too wide.
  while (keep > 0 && fm.horizontalAdvance(s) > width) {
    --keep;
    s = label.left(keep) + QStringLiteral("...");
  }
  return s;
}

void DrawSlideTile(QPainter &canvas, const TSlide &slide, int index, const TStyleSheet &sheet, bool selected,
                   const IntRect &rc) {
  // A slide outside any show uses 60, the show default.
  const int S = slide.Show ? slide.Show->ThumbnailSize : 60;
  Bitmap thumb;
  int tw = S, th = S;
  if (slide.ThumbnailIndex >= 0) {
    slide.GetThumbnail(thumb);
    if (!thumb.isNull()) tw = thumb.width(), th = thumb.height();
  }
  // The picture is centred across the tile and within an S + 10 band at the top. A 100-wide tile
  // with a 60-pixel thumbnail puts x at rc.Left + 20 and y at rc.Top + 5.
  const int x = rc.Left + (rc.Right - rc.Left - tw) / 2, y = rc.Top + (S - th + 10) / 2;
  const IntRect thumbRect{x, y, x + tw - 1, y + th - 1};
  const IntRect nameRect{rc.Left + 6, rc.Top + S + 6, rc.Right - 6, rc.Bottom - 6};
  const IntRect frame{rc.Left + 2, rc.Top + 2, rc.Right - 4, rc.Bottom - 4};

  canvas.save();
  canvas.fillRect(frame.ToQRect(), canvas.brush());
  const QRgb light = ResolveColor(selected ? kBtnHighlight : k3dLight);
  Edges(canvas, frame, light, ResolveColor(kBtnShadow));
  Edges(canvas, thumbRect, 0xff000000u, light);
  const QFont arial = PointFont("Arial", 8);
  canvas.setFont(arial);
  canvas.setPen(Qt::black);

  QString label;
  const QRect thumbArea(thumbRect.Left, thumbRect.Top, tw, th);
  if (!slide.FileNamePart().empty()) {
    if (!thumb.isNull()) canvas.drawImage(thumbArea.topLeft(), thumb);
    label = QString::fromStdString(AnsiToUtf8(slide.FileNamePart()));
  } else {
    // A slide without a picture shows its background as the style sheet makes it, taken from a
    // temporary copy with the sheet applied.
    TSlide temp(slide.Show, slide.ScreenWidth());
    temp.ApplyStyleSheet(slide, sheet, false);
    if (slide.Spacer) {
      label = QStringLiteral("(spacer)");
      Bitmap hatch(tw, th, kBitmapFormat);
      if (!hatch.isNull()) {
        hatch.fill(0xffffffffu);
        FillHatch(hatch, hatch.rect(), HatchStyle::BDiagonal, 0xff000000u);
        canvas.drawImage(thumbArea.topLeft(), hatch);
      }
    } else {
      label = QStringLiteral("(blank)");
      Bitmap bg(tw, th, kBitmapFormat);
      if (!bg.isNull()) {
        try {
          DrawBackground(temp.Background, bg, tw, th);
        } catch (const std::exception &) {
          // A texture that is not a bitmap: the colour and brush are still shown.
        }
        canvas.drawImage(thumbArea.topLeft(), bg);
      }
    }
  }

  const QFontMetrics fm(arial);
  const QRect names(QPoint(nameRect.Left, nameRect.Top), QPoint(nameRect.Right - 1, nameRect.Bottom - 1));
  label = FitLabel(arial, label, names.width());
  canvas.save();
  canvas.setClipRect(names);
  canvas.drawText(QPoint(names.left() + (names.width() - fm.horizontalAdvance(label)) / 2, names.top() + fm.ascent()),
                  label);
  canvas.restore();

  // The number line sits one font height below the name box, plus two pixels.
  const int numTop = rc.Top + S + 8 + fm.height();
  const QRect numRect(QPoint(rc.Left + 6, numTop), QPoint(rc.Right - 7, rc.Bottom - 5));
  const QString number = QString::number(index + 1);
  canvas.save();
  canvas.setClipRect(numRect);
  canvas.drawText(QPoint(numRect.left(), numRect.top() + fm.ascent()), number);
  canvas.restore();

  if (slide.ForeSound.Play_Sound || slide.BackSound.Play_Sound) {
    // The note starts two spaces' width after the number; A marks the fore sound and B the back
    // sound.
    const int sx = numRect.left() + fm.horizontalAdvance(number + QStringLiteral("  "));
    // The sound symbol: a note from a font every installation has.
    const QFont marks = PointFont("DejaVu Sans", 12);
    const QChar note(0x266A);
    canvas.setFont(marks);
    canvas.drawText(QPoint(sx, numRect.top() - 4 + QFontMetrics(marks).ascent()), QString(note));
    canvas.setFont(arial);
    QString ab;
    if (slide.ForeSound.Play_Sound) ab += u'A';
    if (slide.BackSound.Play_Sound) ab += u'B';
    canvas.drawText(QPoint(sx + QFontMetrics(marks).horizontalAdvance(note), numRect.top() - 2 + fm.ascent()), ab);
  }
  // This matches the save at the top, so the caller gets its font, pen and brush back.
  canvas.restore();
}

}  // namespace vistrola
