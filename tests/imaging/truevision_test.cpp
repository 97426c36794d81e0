// Truevision files built in code: colour maps that start past entry 0, alpha
// only where the file states it, grey with alpha, runs and scan directions.
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using fixtures::ByteBuilder;
using fixtures::Pixels;
using Rows = std::vector<std::vector<uint32_t>>;

struct Tga {
  int type = 2, bits = 24, descriptor = 0x20, width = 2, height = 2;
  int map_first = 0, map_bits = 0;
  std::vector<uint8_t> map, pixels;
  int attributes = -1;  // extension area's attribute type, -1 for none

  Bitmap Decode() const {
    ByteBuilder f;
    const int entry = (map_bits + 7) / 8;
    f.u8(0).u8(map.empty() ? 0 : 1).u8(uint32_t(type));
    f.le16(uint32_t(map_first)).le16(entry ? uint32_t(map.size()) / uint32_t(entry) : 0).u8(uint32_t(map_bits));
    f.le16(0).le16(0).le16(uint32_t(width)).le16(uint32_t(height)).u8(uint32_t(bits)).u8(uint32_t(descriptor));
    f.bytes(map).bytes(pixels);
    if (attributes >= 0) {
      const size_t ext = f.size();
      f.le16(495).zeros(492).u8(uint32_t(attributes));
      f.le32(uint32_t(ext)).le32(0).text("TRUEVISION-XFILE.").u8(0);
    }
    EXPECT_TRUE(IsTruevision(f.view()));
    return DecodeTruevision(f.view());
  }
};

TEST(Truevision, ColourMapStartsAtItsFirstIndex) {
  Tga t;
  t.type = 1, t.bits = 8, t.map_first = 10, t.map_bits = 24;
  t.map = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // entries 10, 11, 12: red, green, blue
  t.pixels = {10, 11, 12, 5};                  // index 5 lies before the map
  EXPECT_EQ(Pixels(t.Decode()), (Rows{{0xff0000, 0x00ff00}, {0x0000ff, 0x000000}}));
}

TEST(Truevision, AttributeBitsAreAlphaOnlyWhereTheFileSaysSo) {
  // Two 16-bit pixels: white with the attribute bit set, red without it.
  const std::vector<uint8_t> px16 = {0xff, 0xff, 0x00, 0x7c};
  // Two 32-bit pixels: white opaque, red with attribute 0.
  const std::vector<uint8_t> px32 = {255, 255, 255, 255, 0, 0, 255, 0};
  struct Case {
    const char *name;
    int bits, alpha_bits, attributes;
    uint32_t second;
  } cases[] = {
      {"16-bit, bit counted", 16, 1, -1, 0x000000},
      {"16-bit, extension says useful alpha", 16, 1, 3, 0x000000},
      {"16-bit, extension says no alpha", 16, 1, 2, 0xff0000},
      {"16-bit, bit not counted", 16, 0, -1, 0xff0000},
      {"32-bit, 8 bits counted", 32, 8, -1, 0x000000},
      {"32-bit, none counted", 32, 0, -1, 0xff0000},
      {"32-bit, extension says no alpha", 32, 8, 0, 0xff0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tga t;
    t.bits = c.bits, t.descriptor = 0x20 | c.alpha_bits, t.attributes = c.attributes, t.height = 1;
    t.pixels = c.bits == 16 ? px16 : px32;
    EXPECT_EQ(Pixels(t.Decode()), (Rows{{0xffffff, c.second}}));
  }
  // Attribute samples that are all zero are an unused channel.
  Tga zeros;
  zeros.bits = 32, zeros.descriptor = 0x28, zeros.height = 1, zeros.pixels = {0, 0, 255, 0, 0, 255, 0, 0};
  EXPECT_EQ(Pixels(zeros.Decode()), (Rows{{0xff0000, 0x00ff00}}));
}

TEST(Truevision, FiveBitChannelsScaleToFullRange) {
  Tga t;
  t.bits = 16, t.height = 1;
  t.pixels = {0x00, 0x40, 0x1f, 0x00};  // red 16; blue 31
  EXPECT_EQ(Pixels(t.Decode()), (Rows{{0x830000, 0x0000ff}}));  // 16 * 255 / 31 = 131
}

TEST(Truevision, GreyWithAlphaInEveryScanDirection) {
  // Stored rows: a b / c d, each grey level with alpha 255 except d (alpha 0).
  const std::vector<uint8_t> stored = {10, 255, 20, 255, 30, 255, 40, 0};
  const struct Case {
    int descriptor;
    Rows expected;
  } cases[] = {
      {0x28, {{0x0a0a0a, 0x141414}, {0x1e1e1e, 0}}},  // top left
      {0x08, {{0x1e1e1e, 0}, {0x0a0a0a, 0x141414}}},  // bottom left
      {0x38, {{0x141414, 0x0a0a0a}, {0, 0x1e1e1e}}},  // top right
      {0x18, {{0, 0x1e1e1e}, {0x141414, 0x0a0a0a}}},  // bottom right
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.descriptor);
    for (int type : {3, 11}) {
      Tga t;
      t.type = type, t.bits = 16, t.descriptor = c.descriptor;
      t.pixels = stored;
      if (type == 11) {  // two raw packets of two pixels
        t.pixels = {1, 10, 255, 20, 255, 1, 30, 255, 40, 0};
      }
      EXPECT_EQ(Pixels(t.Decode()), c.expected);
    }
  }
}

TEST(Truevision, RunsCrossRowsAndDataCutShortLeavesBlack) {
  Tga t;
  t.type = 10, t.width = 3, t.height = 2;
  t.pixels = {0x83, 0, 0, 255, 0x00, 0, 255, 0};  // a run of 4 red over the row's end, one green, then nothing
  EXPECT_EQ(Pixels(t.Decode()), (Rows{{0xff0000, 0xff0000, 0xff0000}, {0xff0000, 0x00ff00, 0x000000}}));
}

}  // namespace
}  // namespace vistrola::imaging
