// Paintshop Pro files built in code: the layout of file version 3 with one
// uncompressed 24-bit layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using Buf = std::vector<uint8_t>;

void Put32(Buf &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

Buf Block(int id, const Buf &payload) {
  Buf b = {'~', 'B', 'K', 0, uint8_t(id), uint8_t(id >> 8), 0, 0, 0, 0, 0, 0, 0, 0};
  Put32(b, 6, uint32_t(payload.size()));
  Put32(b, 10, uint32_t(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

struct Layer {
  int32_t left, top, right, bottom;  // saved rectangle inside the layer at (0, 0)
};

// A 4 x 3 picture with one visible layer whose red, green and blue channels
// hold 10 + i, 100 + i and 200 + i for pixel i of the saved rectangle.
Buf Psp(const Layer &l) {
  const std::string magic = std::string("Paint Shop Pro Image File\n\x1a", 27) + std::string(5, '\0');
  Buf file(magic.begin(), magic.end());
  file.insert(file.end(), {3, 0, 0, 0});
  Buf general(38, 0);
  Put32(general, 0, 4), Put32(general, 4, 3);
  general[19] = 24;
  Buf f1 = Block(0, general);
  file.insert(file.end(), f1.begin(), f1.end());
  Buf layer(256 + 119, 0);
  const size_t p = 256;
  Put32(layer, p + 1, 0), Put32(layer, p + 5, 0), Put32(layer, p + 9, 4), Put32(layer, p + 13, 3);
  Put32(layer, p + 17, uint32_t(l.left)), Put32(layer, p + 21, uint32_t(l.top));
  Put32(layer, p + 25, uint32_t(l.right)), Put32(layer, p + 29, uint32_t(l.bottom));
  layer[p + 33] = 255, layer[p + 35] = 1;  // opaque, visible
  const int64_t w = int64_t(l.right) - l.left, h = int64_t(l.bottom) - l.top;
  const size_t n = w > 0 && h > 0 && w * h < 64 ? size_t(w * h) : 4;
  for (int ch = 1; ch <= 3; ++ch) {
    Buf c(12, 0);
    Put32(c, 0, uint32_t(n)), Put32(c, 4, uint32_t(n));
    c[10] = uint8_t(ch);
    for (size_t i = 0; i < n; ++i) c.push_back(uint8_t(ch == 1 ? 10 + i : ch == 2 ? 100 + i : 200 + i));
    Buf cb = Block(5, c);
    layer.insert(layer.end(), cb.begin(), cb.end());
  }
  Buf lb = Block(4, layer);
  Buf start = Block(3, lb);
  file.insert(file.end(), start.begin(), start.end());
  return file;
}

TEST(PaintShopPro, LayerChannelsLandInTheirRectangle) {
  Buf file = Psp({1, 1, 3, 3});
  ASSERT_TRUE(IsPaintShopPro(file));
  Bitmap img = DecodePaintShopPro(file);
  ASSERT_EQ(img.size(), QSize(4, 3));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));  // uncovered: transparent, black once flattened
  EXPECT_EQ(img.pixel(1, 1), qRgb(10, 100, 200));
  EXPECT_EQ(img.pixel(2, 1), qRgb(11, 101, 201));
  EXPECT_EQ(img.pixel(1, 2), qRgb(12, 102, 202));
  EXPECT_EQ(img.pixel(2, 2), qRgb(13, 103, 203));
  EXPECT_EQ(img.pixel(3, 2), qRgb(0, 0, 0));
}

// Rectangles far outside the picture (found by fuzzing: their width overflowed
// a 32-bit difference) are skipped without touching memory outside the canvas.
TEST(PaintShopPro, WildLayerRectanglesAreHarmless) {
  const Layer wild[] = {{-1785355674, 0, 930678194, 2}, {0, -2147483647 - 1, 2, 2147483647}, {5000, 5000, 5002, 5002}};
  for (const Layer &l : wild) {
    Buf file = Psp(l);
    Bitmap img;
    try {
      img = DecodePaintShopPro(file);
    } catch (const DecodeError &) {
      continue;
    }
    ASSERT_EQ(img.size(), QSize(4, 3));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  }
}

}  // namespace
}  // namespace vistrola::imaging
