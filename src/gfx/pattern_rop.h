#pragma once
// A monochrome 8 x 8 brush pattern and the ternary raster operation 0xAC0744
// (result = (P AND D) OR (NOT P AND S)): where the pattern is white the
// destination keeps its pixel, where it is black the source comes through.
// The brush is aligned to the destination picture's origin.
#include <QImage>
#include <QRect>
#include <cstdint>

namespace vistrola {

class Pattern8 {
 public:
  // A new pattern is all white.
  void Clear() { for (auto &r : rows_) r = 0; }
  void SetBlack(int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 8) rows_[y] = uint8_t(rows_[y] | (1u << x));
  }
  bool IsBlack(int x, int y) const { return (rows_[y & 7] >> (x & 7)) & 1u; }
  // A black line from (x0, y0) up to, not including, (x1, y1), clipped to the
  // pattern (the pen of a line-to).
  void Line(int x0, int y0, int x1, int y1);
  uint8_t Row(int y) const { return rows_[y & 7]; }
  int BlackCount() const;
  bool operator==(const Pattern8 &o) const = default;

 private:
  uint8_t rows_[8] = {};  // bit x set: pixel (x, y) is black
};

// The ordered-dither fill order of an 8 x 8 pattern: the unit (1..64) at
// which each pixel [y][x] turns black.
extern const uint8_t kDitherOrder[8][8];

// dst = pattern black ? src : dst over r (clipped to both pictures, same format).
void PatternCopy(QImage &dst, const QImage &src, const Pattern8 &p, const QRect &r);
void PatternCopyReference(QImage &dst, const QImage &src, const Pattern8 &p, const QRect &r);

}  // namespace vistrola
