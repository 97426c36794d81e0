/*
 * Composes one slide onto a target bitmap in a fixed order. ScaleToTarget first rescales the
 * slide's stored geometry to the target. The picture and each visible caption are then measured
 * into a ContentBox, and a pan transition may enlarge the target and shift everything by dx/dy.
 * Background, picture, the slide's captions and the show's three style sheet captions are then
 * drawn in that order, each over the last. Compose also writes into the slide: ZoomArea always,
 * and the laid-out picture box when the picture is not drawn.
 */
#include "show/compose.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "gfx/colors.h"
#include "gfx/hatch.h"
#include "imaging/decoders.h"
#include "platform/paths.h"
#include "show/caption_draw.h"
#include "show/rendered_image.h"
#include "show/slide_show.h"

namespace vistrola {
namespace {

template <typename T>
T Scaled(T v, double f) {
  // Truncates toward zero, then clamps to T's range, so an int16_t of 30000 scaled by 1.5 gives
  // 32767 instead of wrapping.
  const double r = std::trunc(double(v) * f);
  return T(std::clamp(r, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

// Starts inverted (left at the width, right at 0), so the first Widen sets real bounds.
struct ContentBox {
  int minLeft, maxRight, minTop, maxBottom;
  ContentBox(int w, int h) : minLeft(w), maxRight(0), minTop(h), maxBottom(0) {}
  void Widen(const IntRect &r) {
    minLeft = std::min(minLeft, r.Left);
    maxRight = std::max(maxRight, r.Right);
    minTop = std::min(minTop, r.Top);
    maxBottom = std::max(maxBottom, r.Bottom);
  }
};

int DpiOf(const TSlideShow *show) { return show ? show->Screen().dpi : 96; }

// The picture's top-left corner on a target of the given size.
QPoint PicturePosition(const TSlide &slide, const Bitmap &bitmap, QSize target) {
  // Centred pictures are placed by the target's size, so after a pan enlarges the target a second
  // call gives a new centre; uncentred pictures keep their scaled PictureLeft/PictureTop.
  if (slide.Center)
    return QPoint(int(std::trunc((target.width() - bitmap.width()) * 0.5)),
                  int(std::trunc((target.height() - bitmap.height()) * 0.5)));
  return QPoint(slide.PictureLeft, slide.PictureTop);
}

// Grows the bitmap, keeping its pixels at the top left; new pixels are black.
void Enlarge(Bitmap &target, int width, int height) {
  // Only grows: a size no larger in both axes returns at once, and a size past kMaxComposePixels
  // or a failed allocation leaves the target as it was.
  if (width <= target.width() && height <= target.height()) return;
  width = std::max(width, target.width());
  height = std::max(height, target.height());
  if (int64_t(width) * height > kMaxComposePixels) return;
  Bitmap bigger(width, height, kBitmapFormat);
  if (bigger.isNull()) return;
  bigger.fill(0xff000000u);
  QPainter p(&bigger);
  p.drawImage(0, 0, target);
  p.end();
  target = std::move(bigger);
}

Bitmap LoadTexture(const std::string &path) {
  QFile file(QString::fromStdString(ResolveOnDisk(path)));
  if (!file.open(QIODevice::ReadOnly)) return Bitmap();
  const QByteArray data = file.readAll();
  return ToBitmap(imaging::DecodeWindowsBitmap(
      imaging::Bytes(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()))));
}

}  // namespace

void ScaleToTarget(TSlide &slide, QSize target) {
  double sx = 1, sy = 1;
  // A show with a zero screen dimension leaves both factors at 1, and the slide is left untouched;
  // a 1024x768 screen on a 1280x960 target gives 1.25 on both axes.
  if (slide.Show && slide.Show->ScreenSize.x != 0 && slide.Show->ScreenSize.y != 0) {
    sx = double(target.width()) / slide.Show->ScreenSize.x;
    sy = double(target.height()) / slide.Show->ScreenSize.y;
  }
  if (sx == 1 && sy == 1) return;
  slide.ZoomRect.Left = Scaled(slide.ZoomRect.Left, sx);
  slide.ZoomRect.Right = Scaled(slide.ZoomRect.Right, sx);
  slide.ZoomRect.Top = Scaled(slide.ZoomRect.Top, sy);
  slide.ZoomRect.Bottom = Scaled(slide.ZoomRect.Bottom, sy);
  slide.PictureTop = Scaled(slide.PictureTop, sy);
  slide.PictureLeft = Scaled(slide.PictureLeft, sx);
  slide.PictureWidth = Scaled(slide.PictureWidth, sx);
  slide.PictureHeight = Scaled(slide.PictureHeight, sy);
  if (slide.ZoomTarget >= 0) slide.ZoomTarget = Scaled(slide.ZoomTarget, sx);  // -1 stays "none"
  slide.ZoomPoint.x = Scaled(slide.ZoomPoint.x, sx);
  slide.ZoomPoint.y = Scaled(slide.ZoomPoint.y, sy);
  slide.Transition.BlockHeight = Scaled(slide.Transition.BlockHeight, sy);
  slide.Transition.BlockWidth = Scaled(slide.Transition.BlockWidth, sx);
  const int dpi = DpiOf(slide.Show);
  for (TSlideCaption &c : slide.Captions) {
    if (!c.Visible) continue;
    // Captions without an explicit FontHeight get one from their point size, so every visible
    // caption ends up carrying a pixel height; e.g. 12 pt at 96 dpi is -16, scaled by 0.5 to -8.
    const int32_t h = c.FontHeight != 0 ? c.FontHeight : FontHeightOf(c.FontSize, dpi);
    int32_t scaled = Scaled(h, sy);
    // Height 0 would mean "any size" to the font mapper; keep the smallest.
    if (scaled == 0) scaled = h < 0 ? -1 : 1;
    c.FontHeight = scaled;
    c.Left = Scaled(c.Left, sx);
    c.Width = Scaled(c.Width, sx);
    c.Top = Scaled(c.Top, sy);
  }
}

void DrawBackground(const TBackground &bg, Bitmap &canvas, int width, int height) {
  if (canvas.isNull()) return;
  QPainter p(&canvas);
  DrawBackground(bg, p, width, height);
}

void DrawBackground(const TBackground &bg, QPainter &canvas, int W, int H) {
  // The scratch bitmap is copied to the canvas only at the end, so an exception from loading the
  // texture leaves the canvas untouched.
  if (W <= 0 || H <= 0 || int64_t(W) * H > kMaxComposePixels) return;
  Bitmap scratch(W, H, kBitmapFormat);
  if (scratch.isNull()) return;
  const QRgb color = 0xff000000u | ResolveColor(bg.Color);
  scratch.fill(color);
  // A rectangle traced by a one-pixel pen of the colour and filled with a
  // black brush: only the inside takes the brush.
  const QRect inside(1, 1, W - 2, H - 2);
  // bsSolid with an empty inside (W or H below 3), and any style not listed, leave the whole area
  // in the colour.
  switch (bg.Brush_Style) {
    case bsSolid:
      if (!inside.isEmpty()) {
        QPainter sp(&scratch);
        sp.fillRect(inside, Qt::black);
      }
      break;
    case bsHorizontal: FillHatch(scratch, inside, HatchStyle::Horizontal, 0xff000000u); break;
    case bsVertical: FillHatch(scratch, inside, HatchStyle::Vertical, 0xff000000u); break;
    case bsFDiagonal: FillHatch(scratch, inside, HatchStyle::FDiagonal, 0xff000000u); break;
    case bsBDiagonal: FillHatch(scratch, inside, HatchStyle::BDiagonal, 0xff000000u); break;
    case bsCross: FillHatch(scratch, inside, HatchStyle::Cross, 0xff000000u); break;
    case bsDiagCross: FillHatch(scratch, inside, HatchStyle::DiagCross, 0xff000000u); break;
    default: break;  // bsClear
  }
  // Overlay slides never draw the texture.
  const bool overlay = bg.Slide && bg.Slide->Overlay;
  if (bg.Use_Texture && !overlay && !bg.Texture.empty() &&
      QFileInfo(QString::fromStdString(ResolveOnDisk(bg.Texture))).isFile()) {
    const Bitmap texture = LoadTexture(bg.Texture);
    if (!texture.isNull() && texture.width() > 0 && texture.height() > 0) {
      QPainter sp(&scratch);
      // Tiles start at the top-left corner, with the last row and column clipped at W and H. An
      // untiled texture is centred, and one larger than the area gets negative offsets and is
      // cropped on both sides.
      if (bg.Texture_Tiled) {
        for (int y = 0; y < H; y += texture.height())
          for (int x = 0; x < W; x += texture.width()) sp.drawImage(x, y, texture);
      } else {
        sp.drawImage((W - texture.width()) / 2, (H - texture.height()) / 2, texture);
      }
    }
  }
  canvas.drawImage(0, 0, scratch);
}

void Compose(TSlide &slide, IntPoint /*referenceSize*/, Bitmap &target, uint8_t flags, QRegion *region,
             QIODevice *pictureStream, TSlideShow *show, const Clock *clock, Bitmap *drawnPicture) {
  if (!slide.Displayable() || target.isNull()) return;
  // The drawing below works in kBitmapFormat, so a target in any other format is converted first.
  if (target.format() != kBitmapFormat) target = ToBitmap(target);
  ScaleToTarget(slide, target.size());
  ContentBox content(target.width(), target.height());
  // ZoomArea starts as the scaled ZoomRect. A picture with ZoomToPicture, and then each caption
  // with ZoomToCaption, overwrite it, so the last one drawn wins.
  slide.ZoomArea = slide.ZoomRect;
  const CaptionEnv env{clock, DpiOf(show ? show : slide.Show)};

  std::unique_ptr<TRenderedImage> image;
  if (!slide.FileName.empty()) {
    image = std::make_unique<TRenderedImage>(slide, (flags & kComposePicture) != 0, pictureStream);
    // A picture that yields no bitmap is dropped, so it neither widens the content box nor is
    // drawn.
    if (image->Bitmap.isNull()) image.reset();
  }
  if (image) {
    const QPoint at = PicturePosition(slide, image->Bitmap, target.size());
    content.Widen(IntRect{at.x(), at.y(), at.x() + image->Bitmap.width(), at.y() + image->Bitmap.height()});
  }

  TSlide work(nullptr, slide.ScreenWidth());
  work.CopyFrom(slide, false, true, false);
  if (flags & kComposeCaptions) {
    // Measuring only: where each caption will lie on a canvas of this size.
    for (const TSlideCaption &c : work.Captions) {
      if (!c.Visible) continue;
      const CaptionLayout L = LayOutCaption(c, target.width(), target.height(), slide.Number, &slide, env);
      if (L.text.isEmpty()) continue;  // an empty caption occupies nothing
      // Opaque captions with a border count by their margin box; the others count by their text
      // only.
      const QRect r = (!c.Transparent && c.CaptionBorderWidth > 0) ? L.boxRect() : L.textRect;
      content.Widen(IntRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
  }

  // For a pan, m is the gap between the content and the side chosen by the direction. The target
  // is sized so that gap appears on both sides. E.g. tedRight, W 800, content 100..500: m = 300,
  // needW = 400 + 600 = 1000, minLeft becomes -200 and dx = 200, so the content lies at 300..700
  // with 300 on each side.
  int dx = 0, dy = 0;
  if (slide.Transition.TransitionType() == TTransitionType::ttPan) {
    const int W = target.width(), H = target.height();
    const uint8_t dir = slide.Transition.Direction;
    int m, needW = W, needH = H;
    switch (dir) {
      case tedRight: m = W - content.maxRight; break;
      case tedDown: m = H - content.maxBottom; break;
      case tedUp: m = content.minTop; break;
      default: m = content.minLeft; break;
    }
    switch (dir) {
      case tedRight:
        needW = content.maxRight - content.minLeft + 2 * m;
        content.minLeft -= m;
        dx = -content.minLeft;
        break;
      case tedDown:
        needH = content.maxBottom - content.minTop + 2 * m;
        content.minTop -= m;
        dy = -content.minTop;
        break;
      case tedUp: needH = content.maxBottom + content.minTop; break;
      default: needW = content.maxRight + content.minLeft; break;
    }
    // Enlarge never shrinks, so a needed size at or below the current one changes nothing.
    Enlarge(target, needW, needH);
  }

  // Overlay slides and float transitions get no background, so what the target held shows through;
  // pixels added by Enlarge are black.
  if (!slide.Overlay && slide.Transition.TransitionType() != TTransitionType::ttFloat &&
      (flags & kComposeBackground))
    DrawBackground(slide.Background, target, target.width(), target.height());

  if (image) {
    // The position is computed again on the possibly enlarged target, and then the pan shift is
    // added.
    const QPoint at = PicturePosition(slide, image->Bitmap, target.size()) + QPoint(dx, dy);
    const QRect placed(at, image->Bitmap.size());
    if (flags & kComposePicture) {
      QPainter p(&target);
      p.drawImage(at, image->Bitmap);
    } else {
      // Without kComposePicture the picture is only laid out, and its placed box is written back
      // to the slide truncated to int16_t.
      slide.PictureLeft = int16_t(placed.left());
      slide.PictureTop = int16_t(placed.top());
      slide.PictureWidth = int16_t(placed.width());
      slide.PictureHeight = int16_t(placed.height());
    }
    if (region && (flags & kComposePicture)) *region += placed;
    if (slide.ZoomToPicture)
      slide.ZoomArea = IntRect{placed.left(), placed.top(), placed.left() + placed.width(),
                               placed.top() + placed.height()};
  }

  if (flags & kComposeCaptions) {
    for (TSlideCaption &c : work.Captions) {
      if (!c.Visible) continue;
      // The pan shift moves only the work copy's captions; the show-wide captions below are drawn
      // unshifted.
      c.Left = int16_t(c.Left + dx);
      c.Top = int16_t(c.Top + dy);
      const IntRect r = DrawCaption(c, target, slide.Number, &slide, region, env);
      if (c.ZoomToCaption) slide.ZoomArea = r;
    }
  }

  if (show) {
    for (const TSlideCaption *c : {&show->StyleSheet.ShowCaption1, &show->StyleSheet.ShowCaption2,
                                   &show->StyleSheet.ShowCaption3})
      DrawCaption(*c, target, slide.Number, &slide, region, env);
  }

  // The bitmap is moved out as the last step, after every other use of image.
  if (image && drawnPicture && (flags & kComposePicture)) *drawnPicture = std::move(image->Bitmap);
}

}  // namespace vistrola
