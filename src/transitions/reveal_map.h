#pragma once
// The order in which a pattern effect turns pixels from old to new: every
// pixel gets the unit (0-based) at which it starts to change. Kept sorted by
// unit, so that a frame touches only the pixels whose unit it reached, and
// with each unit's bounding box for the frame's dirty area.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/mask.h"

namespace vistrola {

class RevealMap {
 public:
  // unitOf(x, y) -> unit; values outside 0..units-1 are clamped into it.
  template <typename F>
  void Build(int width, int height, int units, F unitOf) {
    std::vector<uint32_t> unit(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        long v = long(unitOf(x, y));
        unit[size_t(y) * width + x] = uint32_t(v < 0 ? 0 : v >= units ? units - 1 : v);
      }
    Sort(width, height, units, unit);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Units() const { return units_; }
  // Pixel indices (y * width + x) that start at unit u.
  std::span<const uint32_t> Pixels(int u) const {
    return {order_.data() + start_[size_t(u)], order_.data() + start_[size_t(u) + 1]};
  }
  // Bounding box of the pixels of units [u0, u1) (clamped to the units).
  QRect Bounds(int u0, int u1) const;

 private:
  void Sort(int width, int height, int units, const std::vector<uint32_t> &unit);
  int width_ = 0, height_ = 0, units_ = 0;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> start_;
  std::vector<QRect> bounds_;
};

// Plays a reveal map onto a work picture, either as hard switches through a
// 1-bit mask or, with a fade of F > 1 units, through an 8-bit grey mask in
// which every pixel goes from old to new over F units.
class RevealPlayer {
 public:
  // map must outlive the player's use.
  void Start(const RevealMap *map, int fadeUnits);
  // Total units including the fade of the last pixels.
  int Units() const { return map_->Units() + fade_ - 1; }
  // Moves from position `previous` to `position`: pixels of units below
  // position have started. Updates work from oldp/newp (same format and size)
  // and returns the area that changed.
  QRect Advance(int previous, int position, QImage &work, const QImage &oldp, const QImage &newp);
  const BitMask &Mask() const { return bits_; }
  const GreyMask &Grey() const { return grey_; }

 private:
  const RevealMap *map_ = nullptr;
  int fade_ = 1;
  BitMask bits_;
  GreyMask grey_;
};

// Grey-level increment per unit for each smoothing level (index 0 unused);
// levels above the table use its last entry.
int SmoothingLevelCount(int smoothingLevel);
// Units a pixel takes to fade from old to new at a smoothing level (1: none).
int SmoothingFadeUnits(int smoothingLevel);

}  // namespace vistrola
