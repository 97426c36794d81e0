// Alias/Wavefront and SGI files built in code: both store rows bottom first in
// run-length records found through a table of offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_builder.h"
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

using fixtures::ByteBuilder;
using fixtures::Pixels;
using Rows = std::vector<std::vector<uint32_t>>;

// One run-length record of literal bytes (runs of up to 128).
std::vector<uint8_t> Literal(const std::vector<uint8_t> &bytes) {
  ByteBuilder b;
  for (size_t i = 0; i < bytes.size(); i += 128) {
    const size_t n = std::min<size_t>(128, bytes.size() - i);
    // The count byte is 256 - n, so a literal run of 3 bytes starts with 0xfd; input longer than
    // 128 bytes becomes several runs in a row, and an empty input gives an empty record.
    b.u8(uint32_t(256 - n));
    b.b.insert(b.b.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
  }
  return b.b;
}

// An RLA file of `width` x rows.size(); rows[y][c] holds channel c's samples
// (colour channels, then the matte), row 0 at the bottom.
std::vector<uint8_t> Rla(int width, int colours, int mattes, int bits, int matte_bits,
                         const std::vector<std::vector<std::vector<uint32_t>>> &rows, bool damage_row1 = false) {
  const int height = int(rows.size());
  ByteBuilder f;
  // Window and active rectangles alike, with inclusive corners from (0, 0) to (width - 1, height -
  // 1).
  f.be16(0).be16(uint32_t(width - 1)).be16(0).be16(uint32_t(height - 1));
  f.be16(0).be16(uint32_t(width - 1)).be16(0).be16(uint32_t(height - 1));
  // Of these fields only the second depends on depth: it is 1 when colour samples take more than 8
  // bits.
  f.be16(1).be16(bits > 8 ? 1 : 0).be16(uint32_t(colours)).be16(uint32_t(mattes)).be16(0).be16(0xfffe);
  f.pad_to(658);
  // The colour and matte depths sit at byte 658, and the row offset table starts at 740.
  f.be16(uint32_t(bits)).be16(0).be16(uint32_t(matte_bits)).pad_to(740);
  const size_t table = f.size();
  // One big-endian 32-bit offset per row, filled in as each row is appended.
  f.zeros(4 * size_t(height));
  for (int y = 0; y < height; ++y) {
    // With damage_row1, row 1's offset points far past the end while its records are still
    // written, so only the table is wrong.
    const uint32_t at = damage_row1 && y == 1 ? 0x7fffffff : uint32_t(f.size());
    for (int i = 0; i < 4; ++i) f.b[table + 4 * size_t(y) + size_t(i)] = uint8_t(at >> (24 - 8 * i));
    for (size_t c = 0; c < rows[size_t(y)].size(); ++c) {
      const int b = int(c) < colours ? bits : matte_bits;
      std::vector<uint8_t> record;
      // A sample of b bits takes (b + 7) / 8 byte planes, so 10 or 16 bits give two literal
      // records per channel.
      for (int plane = (b + 7) / 8 - 1; plane >= 0; --plane) {  // most significant byte first
        std::vector<uint8_t> bytes;
        for (uint32_t v : rows[size_t(y)][c]) bytes.push_back(uint8_t(v >> (8 * plane)));
        const std::vector<uint8_t> lit = Literal(bytes);
        record.insert(record.end(), lit.begin(), lit.end());
      }
      // Each channel's record is prefixed by its byte length.
      f.be16(uint32_t(record.size())).bytes(record);
    }
  }
  return f.b;
}

Rows DecodeRlaFile(const std::vector<uint8_t> &file) {
  EXPECT_TRUE(IsRla(Bytes(file.data(), file.size())));
  return Pixels(DecodeRla(Bytes(file.data(), file.size())));
}

TEST(Rla, MatteGoesWithPremultipliedColour) {
  // Bottom row: premultiplied colour under half and under no coverage.
  const auto file = Rla(2, 3, 1, 8, 8, {{{100, 0}, {50, 0}, {25, 0}, {128, 0}}, {{1, 2}, {3, 4}, {5, 6}, {255, 255}}});
  // rows[0] is the bottom row, so it comes second in the top-first result: matte 128 keeps colour
  // 100, 50, 25, and matte 0 over zero colour gives black.
  EXPECT_EQ(DecodeRlaFile(file), (Rows{{0x010305, 0x020406}, {0x643219, 0x000000}}));
}

TEST(Rla, DeepChannelsAreBytePlanes) {
  // 16 bits: rounded to 8; 10 bits: widened by repeating bits, then rounded.
  EXPECT_EQ(DecodeRlaFile(Rla(3, 1, 0, 16, 0, {{{0xffff, 0x8000, 0x0101}}})), (Rows{{0xffffff, 0x808080, 0x010101}}));
  EXPECT_EQ(DecodeRlaFile(Rla(3, 1, 0, 10, 0, {{{1023, 512, 4}}})), (Rows{{0xffffff, 0x808080, 0x010101}}));
}

TEST(Rla, FloatingPointSamplesAreStoredRaw) {
  ByteBuilder f;
  f.be16(0).be16(3).be16(0).be16(0).be16(0).be16(3).be16(0).be16(0);
  f.be16(1).be16(4).be16(1).be16(0).be16(0).be16(0xfffe).pad_to(658).be16(32).pad_to(740);
  // One 4 x 1 row: offset 744 points just past the table, and length 16 covers four 32-bit samples
  // written raw, not as runs.
  f.be32(744).be16(16);
  for (float v : {0.0f, 0.5f, 1.5f, -1.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // The floats go in little-endian although the header is big-endian.
    f.le32(bits);
  }
  // 0.5 gives 0x80, while 1.5 and -1.0 end at 255 and 0.
  EXPECT_EQ(DecodeRlaFile(f.b), (Rows{{0x000000, 0x808080, 0xffffff, 0x000000}}));
}

TEST(Rla, DamagedRowStaysBlack) {
  const auto file = Rla(1, 3, 0, 8, 0, {{{10}, {20}, {30}}, {{40}, {50}, {60}}}, true);
  // Row 1 is the top, so its bad offset blackens the result's first row while row 0 still decodes.
  EXPECT_EQ(DecodeRlaFile(file), (Rows{{0x000000}, {0x0a141e}}));
}

// SGI: `channels[c][y]` rows of samples, row 0 at the bottom.
struct Sgi {
  int bpc = 1, dimension = 3;
  std::vector<std::vector<std::vector<uint32_t>>> channels;
  bool rle = false, share_rows = false, damage_row = false;

  std::vector<uint8_t> Build() const {
    // channels is indexed [channel][row][x], so z, h and w come from its shape; it needs at least
    // one row of at least one sample.
    const int z = int(channels.size()), h = int(channels[0].size()), w = int(channels[0][0].size());
    ByteBuilder f;
    f.be16(474).u8(rle ? 1 : 0).u8(uint32_t(bpc)).be16(uint32_t(dimension)).be16(uint32_t(w)).be16(uint32_t(h));
    f.be16(uint32_t(z)).pad_to(512);
    // Samples, and in run data the count and terminator too, take one byte or two big-endian bytes
    // by bpc.
    const auto put = [&](ByteBuilder &b, uint32_t v) { bpc == 1 ? b.u8(v) : b.be16(v); };
    // Uncompressed data follows the 512-byte header channel after channel, each bottom row first.
    if (!rle) {
      for (const auto &c : channels)
        for (const auto &row : c)
          for (uint32_t v : row) put(f, v);
      return f.b;
    }
    // Row i is row i % h of channel i / h; the tables hold n start offsets, then n lengths, all
    // big-endian.
    const size_t n = size_t(z * h), starts = f.size();
    f.zeros(8 * n);
    for (size_t i = 0; i < n; ++i) {
      const auto &row = channels[i / size_t(h)][i % size_t(h)];
      uint32_t at = uint32_t(f.size()), length = 0;
      if (share_rows && i % size_t(h) == 1) {
        // starts + 8 * n is the first byte after both tables, where channel 0's row 0 was written;
        // a shared row adds no bytes.
        at = uint32_t(starts + 8 * n);  // the first row's runs again
      } else {
        ByteBuilder r;
        // One literal run: the count with 0x80 set, the samples, then a zero count ending the row.
        put(r, 0x80 | uint32_t(row.size()));
        for (uint32_t v : row) put(r, v);
        put(r, 0);
        f.bytes(r.b);
      }
      // Count, samples and terminator: for bpc 1 and two samples, 1 + 2 + 1 = 4; shared and
      // damaged rows get this length too.
      length = uint32_t((bpc + int(row.size()) * bpc) + bpc);
      // The damaged row's runs are still written, but its start points far past the end.
      if (damage_row && i % size_t(h) == 2) at = 0x7ffffff0;
      for (int k = 0; k < 4; ++k) {
        f.b[starts + 4 * i + size_t(k)] = uint8_t(at >> (24 - 8 * k));
        f.b[starts + 4 * (n + i) + size_t(k)] = uint8_t(length >> (24 - 8 * k));
      }
    }
    return f.b;
  }
  Rows Decode() const {
    const std::vector<uint8_t> file = Build();
    EXPECT_TRUE(IsSgi(Bytes(file.data(), file.size())));
    return Pixels(DecodeSgi(Bytes(file.data(), file.size())));
  }
};

TEST(Sgi, TwoChannelsAreGreyAndAlpha) {
  Sgi s;
  s.channels = {{{200, 100}}, {{0, 255}}};
  // Alpha 0 turns the first pixel black; alpha 255 leaves grey 100.
  EXPECT_EQ(s.Decode(), (Rows{{0x000000, 0x646464}}));
  s.rle = true;
  EXPECT_EQ(s.Decode(), (Rows{{0x000000, 0x646464}}));
}

TEST(Sgi, SixteenBitColourIsCutAndAlphaRounded) {
  // 0x807f * 255 / 65535 = 127.998: colour 127; alpha 65435 rounds to 255.
  Sgi s;
  s.bpc = 2;
  s.channels = {{{0x807f}}, {{0x807f}}, {{0xffff}}, {{65435}}};
  EXPECT_EQ(s.Decode(), (Rows{{0x7f7fff}}));
}

TEST(Sgi, RowsMayShareRunsAndDamagedRowsStayBlack) {
  Sgi s;
  s.dimension = 2, s.rle = true, s.share_rows = true, s.damage_row = true;
  // Bottom row 10, 20; row 1 reuses its runs; row 2, the top, is damaged, so the result's first
  // row is black.
  s.channels = {{{10, 20}, {30, 40}, {50, 60}}};
  EXPECT_EQ(s.Decode(), (Rows{{0x000000, 0x000000}, {0x0a0a0a, 0x141414}, {0x0a0a0a, 0x141414}}));
}

}  // namespace
}  // namespace vistrola::imaging
