// Drip: strips one pixel wide across the direction. Strip k starts moving
// delay[k] units late; once moving, its front is (p - delay) pixels in and
// the strip shows the new picture slid in from the edge up to the front (the
// far end of the new picture first), the old picture beyond. Delays are
// random, smoothed over neighbouring strips so drips run in small groups, and
// reach a third of the length.
#include <algorithm>
#include <cstring>
#include <random>

#include "gfx/blit.h"
#include "transitions/moving_effects.h"

namespace vistrola {

TDripTransition::TDripTransition() {
  SetAcceptedDirections(kDirFour);
  SetDirection(tedLeft);
}

void TDripTransition::Initialize(TTETransitionData &data, int &units) {
  TTimedTransitionEffect::Initialize(data, units);
  const TTEEffectDirection d = EffectiveDirection();
  const bool horizontal = d == tedRight || d == tedLeft;
  const int along = horizontal ? data.Width : data.Height, across = horizontal ? data.Height : data.Width;
  const int spread = std::max(1, along / 3);
  std::vector<int> raw(static_cast<size_t>(across));
  std::uniform_int_distribution<int> dist(0, spread);
  for (int &v : raw) v = dist(Random());
  // A box filter about a sixtieth of the width wide groups the drips.
  const int radius = std::max(2, across / 120);
  delay_.assign(raw.size(), 0);
  for (int k = 0; k < across; ++k) {
    int sum = 0, cnt = 0;
    for (int j = std::max(0, k - radius); j <= std::min(across - 1, k + radius); ++j) sum += raw[size_t(j)], ++cnt;
    delay_[size_t(k)] = sum / cnt;
  }
  units = along + spread + 1;
}

namespace {
template <typename T>
void DripCopy(QImage &work, const QImage &n, const std::vector<int> &front, TTEEffectDirection d, const QRect &area) {
  const int W = work.width(), H = work.height();
  const bool horizontal = d == tedRight || d == tedLeft;
  const int along = horizontal ? W : H;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    T *out = reinterpret_cast<T *>(work.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      int k = horizontal ? y : x;                      // strip
      int i = horizontal ? x : y;                      // position along it
      if (d == tedLeft) i = W - 1 - x;
      if (d == tedUp) i = H - 1 - y;
      const int f = front[size_t(k)];
      if (i >= f) continue;
      // Line of the new picture at distance i from the entry edge, shifted so
      // the far end arrives first.
      int j = along - f + i;
      int sx = x, sy = y;
      if (horizontal) sx = d == tedLeft ? W - 1 - j : j;
      else sy = d == tedUp ? H - 1 - j : j;
      std::memcpy(out + x, reinterpret_cast<const T *>(n.constScanLine(sy)) + sx, sizeof(T));
    }
  }
}

struct Px3 {
  uint8_t b[3];
};
}  // namespace

void TDripTransition::RenderStep(TTETransitionData &data, int p, int previous, int units, int delta) {
  TTimedTransitionEffect::RenderStep(data, p, previous, units, delta);
  const TTEEffectDirection d = EffectiveDirection();
  const bool horizontal = d == tedRight || d == tedLeft;
  const int along = horizontal ? data.Width : data.Height;
  std::vector<int> front(delay_.size());
  int deepest = 0;
  for (size_t k = 0; k < delay_.size(); ++k) {
    front[k] = std::clamp(p - delay_[k], 0, along);
    deepest = std::max(deepest, front[k]);
  }
  QRect r;
  switch (d) {
    case tedRight: r = QRect(0, 0, deepest, data.Height); break;
    case tedLeft: r = QRect(data.Width - deepest, 0, deepest, data.Height); break;
    case tedUp: r = QRect(0, data.Height - deepest, data.Width, deepest); break;
    default: r = QRect(0, 0, data.Width, deepest); break;
  }
  QImage &work = *data.Bitmap;
  if (horizontal) {
    // A strip is a row: the part of the new picture that has arrived is one
    // run of pixels.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const int f = front[size_t(y)];
      if (d == tedLeft)
        CopyRect(work, QPoint(data.Width - f, y), *data.DstBmp, QRect(0, y, f, 1));
      else
        CopyRect(work, QPoint(0, y), *data.DstBmp, QRect(data.Width - f, y, f, 1));
    }
    data.MarkDirty(r);
    return;
  }
  switch (work.depth()) {
    case 32: DripCopy<uint32_t>(work, *data.DstBmp, front, d, r); break;
    case 24: DripCopy<Px3>(work, *data.DstBmp, front, d, r); break;
    case 16: DripCopy<uint16_t>(work, *data.DstBmp, front, d, r); break;
    default: DripCopy<uint8_t>(work, *data.DstBmp, front, d, r); break;
  }
  data.MarkDirty(r);
}

}  // namespace vistrola
