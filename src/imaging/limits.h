#pragma once
// Bounds every decoder applies before it allocates pixels: a file only gets as
// much memory as its header's size claims if the claim is sane and the bytes
// present could plausibly hold that many pixels.
#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/decoders.h"

namespace vistrola::imaging {

inline constexpr int64_t kMaxDimension = 32768;
inline constexpr int64_t kMaxPixels = int64_t{1} << 27;  // 128 Mpx, 512 MB as a Bitmap

// "Cannot load image. Invalid or unexpected <format> image format."
[[noreturn]] void ThrowInvalid(const char *format);
// Throws when a size is empty or beyond the limits, or when more than
// `max_pixels_per_byte` pixels would have to come from each byte of `available`.
void CheckDimensions(int64_t width, int64_t height, size_t available, double max_pixels_per_byte,
                     const char *format);

inline uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t Be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
inline bool StartsWith(Bytes d, const char *magic, size_t n) {
  return d.size() >= n && std::memcmp(d.data(), magic, n) == 0;
}

}  // namespace vistrola::imaging
