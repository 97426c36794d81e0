/*
 * Sort turns a per-pixel unit array into a counting sort. start_ holds prefix offsets, so
 * Pixels(u) is one contiguous slice of order_, and bounds_ keeps each unit's bounding box.
 * RevealPlayer::Start picks a 1-bit mask for hard switches, or an 8-bit grey mask when the fade
 * spans several units. Advance then writes only the units between two positions into that mask,
 * applies it to the work picture and returns the union of those units' boxes. The map must be
 * built before Start, and Start must run before Advance.
 */
#include "transitions/reveal_map.h"

#include <algorithm>

namespace vistrola {

void RevealMap::Sort(int width, int height, int units, const std::vector<uint32_t> &unit) {
  width_ = width;
  height_ = height;
  units_ = units;
  start_.assign(size_t(units) + 1, 0);
  // Each count goes one slot ahead, so after the prefix sum start_[u] is the first slot of unit u.
  // For example, 3 units with unit = {1,0,1} count {0,1,2,0} and sum to {0,1,3,3}. Unit values
  // must be below units; Build clamps them to that range.
  for (uint32_t u : unit) ++start_[u + 1];
  for (int u = 0; u < units; ++u) start_[size_t(u) + 1] += start_[size_t(u)];
  order_.resize(unit.size());
  // Per-unit write cursors, starting at each unit's first slot.
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  // Boxes start inverted, so a unit with no pixel keeps x1 = -1 and gets a null QRect.
  std::vector<int> x0(size_t(units), width), y0(size_t(units), height), x1(size_t(units), -1), y1(size_t(units), -1);
  // A row-major scan leaves each unit's slice in ascending pixel-index order.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const uint32_t u = unit[i];
      order_[fill[u]++] = uint32_t(i);
      x0[u] = std::min(x0[u], x);
      x1[u] = std::max(x1[u], x);
      y0[u] = std::min(y0[u], y);
      y1[u] = std::max(y1[u], y);
    }
  bounds_.resize(size_t(units));
  for (int u = 0; u < units; ++u)
    bounds_[size_t(u)] = x1[u] < 0 ? QRect() : QRect(QPoint(x0[u], y0[u]), QPoint(x1[u], y1[u]));
}

// Units without pixels are skipped; the result is null when no unit in the range has a pixel.
QRect RevealMap::Bounds(int u0, int u1) const {
  u0 = std::max(u0, 0);
  u1 = std::min(u1, units_);
  QRect r;
  for (int u = u0; u < u1; ++u)
    if (!bounds_[size_t(u)].isNull()) r = r.isNull() ? bounds_[size_t(u)] : r.united(bounds_[size_t(u)]);
  return r;
}

namespace {
// Grey levels gained per unit; a higher smoothing level fades more slowly.
constexpr int kLevelCounts[] = {255, 64, 32, 16, 8, 4};
}  // namespace

int SmoothingLevelCount(int level) {
  if (level <= 0) return 255;
  // Levels past the table use its last entry, so level 9 gives 4.
  return kLevelCounts[std::min<size_t>(size_t(level), std::size(kLevelCounts) - 1)];
}

// 255 / count, at least 1: level 1 gives 3 units, level 2 gives 7, level 5 gives 63.
int SmoothingFadeUnits(int level) { return level <= 0 ? 1 : std::max(1, 255 / SmoothingLevelCount(level)); }

namespace {
// Keeps unit counts and grey arithmetic well inside int for any band width.
constexpr int kMaxFadeUnits = 1 << 16;
}  // namespace

void RevealPlayer::Start(const RevealMap *map, int fadeUnits) {
  map_ = map;
  // A fade of 1 means every pixel switches at once.
  fade_ = std::clamp(fadeUnits, 1, kMaxFadeUnits);
  if (fade_ == 1) {
    bits_ = BitMask(map->Width(), map->Height());
    grey_ = GreyMask();
  } else {
    grey_ = GreyMask(map->Width(), map->Height());
    bits_ = BitMask();
  }
}

QRect RevealPlayer::Advance(int previous, int position, QImage &work, const QImage &oldp, const QImage &newp) {
  const int w = map_->Width();
  if (fade_ == 1) {
    // Pixel indices decode as x = i % w, y = i / w.
    const int u1 = std::min(position, map_->Units());
    for (int u = std::max(previous, 0); u < u1; ++u)
      for (uint32_t i : map_->Pixels(u)) bits_.Set(int(i % uint32_t(w)), int(i / uint32_t(w)));
    QRect dirty = map_->Bounds(previous, u1);
    ApplyBitMask(work, newp, bits_, dirty);
    return dirty;
  }
  // Pixels still fading at `previous` or starting before `position`.
  const int u0 = std::max(0, previous - fade_ + 1);
  const int u1 = std::min(position, map_->Units());
  for (int u = u0; u < u1; ++u) {
    // For example, with fade 4 at position 10, a pixel of unit 8 gets 2 * 255 / 4 = 127; it
    // reaches 255 at position 12.
    const int g = std::min(255, (position - u) * 255 / fade_);
    for (uint32_t i : map_->Pixels(u)) grey_.At(int(i % uint32_t(w)), int(i / uint32_t(w))) = uint8_t(g);
  }
  QRect dirty = map_->Bounds(u0, u1);
  ApplyGreyMask(work, oldp, newp, grey_, dirty);
  return dirty;
}

}  // namespace vistrola
