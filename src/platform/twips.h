#pragma once
// The twips mapping (1/1440 inch per logical unit, y axis pointing up) of a
// screen with a given DPI, as a device context in that mode would convert.
#include <cstdint>

namespace vistrola {

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const IntPoint &) const = default;
};

class TwipsMapping {
 public:
  explicit TwipsMapping(int dpi);
  int dpi() const { return dpi_; }
  // Logical twips to device pixels; rounds to nearest, halves away from zero.
  IntPoint LPtoDP(int32_t x, int32_t y) const;
  // Device pixels to logical twips.
  IntPoint DPtoLP(int32_t x, int32_t y) const;

 private:
  int dpi_;
};

}  // namespace vistrola
