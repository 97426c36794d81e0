// ZSoft Paintbrush files built in code: planes a line length apart, the three
// places a palette comes from, runs that carry across rows.
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using fixtures::ByteBuilder;
using fixtures::Pixels;
using Rows = std::vector<std::vector<uint32_t>>;

struct Pcx {
  int bits = 8, planes = 1, width = 2, height = 2, line = 2, version = 5;
  std::vector<uint32_t> header_palette;  // up to 16 entries, 0xRRGGBB
  std::vector<uint8_t> data;             // run-length encoded rows
  std::vector<uint32_t> tail_palette;    // 256-colour palette after the data

  std::vector<uint8_t> Build() const {
    ByteBuilder f;
    f.u8(10).u8(uint32_t(version)).u8(1).u8(uint32_t(bits));
    f.le16(5).le16(7).le16(uint32_t(5 + width - 1)).le16(uint32_t(7 + height - 1)).le16(72).le16(72);
    for (int i = 0; i < 16; ++i) {
      const uint32_t c = size_t(i) < header_palette.size() ? header_palette[size_t(i)] : 0;
      f.u8(c >> 16).u8(c >> 8).u8(c);
    }
    f.u8(0).u8(uint32_t(planes)).le16(uint32_t(line)).le16(1).pad_to(128);
    f.bytes(data);
    if (!tail_palette.empty()) {
      f.u8(12);
      for (int i = 0; i < 256; ++i) {
        const uint32_t c = size_t(i) < tail_palette.size() ? tail_palette[size_t(i)] : 0;
        f.u8(c >> 16).u8(c >> 8).u8(c);
      }
    }
    return f.b;
  }
  Rows Decode() const {
    const std::vector<uint8_t> file = Build();
    EXPECT_TRUE(IsPcx(Bytes(file.data(), file.size())));
    return Pixels(DecodePcx(Bytes(file.data(), file.size())));
  }
};

const std::vector<uint32_t> kEga = {0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                                    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff};

TEST(Pcx, BitPlanesLieALineLengthApart) {
  // 3 x 1 pixels with indices 1, 6, 15 in 4 one-bit planes, each padded to 3
  // bytes: the padding must not shift the later planes.
  Pcx p;
  p.bits = 1, p.planes = 4, p.width = 3, p.height = 1, p.line = 3, p.header_palette = kEga;
  p.data = {0xa0, 0, 0, 0x60, 0, 0, 0x60, 0, 0, 0x20, 0, 0};
  EXPECT_EQ(p.Decode(), (Rows{{0x0000aa, 0xaa5500, 0xffffff}}));
}

TEST(Pcx, PalettesComeFromWhereTheDepthSays) {
  Pcx mono;  // one bit: 0 black, 1 white, whatever the header palette holds
  mono.bits = 1, mono.width = 2, mono.line = 2, mono.header_palette = {0x123456, 0x654321};
  mono.data = {0x40, 0, 0x80, 0};
  EXPECT_EQ(mono.Decode(), (Rows{{0x000000, 0xffffff}, {0xffffff, 0x000000}}));

  Pcx packed4;  // four bits packed: the header palette
  packed4.bits = 4, packed4.height = 1, packed4.line = 2, packed4.header_palette = kEga;
  packed4.data = {0x1c, 0};
  EXPECT_EQ(packed4.Decode(), (Rows{{0x0000aa, 0xff5555}}));

  Pcx indexed;  // eight bits: the palette after the data, else grey levels
  indexed.height = 1, indexed.data = {3, 0xc1, 200};
  indexed.tail_palette = {0, 0, 0, 0x102030};
  EXPECT_EQ(indexed.Decode(), (Rows{{0x102030, 0x000000}}));
  indexed.tail_palette.clear();
  EXPECT_EQ(indexed.Decode(), (Rows{{0x030303, 0xc8c8c8}}));
}

TEST(Pcx, RunsCarryAcrossRowsAndPlanes) {
  // RGB, 2 x 2, line length 2: a run of 3 spans the red and green planes of
  // row 0, a run of 7 the rest of row 0 and most of row 1.
  Pcx p;
  p.planes = 3;
  p.data = {0xc3, 100, 0xc7, 50, 7, 9};
  EXPECT_EQ(p.Decode(), (Rows{{0x646432, 0x643232}, {0x323207, 0x323209}}));
}

TEST(Pcx, FourthPlaneIsAlpha) {
  Pcx p;
  p.planes = 4, p.height = 1;
  p.data = {0xc2, 200, 0xc2, 100, 0xc2, 0, 0xc1, 255, 0};
  EXPECT_EQ(p.Decode(), (Rows{{0xc86400, 0x000000}}));
}

TEST(Pcx, LineLengthMustFitTheWidth) {
  Pcx short_line;  // 4 bytes cannot hold 8 pixels of 8 bits
  short_line.width = 8, short_line.line = 4, short_line.data = {0xc8, 1};
  Pcx long_line;  // 65500 bytes of padding per plane and row: nothing but work
  long_line.bits = 1, long_line.planes = 3, long_line.width = 1, long_line.height = 25000, long_line.line = 65500;
  long_line.data = {0xc1, 0};
  for (const Pcx &p : {short_line, long_line}) {
    const std::vector<uint8_t> file = p.Build();
    EXPECT_THROW(DecodePcx(Bytes(file.data(), file.size())), DecodeError);
  }
}

}  // namespace
}  // namespace vistrola::imaging
