// TIFF deep grey samples and orientation, Photoshop Lab, and a Windows
// metafile drawn by the real metafile renderer with its fonts.
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using fixtures::ByteBuilder;
using fixtures::Pixels;
using Rows = std::vector<std::vector<uint32_t>>;

// An uncompressed one-strip TIFF; `tags` are (tag, short values).
std::vector<uint8_t> Tiff(bool big_endian, int width, int height, const std::vector<uint8_t> &strip,
                          std::vector<std::pair<int, std::vector<uint32_t>>> tags) {
  ByteBuilder f;
  const auto u16 = [&](uint32_t v) { big_endian ? f.be16(v) : f.le16(v); };
  const auto u32 = [&](uint32_t v) { big_endian ? f.be32(v) : f.le32(v); };
  f.text(big_endian ? "MM" : "II");
  u16(42);
  u32(8);
  tags.push_back({256, {uint32_t(width)}});
  tags.push_back({257, {uint32_t(height)}});
  tags.push_back({278, {uint32_t(height)}});
  tags.push_back({259, {1}});
  tags.push_back({273, {0}});  // strip offset and count filled in below
  tags.push_back({279, {uint32_t(strip.size())}});
  std::sort(tags.begin(), tags.end());
  const uint32_t ifd_size = 2 + 12 * uint32_t(tags.size()) + 4;
  uint32_t extra = 8 + ifd_size;  // arrays of more than two shorts follow the directory
  for (auto &t : tags)
    if (t.second.size() > 2) extra += 2 * uint32_t(t.second.size());
  const uint32_t strip_at = extra;
  u16(uint32_t(tags.size()));
  uint32_t array_at = 8 + ifd_size;
  for (const auto &[tag, values] : tags) {
    const bool longs = tag == 273 || tag == 279 || tag == 256 || tag == 257 || tag == 278;
    u16(uint32_t(tag));
    u16(longs ? 4 : 3);
    u32(uint32_t(values.size()));
    if (longs) {
      u32(tag == 273 ? strip_at : values[0]);
    } else if (values.size() <= 2) {
      u16(values[0]);
      u16(values.size() > 1 ? values[1] : 0);
    } else {
      u32(array_at);
      array_at += 2 * uint32_t(values.size());
    }
  }
  u32(0);
  for (const auto &t : tags)
    if (t.second.size() > 2)
      for (uint32_t v : t.second) u16(v);
  return f.bytes(strip).b;
}

Rows DecodeTiffFile(const std::vector<uint8_t> &file) {
  return Pixels(DecodeTiff(Bytes(file.data(), file.size())));
}

TEST(Tiff, DeepGreyIsRoundedToEightBits) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    ByteBuilder s16;
    for (uint32_t v : {0u, 128u, 129u, 32896u, 65535u}) be ? s16.be16(v) : s16.le16(v);
    EXPECT_EQ(DecodeTiffFile(Tiff(be, 5, 1, s16.b, {{258, {16}}, {262, {1}}, {277, {1}}})),
              (Rows{{0x000000, 0x000000, 0x010101, 0x808080, 0xffffff}}));
    // Min-is-white turns the samples round.
    EXPECT_EQ(DecodeTiffFile(Tiff(be, 5, 1, s16.b, {{258, {16}}, {262, {0}}, {277, {1}}})),
              (Rows{{0xffffff, 0xffffff, 0xfefefe, 0x7f7f7f, 0x000000}}));
    // 12 bits packed: 0, 2048, 4095, 8 over the full range.
    const std::vector<uint8_t> s12 = {0x00, 0x08, 0x00, 0xff, 0xf0, 0x08};
    EXPECT_EQ(DecodeTiffFile(Tiff(be, 4, 1, s12, {{258, {12}}, {262, {1}}, {277, {1}}})),
              (Rows{{0x000000, 0x808080, 0xffffff, 0x000000}}));
    // Grey with unassociated alpha.
    ByteBuilder ga;
    for (uint32_t v : {65535u, 32896u, 65535u, 0u}) be ? ga.be16(v) : ga.le16(v);
    EXPECT_EQ(DecodeTiffFile(Tiff(be, 2, 1, ga.b, {{258, {16, 16}}, {262, {1}}, {277, {2}}, {338, {2}}})),
              (Rows{{0x808080, 0x000000}}));
  }
}

TEST(Tiff, OrientationTurnsTheStoredRaster) {
  // Stored rows: a b c / d e f.
  const uint32_t a = 0x0a0000, b = 0x140000, c = 0x1e0000, d = 0x280000, e = 0x320000, f = 0x3c0000;
  std::vector<uint8_t> rgb;
  for (uint32_t v : {a, b, c, d, e, f}) rgb.insert(rgb.end(), {uint8_t(v >> 16), 0, 0});
  const Rows expected[9] = {{},
                            {{a, b, c}, {d, e, f}},
                            {{c, b, a}, {f, e, d}},
                            {{f, e, d}, {c, b, a}},
                            {{d, e, f}, {a, b, c}},
                            {{a, d}, {b, e}, {c, f}},
                            {{d, a}, {e, b}, {f, c}},
                            {{f, c}, {e, b}, {d, a}},
                            {{c, f}, {b, e}, {a, d}}};
  for (uint32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    EXPECT_EQ(DecodeTiffFile(Tiff(false, 3, 2, rgb, {{258, {8, 8, 8}}, {262, {2}}, {277, {3}}, {274, {o}}})),
              expected[o]);
  }
  // The deep grey reader turns its raster the same way.
  ByteBuilder g;
  for (uint32_t v : {a, b, c, d, e, f}) g.le16((v >> 16) * 257);
  Rows grey = expected[6];
  for (auto &row : grey)
    for (uint32_t &v : row) v = (v >> 16) * 0x010101;
  EXPECT_EQ(DecodeTiffFile(Tiff(false, 3, 2, g.b, {{258, {16}}, {262, {1}}, {277, {1}}, {274, {6}}})), grey);
}

// A Photoshop file (Lab unless `mode` says otherwise) with `planes` of one row,
// raw; a negative layer count marks the extra channel as the merged transparency.
std::vector<uint8_t> LabPsd(int depth, const std::vector<std::vector<uint32_t>> &planes, bool merged_alpha,
                            int mode = 9) {
  ByteBuilder f;
  f.text("8BPS").be16(1).zeros(6).be16(uint32_t(planes.size())).be32(1).be32(uint32_t(planes[0].size()));
  f.be16(uint32_t(depth)).be16(uint32_t(mode)).be32(0).be32(0);
  if (merged_alpha) {
    f.be32(6).be32(2).be16(0xffff);
  } else {
    f.be32(0);
  }
  f.be16(0);
  for (const auto &p : planes)
    for (uint32_t v : p) depth == 16 ? f.be16(v) : f.u8(v);
  return f.b;
}

TEST(Photoshop, LabTurnsIntoSrgb) {
  // White, black, sRGB red (L 53.2, a 80.1, b 67.2) and mid grey (L 50).
  const auto file = LabPsd(8, {{255, 0, 136, 128}, {128, 128, 208, 128}, {128, 128, 195, 128}}, false);
  const Bitmap img = DecodePhotoshop(Bytes(file.data(), file.size()));
  const uint32_t expected[4] = {0xffffff, 0x000000, 0xff0000, 0x777777};
  for (int x = 0; x < 4; ++x) {
    const QRgb p = img.pixel(x, 0), want = expected[x];
    SCOPED_TRACE(x);
    EXPECT_NEAR(qRed(p), qRed(want), 3);
    EXPECT_NEAR(qGreen(p), qGreen(want), 3);
    EXPECT_NEAR(qBlue(p), qBlue(want), 3);
  }
  const auto deep = LabPsd(16, {{65535}, {32768}, {32768}}, false);
  EXPECT_EQ(DecodePhotoshop(Bytes(deep.data(), deep.size())).pixel(0, 0) & 0xffffffu, 0xffffffu);
  // The merged transparency of a Lab picture.
  const auto alpha = LabPsd(8, {{255, 255}, {128, 128}, {128, 128}, {0, 255}}, true);
  const Bitmap two = DecodePhotoshop(Bytes(alpha.data(), alpha.size()));
  EXPECT_EQ(two.pixel(0, 0) & 0xffffffu, 0u);
  EXPECT_GE(qGreen(two.pixel(1, 0)), 250);
}

TEST(Photoshop, RgbMergedImageComesOffItsWhiteMatte) {
  // Red under half coverage is stored as red composed over white: 255, 127, 127.
  const auto file = LabPsd(8, {{255, 255}, {127, 0}, {127, 0}, {128, 255}}, true, 3);
  EXPECT_EQ(Pixels(DecodePhotoshop(Bytes(file.data(), file.size()))), (Rows{{0x800000, 0xff0000}}));
}

TEST(Tiff, OtherSampleDepthsAreScaledOverTheirRange) {
  // 6-bit grey: 0, 63, 32.
  EXPECT_EQ(DecodeTiffFile(Tiff(false, 3, 1, {0x03, 0xf8, 0x00}, {{258, {6}}, {262, {1}}, {277, {1}}})),
            (Rows{{0x000000, 0xffffff, 0x828282}}));
  // 4-bit RGB: (15, 0, 8), (1, 2, 3).
  EXPECT_EQ(DecodeTiffFile(Tiff(false, 2, 1, {0xf0, 0x81, 0x23}, {{258, {4, 4, 4}}, {262, {2}}, {277, {3}}})),
            (Rows{{0xff0088, 0x112233}}));
  // 16-bit palette: index 2 of a colour map of 65536 entries.
  std::vector<uint32_t> map(3 * 65536, 0);
  map[2] = 0xffff, map[65536 + 2] = 0x8080, map[2 * 65536 + 2] = 0x0101;
  EXPECT_EQ(DecodeTiffFile(Tiff(false, 1, 1, {2, 0}, {{258, {16}}, {262, {3}}, {277, {1}}, {320, map}})),
            (Rows{{0xff8001}}));
  // 16-bit CMYK: full cyan, half black.
  ByteBuilder cmyk;
  for (uint32_t v : {65535u, 0u, 0u, 32768u}) cmyk.le16(v);
  EXPECT_EQ(DecodeTiffFile(Tiff(false, 1, 1, cmyk.b, {{258, {16, 16, 16, 16}}, {262, {5}}, {277, {4}}})),
            (Rows{{0x007f7f}}));
}

// A placeable metafile with a framed white box (the renderer sizes the picture
// by what is drawn, and text alone does not count) and "HH" in red, 60 units
// high, in Arial.
std::vector<uint8_t> RedTextMetafile() {
  ByteBuilder r;
  const auto record = [&](uint32_t function, std::initializer_list<uint32_t> words) {
    r.le32(3 + uint32_t(words.size())).le16(function);
    for (uint32_t w : words) r.le16(w);
  };
  record(0x020B, {0, 0});                // window origin
  record(0x020C, {100, 200});            // window extent
  record(0x0209, {0x00ff, 0x0000});      // text colour red
  record(0x0102, {1});                   // transparent background
  record(0x041B, {90, 190, 10, 10});     // rectangle
  record(0x02FB, {uint32_t(-60) & 0xffff, 0, 0, 0, 700, 0, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l'});
  record(0x012D, {0});                   // select the font
  record(0x0521, {2, 'H' | 'H' << 8, 60, 10});
  record(0x0000, {});
  ByteBuilder f;
  f.le32(0x9AC6CDD7).le16(0).le16(0).le16(0).le16(200).le16(100).le16(96).le32(0);
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= uint32_t(f.b[i] | f.b[i + 1] << 8);
  f.le16(sum);
  const uint32_t words = 9 + uint32_t(r.size() / 2);
  f.le16(1).le16(9).le16(0x0300).le32(words).le16(1).le32(15).le16(0);
  return f.bytes(r.b).b;
}

TEST(WindowsMetafile, BrokenHeadersAndRecordsAreRefusedBeforeRendering) {
  const std::vector<uint8_t> good = RedTextMetafile();
  const struct Case {
    const char *name;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"frame upside down", 8, {0x00, 0x64}},  // top 25600, below the bottom
      {"no unit size", 14, {0, 0}},
      {"unknown version", 26, {0x00, 0x02}},
      {"record past the end", 40, {0xff, 0x7f}},
      {"record of no length", 40, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + long(c.at));
    EXPECT_THROW(DecodeWindowsMetafile(Bytes(file.data(), file.size())), DecodeError);
  }
}

TEST(WindowsMetafile, TextIsDrawnWithTheInstalledFonts) {
  const std::vector<uint8_t> file = RedTextMetafile();
  const Bitmap img = DecodeWindowsMetafile(Bytes(file.data(), file.size()));
  ASSERT_FALSE(img.isNull());
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      red += qRed(p) > 160 && qGreen(p) < 60 && qBlue(p) < 60;
    }
  EXPECT_GT(red, 100) << img.width() << " x " << img.height();
}

}  // namespace
}  // namespace vistrola::imaging
