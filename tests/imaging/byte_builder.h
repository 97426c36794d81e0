/*
 * Builds binary test files in memory through a chain of appends in little- or big-endian order,
 * which can then be viewed as decoder input, and flattens a decoded picture into rows of 0xRRGGBB
 * values.
 */
#pragma once
// Files built in code for the decoder tests: bytes appended in either order.
#include <QImage>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/decoders.h"

namespace vistrola::imaging::fixtures {

// Each append pushes onto b and returns the builder, so a whole header can be written in one
// chained expression.
struct ByteBuilder {
  std::vector<uint8_t> b;
  ByteBuilder &u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
  ByteBuilder &u8s(std::initializer_list<int> vs) { for (int v : vs) u8(uint32_t(v)); return *this; }
  // u8 keeps only the low 8 bits of its argument, so le16(0x1234) appends 0x34 then 0x12, and
  // anything above bit 15 is dropped.
  ByteBuilder &le16(uint32_t v) { return u8(v).u8(v >> 8); }
  ByteBuilder &le32(uint32_t v) { return le16(v).le16(v >> 16); }
  // Writes the high byte first: be16(0x1234) appends 0x12 then 0x34.
  ByteBuilder &be16(uint32_t v) { return u8(v >> 8).u8(v); }
  ByteBuilder &be32(uint32_t v) { return be16(v >> 16).be16(v); }
  ByteBuilder &zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
  ByteBuilder &text(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  ByteBuilder &bytes(const std::vector<uint8_t> &v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  // Does nothing when the buffer already holds n bytes or more; it never truncates.
  ByteBuilder &pad_to(size_t n) { if (b.size() < n) zeros(n - b.size()); return *this; }
  // Patches bytes already written, such as a length known only at the end. at + 4 must not exceed
  // size().
  void set_le32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); }
  size_t size() const { return b.size(); }
  Bytes view() const { return Bytes(b.data(), b.size()); }
};

// Pixels of a decoded picture, row by row, as 0xRRGGBB.
inline std::vector<std::vector<uint32_t>> Pixels(const QImage &img) {
  std::vector<std::vector<uint32_t>> rows;
  for (int y = 0; y < img.height(); ++y) {
    rows.emplace_back();
    // The mask drops the alpha byte, so pictures that differ only in alpha give equal rows.
    for (int x = 0; x < img.width(); ++x) rows.back().push_back(img.pixel(x, y) & 0xffffffu);
  }
  return rows;
}

}  // namespace vistrola::imaging::fixtures
