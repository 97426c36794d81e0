// Block orders. The area is cut into a grid of blocks; each unit turns one
// block (two with Dual: one from each end of the order, meeting in the middle).
//   style 1: random order.
//   style 2: scan orders — 1 rows left to right from the top, 3 columns top to
//            bottom from the left, 5 rows snaking, 7 columns snaking; the even
//            substyles run the same order backwards.
//   style 3: spirals — 1 clockwise from the top-left corner inwards, 3
//            anticlockwise from the top-left corner inwards; 2 and 4 wind out
//            from the centre (the same orders backwards).
//   style 4: diagonal fronts — 1 from the top-left corner, 3 from the top-right;
//            2 and 4 from the opposite corners.
// Puzzle plays the order twice over a checkerboard: first every "black"
// block, then every "white" one, so the picture assembles like a puzzle.
#include <algorithm>
#include <numeric>

#include "transitions/masked_effects.h"

namespace vistrola {

int TBlockTransition::ListedSubStyleCount(int style) const {
  switch (style) {
    case 2: return 8;
    case 3:
    case 4: return 4;
    default: return 1;
  }
}

int TBlockTransition::ReversedSubStyle(int style, int sub) const {
  if (style >= 2 && style <= 4 && sub >= 1 && sub <= (style == 2 ? 8 : 4)) return sub % 2 ? sub + 1 : sub - 1;
  return sub;
}

namespace {
std::vector<int> SpiralOrder(int nx, int ny, bool clockwise) {
  std::vector<int> seq;
  seq.reserve(size_t(nx) * ny);
  int left = 0, top = 0, right = nx - 1, bottom = ny - 1;
  while (left <= right && top <= bottom) {
    if (clockwise) {
      for (int x = left; x <= right; ++x) seq.push_back(top * nx + x);
      for (int y = top + 1; y <= bottom; ++y) seq.push_back(y * nx + right);
      if (top < bottom)
        for (int x = right - 1; x >= left; --x) seq.push_back(bottom * nx + x);
      if (left < right)
        for (int y = bottom - 1; y > top; --y) seq.push_back(y * nx + left);
    } else {
      for (int y = top; y <= bottom; ++y) seq.push_back(y * nx + left);
      for (int x = left + 1; x <= right; ++x) seq.push_back(bottom * nx + x);
      if (left < right)
        for (int y = bottom - 1; y >= top; --y) seq.push_back(y * nx + right);
      if (top < bottom)
        for (int x = right - 1; x > left; --x) seq.push_back(top * nx + x);
    }
    ++left, ++top, --right, --bottom;
  }
  return seq;
}
}  // namespace

void TBlockTransition::BuildPattern(RevealMap &map, int style, int sub, int w, int h) {
  const int bw = std::max(1, Cols > 0 ? (w + Cols - 1) / Cols : BlockWidth);
  const int bh = std::max(1, Rows > 0 ? (h + Rows - 1) / Rows : BlockHeight);
  const int nx = (w + bw - 1) / bw, ny = (h + bh - 1) / bh, n = nx * ny;
  std::vector<int> seq(static_cast<size_t>(n));
  std::iota(seq.begin(), seq.end(), 0);
  const int family = (sub - 1) / 2;  // pairs of an order and its reverse
  const bool backwards = sub % 2 == 0;
  switch (style) {
    case 2:
      if (family == 1 || family == 3) {  // columns
        for (int i = 0; i < n; ++i) {
          int col = i / ny, row = i % ny;
          if (family == 3 && col % 2) row = ny - 1 - row;
          seq[size_t(i)] = row * nx + col;
        }
      } else {
        for (int i = 0; i < n; ++i) {
          int row = i / nx, col = i % nx;
          if (family == 2 && row % 2) col = nx - 1 - col;
          seq[size_t(i)] = row * nx + col;
        }
      }
      break;
    case 3: seq = SpiralOrder(nx, ny, family == 0); break;
    case 4:
      std::stable_sort(seq.begin(), seq.end(), [&](int a, int b) {
        auto key = [&](int i) {
          int x = i % nx, y = i / nx;
          if (family == 1) x = nx - 1 - x;
          return std::pair(x + y, y);
        };
        return key(a) < key(b);
      });
      break;
    default: std::shuffle(seq.begin(), seq.end(), Random()); break;
  }
  if (style >= 2 && style <= 4 && backwards) std::reverse(seq.begin(), seq.end());
  if (Puzzle)
    std::stable_partition(seq.begin(), seq.end(), [&](int i) { return (i % nx + i / nx) % 2 == 0; });
  std::vector<int> unitOf(static_cast<size_t>(n));
  const int units = Dual ? (n + 1) / 2 : n;
  for (int k = 0; k < n; ++k) unitOf[size_t(seq[size_t(k)])] = Dual ? std::min(k, n - 1 - k) : k;
  map.Build(w, h, units, [&](int x, int y) { return unitOf[size_t((y / bh) * nx + x / bw)]; });
}

}  // namespace vistrola
