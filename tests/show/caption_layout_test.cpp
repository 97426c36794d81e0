// Caption geometry: where the box lands is fixed by the layout rules; glyph
// widths come from the font rasteriser, so expectations are computed from
// the same font metrics rather than written as numbers.
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "gfx/text_layout.h"
#include "platform/clock.h"
#include "show/caption_draw.h"
#include "show/slide.h"

namespace vistrola {
namespace {

// The layout tests use this canvas size; CaptionDrawTest draws on a canvas half as wide and half
// as high.
constexpr int kCW = 800, kCH = 600;

class CaptionLayoutTest : public ::testing::Test {
 protected:
  // The fixed clock pins the date, so any date field gives the same text. The caption starts at
  // (50, 40), 300 wide, in a 12-point font.
  CaptionLayoutTest() : clock(EncodeDateTime(2024, 3, 5)) {
    c.FontName = "DejaVu Sans";
    c.FontSize = 12;
    c.Width = 300;
    c.Left = 50;
    c.Top = 40;
    env.clock = &clock;
  }
  CaptionLayout Lay() const { return LayOutCaption(c, kCW, kCH, 1, nullptr, env); }
  // The expected widths are measured with the same CaptionFont at 96 dpi, so no glyph widths are
  // hard-coded.
  int Width(const QString &s) const { return TextWidth(CaptionFont(c, 96), s); }
  int LineStep() const {
    QFontMetrics fm(CaptionFont(c, 96));
    // One line of text must be exactly ascent plus descent plus leading tall, with a negative
    // leading counted as zero.
    return fm.ascent() + fm.descent() + std::max(0, fm.leading());
  }

  TSlideCaption c{800};
  FixedClock clock;
  CaptionEnv env;
};

TEST_F(CaptionLayoutTest, ParagraphsAndHardBreaks) {
  c.Lines = {"Hello", "world"};
  CaptionLayout L = Lay();
  ASSERT_EQ(L.block.lines.size(), 1u);
  // Separate entries in Lines join with one space into a single paragraph.
  EXPECT_EQ(L.block.lines[0], "Hello world");
  EXPECT_EQ(L.width, Width("Hello world"));
  EXPECT_EQ(L.height, LineStep());

  c.Lines = {"Hello\xB6world"};
  L = Lay();
  ASSERT_EQ(L.block.lines.size(), 2u);
  EXPECT_EQ(L.block.lines[0], "Hello");
  EXPECT_EQ(L.block.lines[1], "world");
  EXPECT_EQ(L.width, Width("Helloworld"));  // the whole text, breaks left out
  EXPECT_EQ(L.height, 2 * LineStep());
}

TEST_F(CaptionLayoutTest, WrapsAtTheWidthButNeverBreaksAWord) {
  c.Lines = {"aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn ooo ppp qqq rrr sss"};
  c.Width = 120;
  CaptionLayout L = Lay();
  // After wrapping, the box takes the caption width of 120, not the width of its widest line.
  EXPECT_EQ(L.width, 120);
  EXPECT_GT(L.block.lines.size(), 2u);
  for (const QString &line : L.block.lines) EXPECT_LE(Width(line), 120) << line.toStdString();

  // One word wider than the caption: the box takes the word's width.
  const QString word = "Incomprehensibilities";
  c.Lines = {word.toStdString()};
  // The caption is made 100/160 of the word's width (160 px gives 100), so the single word
  // overflows and the box widens to fit it.
  c.Width = int16_t(Width(word) * 100 / 160);
  L = Lay();
  EXPECT_EQ(L.width, Width(word));
  EXPECT_EQ(L.block.lines.size(), 1u);

  // Text only slightly wider than the caption (less than a "W") stays on one line.
  c.Lines = {"slightly too wide"};
  // Being one pixel too narrow does not wrap; the test's own comment gives the slack as under one
  // "W".
  c.Width = int16_t(Width("slightly too wide") - 1);
  EXPECT_EQ(Lay().block.lines.size(), 1u);
}

TEST_F(CaptionLayoutTest, MarginFromTheBorderWidth) {
  c.Lines = {"x"};
  // Each pair is a border width and the margin it must give. Negative borders give no margin.
  // boxRect is always textRect grown by the margin on every side.
  for (auto [border, margin] : {std::pair{0, 0}, {1, 2}, {2, 3}, {5, 4}, {6, 5}, {-3, 0}}) {
    c.CaptionBorderWidth = int16_t(border);
    const CaptionLayout L = Lay();
    EXPECT_EQ(L.margin, margin) << border;
    EXPECT_EQ(L.textRect.topLeft(), QPoint(50 + margin, 40 + margin)) << border;
    EXPECT_EQ(L.boxRect(), L.textRect.adjusted(-margin, -margin, margin, margin));
  }
}

TEST_F(CaptionLayoutTest, PullBackInsideTheCanvas) {
  c.Lines = {"Bottom line"};
  c.CaptionBorderWidth = 6;  // B = 5
  c.Top = kCH - 5;
  CaptionLayout L = Lay();
  EXPECT_EQ(L.textRect.y() + L.height, kCH + 5);  // the text ends B below the bottom

  c.Top = 40;
  c.Left = kCW - 10;
  L = Lay();
  // Starting 10 px from the right edge, the text is pulled back so it ends B (5) past the edge: x
  // = 800 − width + 5.
  EXPECT_EQ(L.textRect.x(), kCW - L.width + 5);
  c.SingleLine = 1;  // a single-line caption is left where it is
  L = Lay();
  // A single-line caption keeps its Left, shifted only by the margin of 5.
  EXPECT_EQ(L.textRect.x(), kCW - 10 + 5);
}

TEST_F(CaptionLayoutTest, Placements) {
  c.Lines = {"Placed"};
  // Placement 0 keeps Left and Top, 1 centres, 2 sits 2 px from the left or top, and 3 sits 2 px
  // from the right or bottom. For example, horz 3 gives x = 800 − W − 2.
  const int W = Width("Placed"), H = LineStep();
  struct Case {
    uint8_t horz, vert;
    QPoint at;
  } cases[] = {
      {0, 0, {50, 40}},
      {1, 0, {(kCW - W) / 2, 40}},
      {2, 0, {2, 40}},
      {3, 0, {kCW - W - 2, 40}},
      {0, 1, {50, (kCH - H) / 2}},
      {0, 2, {50, 2}},
      {0, 3, {50, kCH - H - 2}},
      {1, 1, {(kCW - W) / 2, (kCH - H) / 2}},
  };
  for (const Case &k : cases) {
    c.HorzPlacement = k.horz;
    c.VertPlacement = k.vert;
    EXPECT_EQ(Lay().textRect, QRect(k.at, QSize(W, H))) << int(k.horz) << "," << int(k.vert);
  }
}

class CaptionDrawTest : public CaptionLayoutTest {
 protected:
  // The background fill is the value the pixel checks expect wherever nothing was drawn.
  CaptionDrawTest() : canvas(kCW / 2, kCH / 2, kBitmapFormat) { canvas.fill(0xff102030u); }
  IntRect Draw(QRegion *region) { return DrawCaption(c, canvas, 1, nullptr, region, env); }
  Bitmap canvas;
};

TEST_F(CaptionDrawTest, FilledBoxWithBorder) {
  c.Lines = {"Boxed"};
  c.BackColor = 0x00FFFF;  // yellow
  c.CaptionBorderWidth = 4;  // B = 4
  c.CaptionBorderColor = 0x0000FF;  // red
  QRegion region;
  const CaptionLayout L = LayOutCaption(c, canvas.width(), canvas.height(), 1, nullptr, env);
  const IntRect r = Draw(&region);
  const QRect box = L.boxRect();
  // The returned rectangle's Right and Bottom are exclusive: left + width, top + height.
  EXPECT_EQ(r, (IntRect{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()}));
  EXPECT_EQ(region, QRegion(box));
  // The pen of width 4 is centred on the box outline: 2 pixels outside, 1 inside.
  EXPECT_EQ(canvas.pixel(box.left() - 2, box.top() + 5), 0xffff0000u);
  EXPECT_EQ(canvas.pixel(box.left() + 1, box.top() + 5), 0xffff0000u);
  // Caption colours are given in the reverse byte order of QRgb: BackColor 0x00FFFF reads back as
  // 0xffffff00.
  EXPECT_EQ(canvas.pixel(box.left() + 2, box.top() + 5), 0xffffff00u);
  // Three pixels outside is past the pen's reach, so the background remains.
  EXPECT_EQ(canvas.pixel(box.left() - 3, box.top() + 5), 0xff102030u);
  EXPECT_EQ(canvas.pixel(box.left() + 3, box.bottom() - 2), 0xffffff00u);  // inside the margin
}

TEST_F(CaptionDrawTest, TransparentTextAddsItsGlyphsOrIsOutlined) {
  c.Lines = {"Glyphs"};
  c.Transparent = 1;
  c.FontColor = 0xFFFFFF;
  c.FontSize = 30;
  QRegion region;
  const IntRect r = Draw(&region);
  // IntRect's exclusive Right and Bottom become QRect's inclusive bottom-right corner.
  const QRect text(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
  EXPECT_FALSE(region.isEmpty());
  EXPECT_TRUE(text.adjusted(-1, -1, 1, 1).contains(region.boundingRect()));
  EXPECT_LT(region.boundingRect().height(), text.height() + 2);
  // Between the letters the background still shows.
  EXPECT_LT(QRegion(text).subtracted(region).rectCount(), 10000);
  EXPECT_FALSE(QRegion(text).subtracted(region).isEmpty());

  canvas.fill(0xff102030u);
  c.CaptionBorderWidth = 3;
  QRegion outlined;
  Draw(&outlined);
  EXPECT_TRUE(outlined.isEmpty());  // an outlined caption adds no region
  int black = 0, white = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      black += canvas.pixel(x, y) == 0xff000000u;
      white += canvas.pixel(x, y) == 0xffffffffu;
    }
  // The outlined caption must show both black pixels and the white font colour.
  EXPECT_GT(black, 100);
  EXPECT_GT(white, 100);
}

TEST_F(CaptionDrawTest, EmptyTextDrawsNothing) {
  const Bitmap before = canvas;
  QRegion region;
  c.Lines = {"  ", ""};
  // Lines of only spaces count as empty: an empty IntRect comes back and the canvas and region
  // stay untouched.
  EXPECT_EQ(Draw(&region), IntRect{});
  EXPECT_EQ(canvas, before);
  EXPECT_TRUE(region.isEmpty());
}

TEST_F(CaptionDrawTest, DamagedFontSizesAreBounded) {
  c.Lines = {"x"};
  c.FontSize = 2000000000;
  // Huge stored sizes are capped at 2048 px, and zero is raised to at least 1.
  EXPECT_LE(CaptionFont(c, 96).pixelSize(), 2048);
  c.FontSize = 0;
  EXPECT_GE(CaptionFont(c, 96).pixelSize(), 1);
  // The height is negative, at points × 96/72: 10 pt gives 13.33, which becomes −13, and 12 pt
  // gives exactly −16.
  EXPECT_EQ(FontHeightOf(10, 96), -13);
  EXPECT_EQ(FontHeightOf(12, 96), -16);
}

}  // namespace
}  // namespace vistrola
