// Animator pictures have no reference decoder; these fixtures pin the layout
// and the colour mapping.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

void Le16(std::vector<uint8_t> &b, size_t at, int v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Le32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(Autodesk, Animator1CelMapsSixBitPaletteAndRows) {
  const int w = 3, h = 2;
  std::vector<uint8_t> b(32 + 768 + w * h, 0);
  Le16(b, 0, 0x9119), Le16(b, 2, w), Le16(b, 4, h);
  b[10] = 8;
  Le32(b, 12, w * h);
  auto pal = [&](int i, int r, int g, int bl) { b[32 + 3 * i] = r, b[33 + 3 * i] = g, b[34 + 3 * i] = bl; };
  pal(1, 63, 0, 0), pal(2, 0, 32, 0), pal(3, 0, 0, 1);
  const uint8_t px[] = {1, 2, 3, 3, 2, 1};
  std::copy(px, px + 6, b.begin() + 800);
  ASSERT_TRUE(IsAutodesk(b));
  Bitmap img = DecodeAutodesk(b);
  ASSERT_EQ(img.size(), QSize(w, h));
  EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));  // 63 is full intensity
  EXPECT_EQ(img.pixel(1, 0), qRgb(0, 130, 0));
  EXPECT_EQ(img.pixel(2, 0), qRgb(0, 0, 4));
  EXPECT_EQ(img.pixel(0, 1), qRgb(0, 0, 4));
  EXPECT_EQ(img.pixel(2, 1), qRgb(255, 0, 0));
  b.resize(b.size() - 1);  // one pixel short
  EXPECT_THROW(DecodeAutodesk(b), DecodeError);
}

// Animator Pro: a one-frame FLC with a 256-colour palette chunk and a
// byte-run chunk holding one run and one literal packet per line.
TEST(Autodesk, AnimatorProCelDecodesTheFirstFrame) {
  const int w = 5, h = 2;
  std::vector<uint8_t> frame_chunks;
  {  // COLOR_256: one packet, skip 0, 3 colours
    std::vector<uint8_t> c(6 + 2 + 2 + 9, 0);
    Le32(c, 0, uint32_t(c.size())), Le16(c, 4, 4), Le16(c, 6, 1);
    c[8] = 0, c[9] = 3;
    const uint8_t rgb[] = {0, 0, 0, 200, 10, 20, 5, 250, 6};
    std::copy(rgb, rgb + 9, c.begin() + 10);
    frame_chunks.insert(frame_chunks.end(), c.begin(), c.end());
  }
  {  // BYTE_RUN: each line "run of 3 x colour 1" then "literal 2, 0"
    std::vector<uint8_t> c = {0, 0, 0, 0, 15, 0};
    for (int y = 0; y < h; ++y) {
      const uint8_t line[] = {2, 3, 1, uint8_t(-2), 2, 0};
      c.insert(c.end(), line, line + 6);
    }
    Le32(c, 0, uint32_t(c.size()));
    frame_chunks.insert(frame_chunks.end(), c.begin(), c.end());
  }
  std::vector<uint8_t> frame(16, 0);
  Le32(frame, 0, uint32_t(16 + frame_chunks.size())), Le16(frame, 4, 0xf1fa), Le16(frame, 6, 2);
  frame.insert(frame.end(), frame_chunks.begin(), frame_chunks.end());
  std::vector<uint8_t> b(128, 0);
  Le16(b, 4, 0xaf12), Le16(b, 6, 1), Le16(b, 8, w), Le16(b, 10, h), Le16(b, 12, 8);
  Le32(b, 80, 128);
  b.insert(b.end(), frame.begin(), frame.end());
  Le32(b, 0, uint32_t(b.size()));
  ASSERT_TRUE(IsAutodesk(b));
  Bitmap img = DecodeAutodesk(b);
  ASSERT_EQ(img.size(), QSize(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(img.pixel(x, y), qRgb(200, 10, 20)) << x << "," << y;
    EXPECT_EQ(img.pixel(3, y), qRgb(5, 250, 6));
    EXPECT_EQ(img.pixel(4, y), qRgb(0, 0, 0));
  }
  // A frame chunk that claims more bytes than the file has is refused.
  Le32(b, 128, 1u << 30);
  EXPECT_THROW(DecodeAutodesk(b), DecodeError);
}

}  // namespace
}  // namespace vistrola::imaging
