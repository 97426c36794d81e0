// Windows bitmaps and icons built in code: every header the format has, bit
// fields, and run-length data read with the Windows graphics interface's
// conventions where the format leaves a choice.
#include <QBuffer>
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using fixtures::ByteBuilder;
using fixtures::Pixels;
using Rows = std::vector<std::vector<uint32_t>>;

constexpr uint32_t kBlack = 0x000000;

// A device-independent bitmap: `header` bytes of info header (12 = OS/2 1.x,
// 16..64 OS/2 2.x, 40/52/56/108/124 Windows), masks, palette, then `pixels`
// (stored rows, padded). With a file header unless `packed`.
struct Dib {
  uint32_t header = 40;
  int width = 3, height = 2, bits = 8;
  uint32_t compression = 0, colours_used = 0;
  bool top_down = false, packed = false;
  std::vector<uint32_t> masks;      // in the header (52 and up) or after a 40-byte one
  std::vector<uint32_t> palette;    // 0xRRGGBB
  std::vector<uint8_t> pixels;

  std::vector<uint8_t> Build() const {
    ByteBuilder h;
    if (header == 12) {
      h.le32(12).le16(uint32_t(width)).le16(uint32_t(height)).le16(1).le16(uint32_t(bits));
    } else {
      h.le32(header).le32(uint32_t(width)).le32(uint32_t(top_down ? -height : height)).le16(1).le16(uint32_t(bits));
      h.le32(compression).le32(uint32_t(pixels.size())).le32(2835).le32(2835).le32(colours_used).le32(0);
      if (header >= 52)
        for (uint32_t m : masks) h.le32(m);
      h.pad_to(header);
      h.b.resize(header);
      if (header == 40)
        for (uint32_t m : masks) h.le32(m);
    }
    for (uint32_t c : palette) {
      h.u8(c).u8(c >> 8).u8(c >> 16);
      if (header != 12) h.u8(0);
    }
    ByteBuilder f;
    if (!packed) f.text("BM").le32(uint32_t(14 + h.size() + pixels.size())).le32(0).le32(uint32_t(14 + h.size()));
    return f.bytes(h.b).bytes(pixels).b;
  }
};

Rows Decode(const std::vector<uint8_t> &file) {
  return Pixels(DecodeWindowsBitmap(Bytes(file.data(), file.size())));
}

// 3 x 2, 8 bits: top row 1 2 3, bottom row 3 0 1, stored bottom first.
const std::vector<uint32_t> kPalette = {0x0a141e, 0xc80000, 0x00c800, 0x0000c8};
const Rows kExpected = {{0xc80000, 0x00c800, 0x0000c8}, {0x0000c8, 0x0a141e, 0xc80000}};

Dib Indexed(uint32_t header, bool top_down = false) {
  Dib d;
  d.header = header;
  d.top_down = top_down;
  d.palette = kPalette;
  d.palette.resize(header == 12 ? 256 : 4);
  d.colours_used = header == 12 ? 0 : 4;
  const std::vector<uint8_t> top = {1, 2, 3, 0}, bottom = {3, 0, 1, 0};
  d.pixels = top_down ? top : bottom;
  d.pixels.insert(d.pixels.end(), (top_down ? bottom : top).begin(), (top_down ? bottom : top).end());
  return d;
}

TEST(WindowsBitmap, EveryHeaderReadsTheSamePicture) {
  for (uint32_t header : {12u, 16u, 24u, 40u, 52u, 56u, 64u, 108u, 124u})
    for (bool top_down : {false, true}) {
      if (header == 12 && top_down) continue;  // 16-bit heights have no sign
      SCOPED_TRACE(::testing::Message() << header << (top_down ? " top-down" : ""));
      EXPECT_EQ(Decode(Indexed(header, top_down).Build()), kExpected);
    }
  // The clipboard's form: no file header, pixels right after the palette.
  Dib clip = Indexed(40);
  clip.packed = true;
  EXPECT_EQ(Decode(clip.Build()), kExpected);
}

TEST(WindowsBitmap, ShortPaletteEndsWhereThePixelsStart) {
  // OS/2 1.x holds no colour count: the palette is as long as the file header's
  // offset leaves room for; indices past it are black.
  Dib d = Indexed(12);
  d.palette = kPalette;
  d.pixels = {3, 5, 1, 0, 2, 0, 9, 0};
  EXPECT_EQ(Decode(d.Build()), (Rows{{0x00c800, 0x0a141e, kBlack}, {0x0000c8, kBlack, 0xc80000}}));
}

// One row of 16- or 32-bit values.
std::vector<uint8_t> Row(std::initializer_list<uint32_t> values, int bits) {
  ByteBuilder b;
  for (uint32_t v : values) bits == 16 ? b.le16(v) : b.le32(v);
  while (b.size() % 4) b.u8(0);
  return b.b;
}

TEST(WindowsBitmap, NarrowChannelsWidenAsWindowsWidensThem) {
  struct Case {
    const char *name;
    uint32_t header, compression;
    int bits;
    std::vector<uint32_t> masks;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> expected;
  } cases[] = {
      // 5-5-5: 16 -> 132 and 1 -> 8 (bits repeated), not 128 or 131.
      {"5-5-5", 40, 0, 16, {}, Row({16u << 10 | 1u << 5 | 31u}, 16), {0x8408ff}},
      {"5-6-5", 40, 3, 16, {0xf800, 0x7e0, 0x1f}, Row({31u << 11 | 32u << 5, 63u << 5}, 16), {0xff8200, 0x00ff00}},
      // 4-4-4-4: 15 is full; alpha 0 leaves black.
      {"4-4-4-4", 108, 3, 16, {0xf00, 0xf0, 0xf, 0xf000}, Row({0xff80, 0x0fff}, 16), {0xff8800, kBlack}},
      {"1-5-5-5", 124, 3, 16, {0x7c00, 0x3e0, 0x1f, 0x8000}, Row({0xfc00, 0x7c00}, 16), {0xff0000, kBlack}},
      // An alpha mask from the 56-byte header: half alpha halves the colour.
      {"56-byte header", 56, 3, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, Row({0x80ff0000u, 0xff00ff00u}, 32),
       {0x800000, 0x00ff00}},
      // Samples of an alpha mask that are all zero: not a transparent picture.
      {"alpha of zeros", 124, 3, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, Row({0x00ff0000u, 0x0000ff00u}, 32),
       {0xff0000, 0x00ff00}},
      // Without bit fields the fourth byte is not alpha.
      {"32-bit RGB", 40, 0, 32, {}, Row({0x00102030u, 0x7f405060u}, 32), {0x102030, 0x405060}},
      {"11-11-10", 52, 3, 32, {0xffe00000, 0x1ffc00, 0x3ff}, Row({0xffe00000u | 0x200u << 10 | 0x3ffu}, 32),
       {0xff40ff}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dib d;
    d.header = c.header, d.compression = c.compression, d.bits = c.bits, d.masks = c.masks;
    d.width = int(c.expected.size()), d.height = 1, d.pixels = c.pixels;
    EXPECT_EQ(Decode(d.Build()), Rows{c.expected});
  }
}

TEST(WindowsBitmap, TopDownBitFieldsKeepTheirRowOrder) {
  Dib d;
  d.header = 40, d.compression = 3, d.bits = 16, d.masks = {0x7c00, 0x3e0, 0x1f};
  d.width = 1, d.height = 2, d.top_down = true;
  d.pixels = Row({31u << 10}, 16);
  const std::vector<uint8_t> second = Row({31u}, 16);
  d.pixels.insert(d.pixels.end(), second.begin(), second.end());
  EXPECT_EQ(Decode(d.Build()), (Rows{{0xff0000}, {0x0000ff}}));
}

// 4 x 3 run-length pictures on the palette 0: grey, 1: red, 2: green, 3: blue;
// rows listed top first.
constexpr uint32_t G = 0x090909, R = 0xff0000, N = 0x00ff00, B = 0x0000ff;

TEST(WindowsBitmap, RunLengthDataFollowsWindowsConventions) {
  struct Case {
    const char *name;
    uint32_t compression;
    int width, height;
    std::vector<uint8_t> data;
    Rows expected;
  } cases[] = {
      // A delta skips pixels: they keep palette entry 0.
      {"delta", 1, 4, 3, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 4, 3, 0, 1}, {{B, B, B, B}, {G, G, G, N}, {R, R, G, G}}},
      // Data that ends without an end of bitmap: the rest keeps entry 0.
      {"cut short", 1, 4, 3, {4, 1, 0, 0, 2, 2}, {{G, G, G, G}, {N, N, G, G}, {R, R, R, R}}},
      // A run longer than its row is cut at the row's end, not carried on.
      {"encoded overflow", 1, 4, 3, {6, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, {{B, B, B, B}, {N, N, N, N}, {R, R, R, R}}},
      {"absolute overflow", 1, 4, 3, {0, 6, 1, 1, 1, 1, 2, 2, 0, 0, 4, 3, 0, 0, 4, 2, 0, 1},
       {{N, N, N, N}, {B, B, B, B}, {R, R, R, R}}},
      // 4 bits: an odd absolute run padded to 16 bits, then an encoded run of
      // alternating nibbles.
      {"4-bit", 2, 5, 2, {0, 5, 0x12, 0x31, 0x20, 0, 0, 0, 5, 0x12, 0, 1}, {{R, N, R, N, R}, {R, N, B, R, N}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dib d;
    d.compression = c.compression, d.bits = c.compression == 2 ? 4 : 8;
    d.width = c.width, d.height = c.height, d.pixels = c.data;
    d.palette = {G, R, N, B};
    d.colours_used = 4;
    EXPECT_EQ(Decode(d.Build()), c.expected);
  }
}

TEST(WindowsBitmap, UnreadableDataIsRefusedWithAMessage) {
  Dib jpeg;
  jpeg.bits = 24, jpeg.compression = 4, jpeg.pixels = {0xff, 0xd8, 0xff, 0xe0};
  Dib cut = Indexed(40);
  cut.pixels.resize(3);
  for (const Dib &d : {jpeg, cut}) {
    const std::vector<uint8_t> file = d.Build();
    try {
      DecodeWindowsBitmap(Bytes(file.data(), file.size()));
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError &e) {
      EXPECT_NE(std::string(e.what()).find("Windows bitmap"), std::string::npos) << e.what();
    }
  }
}

// An icon entry: a bitmap of `size` x `size` in one colour with an AND mask
// whose first pixel is set (transparent), in a header of `header` bytes.
std::vector<uint8_t> IconDib(int size, int bits, uint32_t colour, uint32_t header = 40, uint8_t alpha = 255) {
  Dib d;
  d.header = header, d.packed = true, d.bits = bits, d.width = size, d.height = 2 * size;
  ByteBuilder px;
  const int stride = (size * bits + 31) / 32 * 4;
  for (int y = 0; y < size; ++y) {
    ByteBuilder row;
    for (int x = 0; x < size; ++x) {
      if (bits == 32) row.u8(colour).u8(colour >> 8).u8(colour >> 16).u8(alpha);
      else if (bits == 8) row.u8(1);
    }
    row.pad_to(size_t(stride));
    px.bytes(row.b);
  }
  if (bits == 8) d.palette = {0, colour}, d.colours_used = 2;
  const int mask_stride = (size + 31) / 32 * 4;
  for (int y = 0; y < size; ++y) {
    ByteBuilder row;
    row.u8(y == size - 1 ? 0x80 : 0);  // stored bottom first: the top-left pixel
    row.pad_to(size_t(mask_stride));
    px.bytes(row.b);
  }
  d.pixels = px.b;
  return d.Build();
}

std::vector<uint8_t> PngEntry(int size, uint32_t colour) {
  QImage img(size, size, QImage::Format_RGB32);
  img.fill(0xff000000u | colour);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Entry {
  int size, directory_bits;
  std::vector<uint8_t> data;
};
std::vector<uint8_t> Icon(const std::vector<Entry> &entries) {
  ByteBuilder f;
  f.le16(0).le16(1).le16(uint32_t(entries.size()));
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const Entry &e : entries) {
    f.u8(uint32_t(e.size) & 0xff).u8(uint32_t(e.size) & 0xff).u8(0).u8(0).le16(1).le16(uint32_t(e.directory_bits));
    f.le32(uint32_t(e.data.size())).le32(offset);
    offset += uint32_t(e.data.size());
  }
  for (const Entry &e : entries) f.bytes(e.data);
  return f.b;
}

TEST(WindowsIcon, ShowsTheLargestThenDeepestThenLastEntry) {
  const struct Case {
    const char *name;
    std::vector<Entry> entries;
    int size;
    uint32_t colour;
  } cases[] = {
      {"largest", {{16, 32, IconDib(16, 32, 0x110000)}, {32, 8, IconDib(32, 8, 0x220000)},
                   {32, 32, IconDib(32, 32, 0x330000, 124)}, {24, 32, IconDib(24, 32, 0x440000)}}, 32, 0x330000},
      {"last of equals", {{32, 8, IconDib(32, 8, 0x110000)}, {32, 8, IconDib(32, 8, 0x220000)}}, 32, 0x220000},
      {"no stated depth counts deepest", {{32, 32, IconDib(32, 32, 0x110000)}, {32, 0, IconDib(32, 8, 0x220000)}},
       32, 0x220000},
      {"PNG entry", {{16, 32, IconDib(16, 32, 0x110000)}, {48, 32, PngEntry(48, 0x220000)}}, 48, 0x220000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = Icon(c.entries);
    const Bitmap img = DecodeWindowsIcon(Bytes(file.data(), file.size()));
    ASSERT_EQ(img.size(), QSize(c.size, c.size));
    EXPECT_EQ(img.pixel(c.size - 1, c.size - 1) & 0xffffffu, c.colour);
  }
}

TEST(WindowsIcon, MaskOrAlphaMakesPixelsTransparent) {
  const struct Case {
    const char *name;
    std::vector<uint8_t> entry;
    uint32_t corner, inside;
  } cases[] = {
      {"AND mask, 5th version header", IconDib(8, 8, 0x40c080, 124), kBlack, 0x40c080},
      {"alpha", IconDib(8, 32, 0x40c080, 40, 128), 0x206040, 0x206040},
      {"alpha of zeros: the AND mask", IconDib(8, 32, 0x40c080, 40, 0), kBlack, 0x40c080},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = Icon({{8, 8, c.entry}});
    const Bitmap img = DecodeWindowsIcon(Bytes(file.data(), file.size()));
    EXPECT_EQ(img.pixel(0, 0) & 0xffffffu, c.corner);
    EXPECT_EQ(img.pixel(3, 3) & 0xffffffu, c.inside);
  }
}

}  // namespace
}  // namespace vistrola::imaging
