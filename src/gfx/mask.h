#pragma once
// Transition masks: a 1-bit mask (set bit: the pixel shows the new picture)
// and an 8-bit grey mask (0 old .. 255 new, levels between mix the two), and
// the routines that apply them to a work picture. Fast forms go by whole
// 32-bit mask words; the reference forms go pixel by pixel.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

#include "gfx/simd_level.h"

namespace vistrola {

class BitMask {
 public:
  BitMask() = default;
  // All clear; rows are padded to a multiple of 32 pixels.
  BitMask(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int WordsPerRow() const { return words_; }
  void Set(int x, int y) { bits_[size_t(y) * words_ + (x >> 5)] |= 1u << (x & 31); }
  bool Test(int x, int y) const { return (bits_[size_t(y) * words_ + (x >> 5)] >> (x & 31)) & 1u; }
  void SetRect(const QRect &r);
  const uint32_t *Row(int y) const { return bits_.data() + size_t(y) * words_; }

 private:
  int width_ = 0, height_ = 0, words_ = 0;
  std::vector<uint32_t> bits_;
};

class GreyMask {
 public:
  GreyMask() = default;
  // All 0; rows padded to a multiple of 8 pixels.
  GreyMask(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  uint8_t &At(int x, int y) { return g_[size_t(y) * stride_ + x]; }
  uint8_t At(int x, int y) const { return g_[size_t(y) * stride_ + x]; }
  const uint8_t *Row(int y) const { return g_.data() + size_t(y) * stride_; }

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<uint8_t> g_;
};

// work = from wherever the mask bit is set, inside r (same format, any depth).
void ApplyBitMask(QImage &work, const QImage &from, const BitMask &m, const QRect &r);
void ApplyBitMaskReference(QImage &work, const QImage &from, const BitMask &m, const QRect &r);

// work = Mix(old, new, grey) inside r: grey 0 gives old, 255 gives new exactly.
// Any depth; see MixPixel for what a level between means in each. The
// 32-bit loop has a build per SimdLevel (without one: the best).
void ApplyGreyMask(QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m, const QRect &r);
void ApplyGreyMask(SimdLevel simd, QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m,
                   const QRect &r);
void ApplyGreyMaskReference(QImage &work, const QImage &oldp, const QImage &newp, const GreyMask &m,
                            const QRect &r);

// One pixel of old and new mixed at grey level g (0..255) in the picture's
// format: per byte (32, 24 bit) or per channel (16, 15 bit) as
// (o * (255 - g) + n * g + 127) / 255; on the 8-bit palette, which cannot mix,
// the pixel turns new when g passes its place in an ordered 8 x 8 dither at
// (x, y).
void MixPixel(QImage &work, int x, int y, const QImage &oldp, const QImage &newp, int g);

// Scales the colour of every pixel of r by factor / 256 (factor 0..256), in
// place; the 8-bit palette has no shades and is left alone.
void ShadeRect(QImage &img, const QRect &r, int factor);

// Threshold 0..255 of the ordered 8 x 8 dither at (x, y).
int DitherThreshold(int x, int y);

}  // namespace vistrola
